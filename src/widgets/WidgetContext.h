#pragma once

#include "foundation/QuotaRecords.h"
#include "widgets/IslandButton.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

// The per-frame facts the island hands to every widget, and the records they carry. Built afresh each
// frame; widgets keep nothing of it.

// One reading of the internal battery; absent when the machine has none or it could not be read.
struct BatteryStatus {
    double fraction = 0; // 0 (empty) to 1 (full), clamped by whoever reads it
    bool charging = false;

    // The charge as a whole percent, halves away from zero.
    int percent() const { return int(std::lround(fraction * 100)); }

    bool operator==(const BatteryStatus&) const = default;
};

// The battery's estimates in whole minutes, taken in the same pass as its reading. Kept apart from
// BatteryStatus, whose equality decides redraws: an estimate moves on nearly every reading, and drawing
// reads it from here instead of asking the battery again.
struct BatteryTimes {
    std::optional<int> toFull; // while charging
    std::optional<int> toEmpty; // while running on the battery

    bool operator==(const BatteryTimes&) const = default;
};

// The chat app's state as its launcher entry reports it.
struct WeChatStatus {
    enum class State {
        running,
        notInstalled,
        notRunning,
    };

    State state = State::notRunning;
    int count = 0;
    QString label;

    bool operator==(const WeChatStatus&) const = default;
};

struct ChatReading {
    QString app;
    WeChatStatus status;
    QString badge;

    bool operator==(const ChatReading&) const = default;
};

// One line of an approval card's diff or command.
struct DiffLine {
    enum class Kind {
        same,
        add,
        del,
        gap,
        command,
        note,
    };

    Kind kind = Kind::same;
    QString text;
    std::optional<int> number;

    bool operator==(const DiffLine&) const = default;
};

// The content of one approval card.
struct ApprovalView {
    QString id;
    QString title;
    QString meta;
    std::vector<DiffLine> lines;

    bool operator==(const ApprovalView&) const = default;
};

// The terminals widget's input for one frame: a snapshot of the island state its layout and drawing
// read, tweens already evaluated at the island clock. The per-row view models and the detail page's
// activity join this record with the agent-session code that builds them.
struct TerminalsInput {
    int count = 0;
    std::set<std::uint32_t> protectedIDs;
    std::optional<std::uint32_t> askingID;
    double scroll = 0;
    std::optional<ApprovalView> approval;
    double approvalAlpha = 0;
    double approvalScroll = 0;
    std::optional<IslandButton> hover;
    std::optional<IslandButton> pressed;
    double pressScale = 1;
    double breath = 0;
    std::map<std::uint32_t, double> rowHover;
    double rowPress = 0;
    std::optional<std::uint32_t> rowPressID;
    double clearness = 0;
    std::map<std::uint32_t, double> jumpHover;
    double jumpNudge = 0;
    std::optional<std::uint32_t> jumpNudgeID;
    double jumpFly = 0;
    bool jumpFlyBack = false;
    std::optional<std::uint32_t> jumpFlyID;
    double jumpHalo = 0;
    std::optional<std::uint32_t> jumpErrorID;
    std::map<std::uint32_t, double> jumpFade;
    std::optional<std::uint32_t> detailID;
    double detailT = 0;
    bool detailOpening = false;
    double detailAge = 0;
    double detailScroll = 0;
    double detailBackHover = 0;
    double detailBottomHover = 0;
    bool detailEnded = false;
    bool detailError = false;
    std::optional<IslandButton> copiedButton;
    double copiedUntil = 0;
    double uptime = 0;
};

struct WidgetContext {
    std::optional<QuotaSnapshot> quota;
    bool stale = false;
    std::optional<BatteryStatus> battery;
    // The internal battery's estimates, taken with its last reading.
    BatteryTimes batteryTimes;
    double safeTop = 0;
    double menuBar = 0;
    std::optional<QImage> providerMark;
    QString providerName;
    QString quotaNote;
    QDateTime now;
    bool editing = false;
    TerminalsInput terminals;
    WeChatStatus wechat;
    bool wechatSimulated = false;
    std::vector<ChatReading> chats;
    std::vector<QuotaReading> quotaLines;
};
