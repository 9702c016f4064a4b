#pragma once

#include <QString>

// The tone of a notice on the island; it picks the hold time and the outline's colours.
enum class NoticeTone {
    done,
    waiting,
    error,
    message,
    info,
};

// "done", "waiting", "error", "message", "info": the tone's name in logs and notice ids.
inline QString rawValue(NoticeTone tone)
{
    switch (tone) {
    case NoticeTone::done:
        return QStringLiteral("done");
    case NoticeTone::waiting:
        return QStringLiteral("waiting");
    case NoticeTone::error:
        return QStringLiteral("error");
    case NoticeTone::message:
        return QStringLiteral("message");
    case NoticeTone::info:
        break;
    }
    return QStringLiteral("info");
}

// A notice the island slides out of the notch. `agent` is an agent identifier, "notify" for notices of
// other programs, or "symbol:" and a symbol name.
struct Notice {
    QString id;
    NoticeTone tone = NoticeTone::info;
    QString agent;
    QString title;
    QString status; // the second line
    int count = 0;

    bool operator==(const Notice&) const = default;
};
