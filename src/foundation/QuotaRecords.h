#pragma once

#include "foundation/ProviderID.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

// The values the quota readers, the quota client, the island's quota board and the quota widgets pass
// around. They live in memory only and are rebuilt from the providers' own data on every refresh.

// A used percentage as a whole number, halves away from zero (100.5 → 101, −0.5 → −1). Nothing for a
// value that is not finite or lies beyond ±1e9: the readers treat such a window as absent, so no
// out-of-range double is ever converted to an integer. Every reader rounds through this one helper.
std::optional<int> roundedQuotaPercent(double used);

// One rate-limit window of a provider.
struct QuotaWindow {
    // As the provider reports it, not clamped to 0–100.
    double usedPercent = 0;
    std::optional<int> minutes;
    std::optional<QDateTime> resetsAt;

    bool operator==(const QuotaWindow&) const = default;
};

// One quota reading of a provider. The top-level numbers describe the main window the reader chose;
// the provider's further windows follow in `others`, in the order the reader found them.
struct QuotaSnapshot {
    ProviderID provider {};
    int percent = 0;
    double percentExact = 0;
    QString planName;
    std::optional<QDateTime> resetDate;
    std::optional<int> windowMinutes;
    // When the numbers were captured; the age check measures from here.
    QDateTime asOf;
    QString source;
    std::vector<QuotaWindow> others;
    // Only when the provider reports an end that is not merely the end of the current window.
    std::optional<QDateTime> subscriptionEnds;

    bool operator==(const QuotaSnapshot&) const = default;
};

// What a provider's client currently knows.
class QuotaState {
public:
    enum class Kind {
        failed,
        loading,
        ok,
        unsupported,
        notInstalled,
        needsSetup,
    };

    QuotaState(Kind kind = Kind::loading)
        : m_kind(kind)
    {
    }
    static QuotaState failed(QString message)
    {
        QuotaState state(Kind::failed);
        state.m_message = std::move(message);
        return state;
    }

    Kind kind() const { return m_kind; }
    // The failure's text, shown to the user; empty for every other kind.
    const QString& message() const { return m_message; }

    bool operator==(const QuotaState& other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::failed || m_message == other.m_message);
    }

private:
    Kind m_kind;
    QString m_message;
};

// What a reader reports instead of a snapshot. It only travels from a reader to its client.
class QuotaFailure {
public:
    enum class Kind {
        // This read failed: the client keeps its numbers and marks them stale.
        message,
        // The window the provider last recorded has ended: the numbers go.
        expired,
        notInstalled,
        // Installed, but the link the reader needs is not set up.
        needsSetup,
    };

    static QuotaFailure message(QString text) { return QuotaFailure(Kind::message, std::move(text)); }
    static QuotaFailure expired(QString text) { return QuotaFailure(Kind::expired, std::move(text)); }
    static QuotaFailure notInstalled() { return QuotaFailure(Kind::notInstalled, {}); }
    static QuotaFailure needsSetup() { return QuotaFailure(Kind::needsSetup, {}); }

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

private:
    QuotaFailure(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    Kind m_kind;
    QString m_text;
};

// A reader's answer.
using QuotaResult = std::variant<QuotaSnapshot, QuotaFailure>;

// One line of quota information, as the island's quota board builds it for each chosen provider.
struct QuotaReading {
    ProviderID provider {};
    std::optional<QuotaSnapshot> snapshot;
    // The snapshot is old, or the last read after it failed.
    bool stale = false;
    QuotaState state;
    // What a line without numbers shows.
    QString note;
    // The provider's icon. A picture, not a fact: readings that differ only here are equal.
    std::optional<QImage> mark;

    bool operator==(const QuotaReading& other) const
    {
        return provider == other.provider && snapshot == other.snapshot && stale == other.stale && state == other.state
            && note == other.note;
    }
};
