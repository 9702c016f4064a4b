#pragma once

#include "cat/CatState.h"
#include "foundation/ChatApp.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>
#include <vector>

struct AgentSession;
struct ApprovalRequest;
struct HostInfo;

namespace CatStates {

// Localisation keys of a state's name and of what brings it on; title() and trigger() look them up.
QString titleKey(CatState state);
QString triggerKey(CatState state);
QString title(CatState state);
QString trigger(CatState state);

// Working, busy, fishing and sleeping: changes among these that start from working or busy wait until
// the same target has been seen for a few seconds, so a session that pauses between two tool calls does
// not make the cat flicker.
bool heldBack(CatState state);

}

// One chat app's unread count as the mood reads it, in the user's chosen order.
struct CatChatUnread {
    ChatApp app = ChatApp::wechat;
    bool running = false;
    int count = 0;
};

// Everything the cat's mood and its explanation lines read, gathered by the island on a full step.
// Times named "until" are island time; `idleSeconds` is the time since the last keyboard or mouse input.
struct CatSignals {
    std::optional<CatState> forcedCatState;
    double forcedUntil = 0;

    // The session store's records in store order, and the approval the island shows.
    std::span<const AgentSession> sessions;
    const ApprovalRequest* approval = nullptr;

    // The time windows other steps open.
    double externalWaitingUntil = 0;
    double errorUntil = 0;
    double happyUntil = 0;
    double messageUntil = 0;
    double eatUntil = 0;
    QStringList externalParts;

    bool focusing = false;
    double pomodoroRemaining = 0;
    bool musicPlaying = false;
    // The now-playing record's title and artist; an empty title means no record.
    QString musicTitle;
    QString musicArtist;
    std::vector<CatChatUnread> chats;

    double idleSeconds = 0;
    // 0 … 23.
    int localHour = 12;

    // What the cat widget centre recorded of the last finished and failed session and quota reset.
    std::optional<QStringList> lastDone;
    std::optional<QStringList> lastError;
    std::optional<QString> quotaChange;

    // The terminal application that hosts a session; only asked for the working reason.
    std::function<QString(const HostInfo&)> hostName;
};

// The mood the in call for; first match wins, every window compared strictly (now < until).
CatState computeCatState(const CatSignals& in, double now);

// The explanation lines of a state, most general first; a forced state still in force gives the one
// preview line whatever the state.
QStringList catReason(const CatSignals& in, CatState state, double now);

// The display name of an agent followed by its working folder's last component when that is not empty.
QStringList catSessionParts(const std::string& agent, const std::string& cwd);
