#pragma once

#include "foundation/SoundEvent.h"
#include "sessions/ExternalNotice.h"
#include "sessions/Notice.h"

#include <QString>
#include <QStringList>
#include <functional>

// The island as the notice intake sees it: its clock, the fields the cat reads, its input log and its
// notice presenter. The island controller implements it.
class ExternalNoticeIsland {
public:
    // The island fields that hold the cat in one look until a time on the island clock.
    enum class Hold {
        happy, // happyUntil
        error, // errorUntil
        externalWaiting, // externalWaitingUntil
        message, // messageUntil
    };

    virtual ~ExternalNoticeIsland() = default;
    // Seconds on the island clock (uptime, or the promo film's clock while one is recorded).
    virtual double islandNow() = 0;
    virtual void setExternalParts(const QStringList& parts) = 0;
    virtual void holdUntil(Hold hold, double until) = 0;
    virtual void logInput(const QString& line) = 0;
    virtual void present(const Notice& notice, double now) = 0;
};

// Shows a notice from another program on an island: the cat's hold and last-job texts, a sound, a log
// line and, when the user wants notices, the notice itself.
class NoticeIntake {
public:
    // The shared services the intake reaches beyond its island.
    struct Services {
        std::function<bool(SoundEvent, const QString& note)> sound; // the sound centre's event()
        std::function<bool()> noticesOn; // the notices preference
        std::function<void(const QStringList&)> setLastDone; // the cat widget centre's lastDone
        std::function<void(const QStringList&)> setLastError; // and its lastError
        std::function<QString(double)> shortDuration;

        // The sound centre, the preferences and the short-duration text, with the cat widget centre's
        // last-job setters, which live a floor above the intake.
        static Services standard(std::function<void(const QStringList&)> setLastDone,
            std::function<void(const QStringList&)> setLastError);
    };

    // Longer titles and labels are cut to 47 characters and "…".
    static constexpr int noticeLineLimit = 48;

    NoticeIntake(ExternalNoticeIsland& island, Services services);

    void noteExternal(const ExternalNotice& notice);

    // The notice's second line: its status word, then the exit code when not 0, the time it ran and the
    // detail, joined by " · ".
    static QString label(const ExternalNotice& notice, const std::function<QString(double)>& shortDuration);
    // `text` cut to `limit` - 1 user-perceived characters and "…" when longer than `limit`.
    static QString cut(const QString& text, int limit = noticeLineLimit);

private:
    ExternalNoticeIsland& m_island;
    Services m_services;
};
