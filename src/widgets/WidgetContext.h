#pragma once

#include "foundation/AgentKind.h"
#include "foundation/ChatApp.h"
#include "foundation/QuotaRecords.h"
#include "records/SessionState.h"
#include "widgets/IslandButton.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct GrokActivity;

// The per-frame facts the island hands to every widget, and the records they carry. Built afresh each
// frame; widgets keep nothing of it.

// One reading of the internal battery; absent when the machine has none or it could not be read.
struct BatteryStatus {
    double fraction = 0; // 0 (empty) to 1 (full), clamped by whoever reads it
    bool charging = false;
    // External power is connected and the battery neither charges nor runs down: held at a charge
    // limit, or reported full below the level the card calls fully charged. Never with `charging`.
    bool heldOnPower = false;

    // From here on a charging battery reads as fully charged.
    static constexpr double fullFraction = 0.995;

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

// One chat app's effective status, and whether a simulated badge stands in for the read one.
struct ChatReading {
    ChatApp app = ChatApp::wechat;
    WeChatStatus status;
    bool simulated = false;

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

// One session row's view model for one frame: every text the row shows, the natural width of its
// name, and what the row's session and window title say about it. The ask-field members belong to a
// one-line field over a row that nothing opens, so they keep their empty values.
struct Piece {
    std::uint32_t id = 0;
    QString title;
    double titleNatural = 0;
    QString replyText;
    double replyNatural = 0;
    QString draft;
    double draftNatural = 0;
    bool showField = false;
    bool asking = false;
    bool busy = false;
    QString program;
    SessionState state = SessionState::idle;
    QString stateText;
    bool jumpable = false;
    AgentKind agent = AgentKind::terminal;
    QString project;
    std::optional<SessionState> pill;
    bool interrupted = false;
    QString step;
    QString stepSymbol;
    bool stepIsError = false;
    std::optional<double> elapsed;
    std::optional<int> add;
    std::optional<int> del;
    std::optional<int> contextPercent;
    QString hostName;

    bool operator==(const Piece&) const = default;
};

// The terminals widget's input for one frame: the row view models and a snapshot of the island state
// its layout and drawing read, tweens already evaluated at the island clock.
struct TerminalsInput {
    int count = 0;
    std::vector<Piece> pieces;
    // Rows the list keeps on two lines.
    std::set<std::uint32_t> protectedIDs;
    double scroll = 0;
    std::optional<ApprovalView> approval;
    double approvalAlpha = 1;
    double approvalScroll = 0;
    std::optional<IslandButton> hover;
    std::optional<IslandButton> pressed;
    double pressScale = 1;
    double breath = 1;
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
    std::map<std::uint32_t, SessionState> jumpFrom;
    std::optional<std::uint32_t> detailID;
    double detailT = 0;
    bool detailOpening = false;
    double detailAge = 0;
    std::optional<Piece> detailPiece;
    // The open Grok session's activity; shared, since the record is copied with every context.
    std::shared_ptr<const GrokActivity> activity;
    double detailScroll = 0;
    double detailBackHover = 0;
    double detailBottomHover = 0;
    bool detailEnded = false;
    bool detailError = false;
    // Wall-clock seconds since 1970.
    double detailNow = 0;
    QString permissionLabel;
    bool detailFill = false;
    double copiedUntil = 0;
    std::optional<IslandButton> copiedButton;
    double uptime = 0;
    bool approvalInDetail = false;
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
