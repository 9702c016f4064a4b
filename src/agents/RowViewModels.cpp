/*
 * Gathers what the terminals widget needs for one frame from the session area's state, the shown
 * layout and the functions in the environment. terminalsInput asks for the pieces, which come from
 * the cache or are built through terminalFacts, and then samples the animations. Making pieces
 * also reports when the next running time will change, which is how a still island gets its next
 * frame. Two clocks are in play: the island's uptime drives motion and deadlines, the wall clock
 * drives turn times. The row state is just read; what these const methods do write is the cache
 * behind the environment's pointer.
 */
#include "agents/RowViewModels.h"

#include "agents/RowFacts.h"
#include "agents/SessionAreaState.h"
#include "agents/SessionRows.h"
#include "agents/TerminalHosting.h"
#include "agents/TerminalRowLayout.h"
#include "agents/TerminalTitle.h"
#include "foundation/L10n.h"
#include "foundation/TextMeasure.h"
#include "island/IslandController.h"
#include "island/KeptDefault.h"
#include "records/SessionPaths.h"
#include "records/TerminalPermission.h"
#include "records/WallClock.h"
#include "sessions/GrokSessionLog.h"

#include <algorithm>
#include <cmath>

// Leaves `cache`, `breathAlpha` and `detailPageActive` unset. A caller that wants pieces reused
// between frames has to supply the cache itself.
RowViewModels::Environment RowViewModels::Environment::forIsland(IslandController& island, const TerminalHosting& hosts)
{
    Environment env;
    env.hosts = &hosts;
    env.grokActivity = [](const std::string& id) { return GrokSessionLog::shared().cachedActivity(id); };
    env.uptime = [&island] { return island.now(); };
    env.wallClock = [] { return wallNow(); };
    env.home = [] { return SessionPaths::home(); };
    // Both are read for every frame's rows: each is looked up again only after the defaults were written.
    env.background = [&island, kept = std::make_shared<KeptDefault<IslandPrefs::Background>>()] {
        // The kept value sits behind a shared pointer, so copies of the environment share one
        // lookup instead of each starting over.
        return kept->get(island.defaults(), [](const UserDefaults& d) { return IslandPrefs::background(d); });
    };
    env.style = [&island, kept = std::make_shared<KeptDefault<IslandStyle>>()] {
        return kept->get(island.prefs().defaults(), [&island](const UserDefaults&) { return island.prefs().style(); });
    };
    env.activityRevision = [] { return GrokSessionLog::shared().revision(); };
    // The wait is a plain span of seconds, so it can be worked out on the wall clock and added to
    // the island's clock here.
    env.elapsedTurnsIn
        = [&island](double seconds) { island.requests().requestAt(Need::sessions, island.now() + seconds); };
    return env;
}

// Rows and layout are held by reference: both must outlive this object, and each call sees their
// current content.
RowViewModels::RowViewModels(
    const SessionAreaState& rows, const LayoutResult& layout, Environment environment)
    : m_rows(rows)
    , m_layout(layout)
    , m_env(std::move(environment))
{
}

std::vector<Piece> RowViewModels::pieces() const
{
    std::vector<Piece> pieces = makePieces();
    // Runs for reused pieces too. If just a fresh build reported, a frame served from the cache
    // would not ask for the following second and the shown times would stop.
    noteElapsedTurn(pieces);
    return pieces;
}

// Reports the smallest wait: rows due in 0.7 and 0.2 seconds ask for 0.2. The sessions are looked
// up again because a piece carries its elapsed time but not the start of its turn.
void RowViewModels::noteElapsedTurn(const std::vector<Piece>& pieces) const
{
    if (!m_env.elapsedTurnsIn || pieces.empty())
        return;
    const double now = m_env.wallClock();
    std::optional<double> soonest;
    for (const Piece& piece : pieces) {
        const AgentSession* session = SessionRows::topSession(m_rows, piece.id);
        if (!session)
            continue;
        const std::optional<double> turn = RowFacts::elapsedTurnIn(*session, now);
        if (turn && (!soonest || *turn < *soonest))
            soonest = turn;
    }
    if (soonest)
        m_env.elapsedTurnsIn(*soonest);
}

