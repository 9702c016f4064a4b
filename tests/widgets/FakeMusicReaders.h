#pragma once

#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicReaders.h"

#include <QStringList>

// Records what the centre asks of its readers; permission checks answer `answer` at once.
class FakeMusicReaders final : public MusicReaders {
public:
    QStringList calls;
    std::optional<AutomationStatus> answer;
    std::optional<QString> title;
    std::function<void()> onUpdate;

    void checkAutomation(
        MusicCenter& center, MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done) override
    {
        calls << "checkAutomation " + MusicPlayerIDs::rawValue(player) + (ask ? " ask" : "");
        if (!answer)
            return;
        center.setAutomation(player, *answer);
        if (done)
            done(*answer);
    }
    void fetchCurrent(MusicCenter&, MusicPlayerID player) override
    {
        calls << "fetchCurrent " + MusicPlayerIDs::rawValue(player);
    }
    void fetchPosition(MusicCenter&, MusicPlayerID player) override
    {
        calls << "fetchPosition " + MusicPlayerIDs::rawValue(player);
    }
    void fetchArtwork(MusicCenter&, MusicPlayerID player, const QString& key) override
    {
        calls << "fetchArtwork " + MusicPlayerIDs::rawValue(player) + " " + key;
    }
    void fetchRemoteArtwork(MusicCenter&, MusicPlayerID player, const QString& key, const QUrl& url) override
    {
        calls << "fetchRemoteArtwork " + MusicPlayerIDs::rawValue(player) + " " + key + " " + url.toString();
    }
    void fetchLyrics(MusicCenter&, const QString& songID) override { calls << "fetchLyrics " + songID; }
    void fetchMatchedLyrics(MusicCenter&, MusicPlayerID player, const QString& key, const QString& title,
        const QString& artist, double duration) override
    {
        calls << "fetchMatchedLyrics " + MusicPlayerIDs::rawValue(player) + " " + key + " " + title + " " + artist + " "
                + QString::number(duration);
    }
    void readNetease(MusicCenter&) override { calls << "readNetease"; }
    void readQQ(MusicCenter&) override { calls << "readQQ"; }
    void clearNetease(MusicCenter&) override { calls << "clearNetease"; }
    void readBrowserTitle(MusicCenter&) override { calls << "readBrowserTitle"; }
    void startHelper(std::function<void(const QString&)>, std::function<void()> update) override
    {
        calls << "startHelper";
        onUpdate = std::move(update);
    }
    void pollHelper() override { calls << "pollHelper"; }
    std::optional<QString> helperTitle() const override { return title; }
    bool helperRunning() const override { return helperUp; }
    bool helperUp = false;

    qsizetype count(const QString& call) const { return calls.count(call); }
};