// Reuses the cached pieces when all they were built from is unchanged, and builds them otherwise.
// With no rows it returns at once and leaves the cache as it was.
std::vector<Piece> RowViewModels::makePieces() const
{
    if (m_rows.terminals.empty())
        return {};
    const std::string home = m_env.home ? m_env.home() : std::string();
    // A name's natural width is measured for the rows the last layout had in view (all of them before
    // the first layout). Measuring is what a long list pays for: thousands of names overflow the text
    // measure cache, and every frame would shape every name again. The rest keep 0.
    std::vector<std::uint32_t> inView;
    if (m_layout.terminals) {
        for (const BarPlace& bar : m_layout.terminals->bars)
            inView.push_back(bar.id);
        // buildPieces searches this list by halving, which needs it sorted. Sorting also makes the
        // same rows in another order match the cached key.
        std::sort(inView.begin(), inView.end());
    }
    // Without a revision to compare, a change in Grok activity would go unnoticed and old pieces
    // would stay, so the cache is then left unused.
    RowPiecesCache* cache = m_env.activityRevision ? m_env.cache : nullptr;
    if (!cache)
        return buildPieces(inView, home);

    // The names come from `hosts` and not from the rows, so a changed name would not show up in
    // the comparison of terminals and sessions below.
    std::vector<QString> hostNames;
    for (const TerminalWindow& row : m_rows.terminals)
        if (const AgentSession* session = SessionRows::topSession(m_rows, row.id))
            hostNames.push_back(m_env.hosts->name(session->host));
    const std::uint64_t activity = m_env.activityRevision();
    const quint64 language = L10n::revision();
    // Tells "no layout yet" from "a layout with no bars". Both leave inView empty, but the first
    // measures every name and the second none.
    const bool laidOut = m_layout.terminals.has_value();
    const std::optional<RowPiecesCache::Key>& key = cache->m_key;
    // The plain numbers are compared first and the lists of rows and sessions last, so many
    // changes are noticed before the costly comparisons.
    const bool same = key && key->activity == activity && key->language == language && key->laidOut == laidOut
        && key->inView == inView && key->home == home && key->hostNames == hostNames
        && key->terminals == m_rows.terminals && key->rowSessions == m_rows.rowSessions;
    if (!same) {
        ++cache->m_builds;
        cache->m_pieces = buildPieces(inView, home);
        // Stored after the build because inView and hostNames are moved into the key, and
        // buildPieces still needs inView.
        cache->m_key = RowPiecesCache::Key { m_rows.terminals, m_rows.rowSessions, laidOut, std::move(inView), activity,
            language, home, std::move(hostNames) };
        return cache->m_pieces;
    }
    // Works on a copy, so the kept pieces hold the times of their build. Using the piece's own
    // interrupted flag is sound because its session has just been found equal to the one it was
    // built from.
    std::vector<Piece> pieces = cache->m_pieces;
    const double now = m_env.wallClock();
    for (Piece& piece : pieces)
        if (const AgentSession* session = SessionRows::topSession(m_rows, piece.id))
            piece.elapsed = RowFacts::elapsed(*session, piece.interrupted, now);
    return pieces;
}

// Makes one piece per row, in row order. The wall clock is read once, so all rows are timed at the
// same moment.
std::vector<Piece> RowViewModels::buildPieces(const std::vector<std::uint32_t>& inView, const std::string& home) const
{
    std::vector<Piece> pieces;
    pieces.reserve(m_rows.terminals.size());
    const RowFactSources sources { m_env.hosts, m_env.grokActivity, home };
    const double now = m_env.wallClock();
    // Before the first layout every row counts as measured; later just those in `inView`, which
    // must be sorted.
    auto measured = [&](std::uint32_t id) {
        return !m_layout.terminals || std::binary_search(inView.begin(), inView.end(), id);
    };
    for (const TerminalWindow& row : m_rows.terminals) {
        const TerminalLabel label = TerminalTitle::parse(row.title);
        const AgentSession* session = SessionRows::topSession(m_rows, row.id);
        TerminalFacts facts = terminalFacts(session, label, now, sources);

        Piece piece;
        piece.id = row.id;
        piece.title = label.title;
        // Has to come before facts.project is moved into the piece below, as the width belongs to
        // the name that is shown. Rounding up keeps the width from falling short of the text.
        if (measured(row.id))
            piece.titleNatural
                = std::ceil(measureText(facts.project.isEmpty() ? label.title : facts.project, RowFont::name()).width);
        piece.busy = label.busy;
        piece.program = label.program;
        if (session) {
            piece.state = session->state;
            piece.stateText = stateLabel(*session, SessionRows::isSynthetic(row.id), *m_env.hosts);
        } else {
            // A state is always filled in here, while the pill may be absent: a quiet row without
            // a session is idle but has no pill.
            piece.state = label.busy ? SessionState::running : SessionState::idle;
        }
        piece.agent = facts.agent;
        piece.project = std::move(facts.project);
        piece.pill = facts.pill;
        piece.interrupted = facts.interrupted;
        piece.step = std::move(facts.step);
        piece.stepSymbol = std::move(facts.stepSymbol);
        piece.stepIsError = facts.stepIsError;
        piece.elapsed = facts.elapsed;
        piece.add = facts.add;
        piece.del = facts.del;
        piece.contextPercent = facts.contextPercent;
        piece.hostName = std::move(facts.hostName);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

namespace {

// Freezes a map of animations into their values at `now`, under the same keys. The source is
// walked in key order, so the hint at the end is right for each insertion.
template <typename Key> std::map<Key, double> valuesAt(const std::map<Key, Tween>& tweens, double now)
{
    std::map<Key, double> values;
    for (const auto& [key, tween] : tweens)
        values.emplace_hint(values.end(), key, tween.value(now));
    return values;
}

}

TerminalsInput RowViewModels::terminalsInput() const
{
    // Read once and used for all the animations, so the motions in a frame belong to the same
    // moment.
    const double now = m_env.uptime();
    TerminalsInput in;
    in.count = static_cast<int>(m_rows.terminals.size());
    in.pieces = pieces();
    in.protectedIDs = SessionRows::protectedIDs(m_rows);
    in.scroll = m_rows.termScroll;
    in.approval = m_rows.approvalShown;
    in.approvalAlpha = m_rows.approvalFade.value(now);
    in.approvalScroll = m_rows.approvalScroll;
    in.hover = m_rows.hoverButton;
    in.pressed = m_rows.pressedVisual;
    in.pressScale = m_rows.buttonPress.value(now);
    // Needs in.pieces, so it has to follow the call that fills them.
    in.breath = m_env.breathAlpha ? m_env.breathAlpha(in.pieces) : 1;
    in.rowHover = valuesAt(m_rows.rowHover, now);
    in.rowPress = m_rows.rowPress.value(now);
    in.rowPressID = m_rows.rowPressID;
    in.clearness = clearness(m_env.background(), m_env.style());
    const SessionAreaState& d = m_rows;
    in.jumpHover = valuesAt(d.jumpHover, now);
    in.jumpNudge = d.jumpNudge.value(now);
    in.jumpNudgeID = d.jumpNudgeID;
    in.jumpFly = d.jumpFly.value(now);
    in.jumpFlyBack = d.jumpFlyBack;
    in.jumpFlyID = d.jumpFlyID;
    in.jumpHalo = 0;
    // The deadline itself is already too late: an error kept until 50 is gone at 50. The detail
    // page's error further down uses the same answer.
    const bool jumpErrorShown = now < d.jumpErrorUntil;
    if (jumpErrorShown)
        in.jumpErrorID = d.jumpErrorID;
    for (const auto& [id, tint] : d.jumpTint) {
        in.jumpFade.emplace_hint(in.jumpFade.end(), id, tint.fade.value(now));
        in.jumpFrom.emplace_hint(in.jumpFrom.end(), id, tint.from);
    }
    in.detailID = d.detailID;
    in.detailT = d.detailT.value(now);
    // Looks at where the animation is heading, not where it is, so this is true both on the way to
    // 1 and once it has arrived, and turns false as soon as closing starts.
    in.detailOpening = d.detailT.to == 1;
    in.detailAge = std::max(now - d.detailShownAt, 0.0);
    if (d.detailID) {
        auto piece
            = std::find_if(in.pieces.begin(), in.pieces.end(), [&d](const Piece& p) { return p.id == *d.detailID; });
        // When the row has left the list, the snapshot in the state keeps the page filled.
        in.detailPiece = piece != in.pieces.end() ? std::optional<Piece>(*piece) : d.detailSnap;
        const AgentSession* session = SessionRows::topSession(m_rows, *d.detailID);
        if (session && session->agent == "grok" && m_env.grokActivity) {
            // The input gets its own copy of the activity, so what it holds does not depend on the
            // log's cache after this call.
            if (const GrokActivity* activity = m_env.grokActivity(session->id))
                in.activity = std::make_shared<const GrokActivity>(*activity);
        }
    }
    in.detailScroll = d.detailScroll;
    in.detailBackHover = d.detailBackHover.value(now);
    in.detailBottomHover = d.detailBottomHover.value(now);
    in.detailEnded = d.detailID.has_value() && d.detailEndedAt.has_value();
    in.detailError = d.detailID.has_value() && d.jumpErrorID == d.detailID && jumpErrorShown;
    // Wall time, to match the stamps of the turns; `uptime` below is the island clock.
    in.detailNow = m_env.wallClock();
    in.permissionLabel = detailPermission();
    in.detailFill = m_env.detailPageActive && m_env.detailPageActive();
    in.copiedUntil = d.copiedUntil;
    // The deadline is passed on regardless, but the button is named just while it lies ahead.
    if (now < d.copiedUntil)
        in.copiedButton = d.copiedButton;
    in.uptime = now;
    in.approvalInDetail = approvalMatchesOpenDetail();
    return in;
}

QString RowViewModels::detailPermission() const
{
    if (!m_rows.detailID)
        return {};
    const AgentSession* session = SessionRows::topSession(m_rows, *m_rows.detailID);
    if (!session || !session->permissionMode || session->permissionMode->empty())
        return {};
    switch (TerminalPermission::kindOf(*session->permissionMode)) {
    case TerminalPermission::Kind::ask:
        return L(QStringLiteral("逐个询问"));
    case TerminalPermission::Kind::full:
        return L(QStringLiteral("总是批准"));
    case TerminalPermission::Kind::acceptEdits:
        return L(QStringLiteral("自动改文件"));
    case TerminalPermission::Kind::auto_:
        return L(QStringLiteral("自动判断"));
    case TerminalPermission::Kind::plan:
        return L(QStringLiteral("只做计划"));
    case TerminalPermission::Kind::unknown:
        // An unrecognised mode ends up with the same empty label as a session without a mode.
        break;
    }
    return {};
}

// Session ids decide first and the ttys back them up. Equal ids with one tty missing match; equal
// ids with two different ttys do not.
bool RowViewModels::approvalMatchesOpenDetail() const
{
    // A page whose session has ended matches no request, even one with the same id.
    if (!m_rows.detailID || m_rows.detailEndedAt || !m_rows.approvalRequest)
        return false;
    const AgentSession* session = SessionRows::topSession(m_rows, *m_rows.detailID);
    if (!session)
        return false;
    const std::string& requestSession = m_rows.approvalRequest->session;
    const std::string& requestTTY = m_rows.approvalRequest->tty;
    const bool bothTTYs = !requestTTY.empty() && !session->tty.empty();
    // With an id missing on either side the tty is the only evidence left, so both must be present
    // and equal; two empty ones do not count as a match.
    if (requestSession.empty() || session->id.empty())
        return bothTTYs && requestTTY == session->tty;
    if (requestSession != session->id)
        return false;
    return !bothTTYs || requestTTY == session->tty;
}

// The background decides alone unless it is classic, which leaves the choice to the style. Blur
// with the glass style gives 0.62, classic with glass gives 0.66, and classic with ios gives 0.
double RowViewModels::clearness(IslandPrefs::Background background, IslandStyle style)
{
    switch (background) {
    case IslandPrefs::Background::black:
        return 0;
    case IslandPrefs::Background::blur:
        return 0.62;
    case IslandPrefs::Background::liquid:
        return 0.82;
    case IslandPrefs::Background::simulatedLiquid:
        return 0.7;
    case IslandPrefs::Background::classic:
        break;
    }
    switch (style) {
    case IslandStyle::frosted:
        return 0.42;
    case IslandStyle::glass:
        return 0.66;
    case IslandStyle::classic:
    case IslandStyle::ios:
        break;
    }
    return 0;
}
