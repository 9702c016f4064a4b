// The island's repaint key: the animated values that move the picture and one hash of its discrete
// content. The frame loop redraws only when the key differs from the last drawn one, so every input is
// quantised to change exactly when the picture does.

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "foundation/RuntimePrefs.h"
#include "island/IslandLayout.h"
#include "island/Band.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandReadings.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/LayoutEditor.h"
#include "island/PaintKeyHasher.h"
#include "island/SessionAreaPort.h"
#include "widgets/IslandWidget.h"
#include "widgets/music/NowPlayingSource.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// "Open" for the key: previewed open, rendering a snapshot, or more than 0.9 open.
bool openForKey(const IslandMotion& motion, const OpenState& open, const IslandWidgetSnapshot& snapshot)
{
    if (const std::optional<int> preview = motion.previewDrawState())
        return *preview == 2;
    return snapshot.rendering() || std::max(open.progress(), 0.0) > 0.9;
}

// "Closed" for the readouts beside the notch.
bool closedForReadouts(const IslandMotion& motion, const OpenState& open, const IslandWidgetSnapshot& snapshot)
{
    if (const std::optional<int> preview = motion.previewDrawState())
        return *preview != 2;
    return !snapshot.rendering() && open.progress() < 0.15;
}

double quantisedValue(double v, double factor)
{
    return double(PaintKeyHasher::quantised(v, factor));
}

void addButton(PaintKeyHasher& h, const std::optional<IslandButton>& button)
{
    h.add(button.has_value());
    if (!button)
        return;
    h.add(int(button->kind));
    h.add(button->row);
    h.add(button->file);
}

// Every widget kind, in the order of their raw values.
const std::array<WidgetKind, WidgetKinds::allCases.size()>& kindsByRawValue()
{
    static const auto kinds = [] {
        std::array<WidgetKind, WidgetKinds::allCases.size()> sorted = WidgetKinds::allCases;
        std::sort(sorted.begin(), sorted.end(),
            [](WidgetKind a, WidgetKind b) { return WidgetKinds::rawValue(a) < WidgetKinds::rawValue(b); });
        return sorted;
    }();
    return kinds;
}

void addSnapshot(PaintKeyHasher& h, const QuotaSnapshot& snapshot)
{
    h.add(snapshot.percent);
    if (snapshot.resetDate) {
        // The reset text as the quota lines write it: month, day, hour and minute in the locale's hour style.
        static const QString pattern = QStringLiteral("MMMdjmm");
        h.add(L10n::formatter(pattern)->format(*snapshot.resetDate));
    } else {
        h.add(QStringLiteral("—"));
    }
    h.add(snapshot.subscriptionEnds.has_value());
    if (snapshot.subscriptionEnds)
        h.add(std::int64_t(snapshot.subscriptionEnds->toSecsSinceEpoch()));
}

QString chatPrimaryRaw(Prefs& prefs)
{
    ChatPrimary primary = prefs.chatPrimary();
    if (primary != ChatPrimary::language)
        return ChatPrimaries::rawValue(primary);
    AppLanguage language = L10n::resolved();
    return (language == AppLanguage::en || language == AppLanguage::de) ? QStringLiteral("whatsapp")
                                                                        : QStringLiteral("wechat");
}

}

bool IslandBand::bandAnimating(IslandController& c)
{
    if (ReduceMotion::on())
        return false;
    std::vector<BandItem> items = Band::items();
    bool musicSeen = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const BandItem& item = items[i];
        if (item.kind == BandItem::Kind::music) {
            // The first music module alone decides for music.
            if (musicSeen)
                continue;
            musicSeen = true;
            NowPlayingSource* music = m_sources->music();
            if (music && music->isPlaying() && bandModuleAlpha(c, int(i)) > 0.01)
                return true;
            continue;
        }
        if (item.kind != BandItem::Kind::widget || !(bandModuleAlpha(c, int(i)) > 0.01))
            continue;
        IslandWidget* widget = m_sources->widget(item.widget);
        if (widget && widget->isAnimating(Placement::body, c.layout().context()))
            return true;
    }
    return false;
}

PaintKey IslandBand::paintKey(IslandController& c)
{
    PaintKey key;
    key.values.reserve(64);
    appendValues(c, key.values, key.valueRuns);
    key.content = contentHash(c, key.groups);
    return key;
}

void IslandBand::appendValues(IslandController& c, std::vector<double>& v, std::vector<PaintKey::Run>& runs)
{
    const double now = c.now();
    const LevelHUD& level = m_state.levelHUD;
    const SessionAreaLook sessions = c.sessionArea().look(now);
    auto run = [&](const char* name) { runs.push_back({ name, v.size() }); };

    run("notice");
    v.push_back(c.notices().widening().value(now));
    v.push_back(c.notices().notice() ? std::min((now - c.notices().presentedAt()) / IslandNotices::revealDuration, 1.0) : 0);
    run("hover");
    v.push_back(c.input().hoverFade().value(now));
    run("band");
    v.push_back(m_state.swellT.value(now));
    v.push_back(m_state.splitT.value(now));
    v.push_back(m_sources->dropProgressStep(c));
    v.push_back(bandAnimating(c) ? quantisedValue(now, 12) : -1);
    run("open");
    v.push_back(c.open().progress());
    run("shape");
    v.push_back(c.motion().shapeX());
    v.push_back(c.motion().shapeWidth());
    v.push_back(c.motion().shapeHeight());
    v.push_back(c.motion().light());
    run("editor");
    v.push_back(c.editor().editT().value(now));
    v.push_back(c.editor().pressT().value(now));
    run("panel");
    v.push_back(IslandGeometry::panelSize(c).height);
    run("session area");
    v.push_back(sessions.approvalAlpha);
    v.push_back(sessions.buttonScale);
    v.push_back(sessions.rowsScroll);
    v.push_back(sessions.approvalScroll);
    // The running rows' breath is not here: their dots and badges repaint on their own as animated
    // rectangles, not the whole island on every frame.
    v.push_back(sessions.rowPress);
    run("detail page");
    const PaintKey detail = c.inspect().sessions().detailAndJumpPaintKey(now);
    v.insert(v.end(), detail.values.begin(), detail.values.end());
    run("level display");
    v.push_back(level.presence.value(now));
    v.push_back(level.fill.value(now));
    v.push_back(level.target);
    v.push_back(level.overflow.value);
    v.push_back(level.heat.value(now));

    // Maps are ordered by row id, so equal contents give equal lists whatever the insertion order.
    run("session rows");
    for (const auto& [id, hover] : sessions.rowHover)
        v.push_back(hover);

    // A waiting row draws nothing that moves with time; a clock for it here would repaint the whole open
    // island 30 times a second.
    run("detail page's copy buttons");
    if (c.layout().result().terminals && c.layout().result().terminals->detail) {
        const DetailPlace& detail = *c.layout().result().terminals->detail;
        for (const std::optional<RectF>& r : { detail.copyCommandRect, detail.copyOutputRect }) {
            if (!r)
                continue;
            v.insert(v.end(), { r->minX(), r->minY(), r->width, r->height });
        }
    }
    // The widgets' frame springs and landings, and the palette's tiles: a tile that comes back after a
    // press fades in and the others spring to their places, each frame of it drawn.
    run("widget frames");
    const WidgetPalette& palette = c.editor().palette();
    const std::map<WidgetKind, DampedRect>* tiles = &palette.tiles();
    const std::map<WidgetKind, Tween>* fades = &palette.fades();
    for (WidgetKind kind : WidgetKinds::allCases) {
        if (auto it = c.layout().shownFrames().find(kind); it != c.layout().shownFrames().end()) {
            RectF r = it->second.current();
            v.insert(v.end(), { r.minX(), r.minY(), r.width, r.height });
        }
        if (tiles) {
            if (auto it = tiles->find(kind); it != tiles->end()) {
                RectF r = it->second.current();
                v.insert(v.end(), { r.minX(), r.minY() });
            }
        }
        if (auto it = c.layout().landings().find(kind); it != c.layout().landings().end())
            v.push_back(it->second.value(now));
        if (fades) {
            if (auto it = fades->find(kind); it != fades->end())
                v.push_back(it->second.value(now));
        }
    }
}

std::int64_t IslandBand::contentHash(IslandController& c, std::vector<PaintKey::Group>& groups)
{
    const double now = c.now();
    const WidgetContext& ctx = c.layout().context();
    const SessionAreaLook sessions = c.sessionArea().look(now);
    PaintKeyHasher h;

    // 1–5: the text beside the notch, the readouts, offsets, close mode and the readouts' animation.
    h.group("readouts");
    h.add(activityPaintKey(c));
    h.add(m_sources->compactRevision());
    h.add(c.input().horizontalOffset());
    h.add(m_state.bandScroll);
    h.add(RuntimePrefs::rawValue(
        m_closeMode.get(c.defaults(), [](const UserDefaults& d) { return RuntimePrefs::closeMode(d); })));
    if (m_sources->compactAnimating() && closedForReadouts(c.motion(), c.open(), c.widgetSnapshot())) {
        h.add(PaintKeyHasher::quantised(now, 15));
        // The readouts' next frame while the cloud slides; the frame after its end drops the time.
        c.requests().requestAt(Need::band, PaintKeyHasher::nextStep(now, 15));
    }

    // 6. The session rows; elapsed times only while they show and tick, and only while the detail page
    // shows: the list's own elapsed times repaint their digits alone as ticking texts. What a new width of
    // those digits moves in the row is here instead.
    h.group("session rows");
    const bool open = openForKey(c.motion(), c.open(), c.widgetSnapshot());
    const bool detailShows = std::fabs(std::isfinite(ctx.terminals.detailT) ? ctx.terminals.detailT : 0) > 0.001;
    for (const Piece& piece : ctx.terminals.pieces) {
        h.add(piece.id);
        h.add(piece.title);
        h.add(piece.replyText);
        h.add(piece.draft);
        h.add(piece.asking);
        h.add(piece.busy);
        h.add(piece.program);
        h.add(int(piece.state));
        h.add(piece.stateText);
        h.add(int(piece.agent));
        h.add(piece.project);
        h.add(piece.step);
        h.add(piece.pill.has_value());
        if (piece.pill)
            h.add(int(*piece.pill));
        h.add(piece.interrupted);
        h.add(piece.add);
        h.add(piece.del);
        h.add(piece.contextPercent);
        h.add(piece.hostName);
        bool ticking = piece.pill && (*piece.pill == SessionState::running || *piece.pill == SessionState::waiting);
        if (open && detailShows && piece.elapsed && ticking)
            h.add(PaintKeyHasher::quantised(*piece.elapsed, 1));
    }
    if (open && !detailShows && c.layout().result().terminals) {
        for (const BarPlace& bar : c.layout().result().terminals->bars) {
            const RowLayout& row = bar.row;
            for (double x : { row.elapsedX, row.projectW, row.pillFrame.minX(), row.diffX, row.contextX,
                     row.hostFrame.minX(), row.hostFrame.width })
                h.add(x);
            h.add(row.elapsed.isEmpty());
            h.add(row.addLabel.isEmpty() && row.delLabel.isEmpty());
            h.add(row.context.has_value());
            h.add(row.host.isEmpty());
        }
    }

    // 7–11.
    h.group("session area");
    h.add(m_sources->grokRevision());
    h.add(c.inspect().sessions().detailAndJumpPaintKey(now).content);
    addButton(h, sessions.hoverButton);
    addButton(h, sessions.pressedButton);
    const std::optional<ApprovalView>& card = c.sessionArea().approvalCard();
    h.add(card.has_value());
    if (card) {
        h.add(card->id);
        h.add(card->meta);
    }
    h.add(std::uint64_t(c.inspect().sessions().terminals().size()));

    // 12–14: quotas and battery.
    h.group("quota");
    h.add(ProviderIDs::rawValue(c.readings().quota().provider));
    for (const QuotaReading& reading : ctx.quotaLines) {
        h.add(ProviderIDs::rawValue(reading.provider));
        h.add(reading.snapshot.has_value());
        if (reading.snapshot)
            addSnapshot(h, *reading.snapshot);
        h.add(reading.stale);
        h.add(reading.note);
        // The band's and the usage widget's note follow the state (a read that ended with nothing).
        h.add(int(reading.state.kind()));
    }
    h.group("battery");
    const std::optional<BatteryStatus>& battery = c.readings().battery();
    h.add(battery.has_value());
    if (battery) {
        h.add(battery->fraction);
        h.add(battery->charging);
    }
    // The battery widget's time left.
    h.add(c.readings().batteryTimes().toFull);
    h.add(c.readings().batteryTimes().toEmpty);

    // 15. The wall clock by minutes, as the picture shows them: the readings' minute, whose turn asks
    // its frame.
    h.group("wall minute");
    const QDateTime& minute = c.readings().wallMinute();
    h.add(minute.isValid() ? std::int64_t(minute.toMSecsSinceEpoch()) : PaintKeyHasher::sentinel);

    // 16–20.
    h.group("edit mode");
    h.add(c.editor().editing());
    h.add(c.editor().donePressed());
    h.add(c.editor().resetPressed());
    h.group("language");
    h.add(std::uint64_t(L10n::revision()));
    h.group("backdrop");
    h.add(m_sources->backdropRevision(c));
    h.group("quota note");
    h.add(ctx.quotaNote);
    h.group("cat");
    h.add(CatStates::rawValue(c.cat().catState()));
    h.add(c.cat().catOn());
    h.group("notice");
    h.add(c.notices().notice() ? std::optional(c.notices().notice()->id) : std::nullopt);

    // 21–22: chat apps.
    h.group("chats");
    auto addChat = [&h](const WeChatStatus& status) {
        h.add(int(status.state));
        if (status.state == WeChatStatus::State::running) {
            h.add(status.count);
            h.add(status.label);
        }
    };
    addChat(ctx.wechat);
    for (const ChatReading& chat : ctx.chats) {
        h.add(ChatApps::rawValue(chat.app));
        addChat(chat.status);
        h.add(chat.simulated);
    }
    h.add(chatPrimaryRaw(c.prefs()));
    for (ChatApp app : c.prefs().chatApps())
        h.add(ChatApps::rawValue(app));

    // 23–25: music and the placed widgets' revisions, by raw value so the layout's cells do not count.
    h.group("music");
    NowPlayingSource* music = m_sources->music();
    h.add(std::int64_t(music ? music->revision() : 0));
    h.group("widgets' revisions");
    for (WidgetKind kind : kindsByRawValue()) {
        if (!c.layout().result().placements.contains(kind))
            continue;
        IslandWidget* widget = m_sources->widget(kind);
        h.add(widget ? widget->revision() : std::int64_t(0));
        // What moves with time alone asks for its frame; outside changes ask through their notices.
        if (widget) {
            if (std::optional<double> next = widget->nextChange(ctx); next && std::isfinite(*next))
                c.requests().requestAt(Need::widgets, now + std::max(*next, 0.0));
        }
    }
    h.group("chats");
    h.add(ctx.wechatSimulated);

    // 26. The level display.
    h.group("level display");
    const LevelHUD& level = m_state.levelHUD;
    h.add(level.kind == LevelKind::volume ? QStringLiteral("volume") : QStringLiteral("brightness"));
    h.add(level.muted);
    h.add(level.symbolName());
    h.add(level.leftSymbol());
    h.add(level.rightSymbol());
    h.add(level.dragging);
    h.add(level.region);
    h.add(level.displayValue());

    // 27. The island hover and, over a widget, the region under the pointer.
    h.group("island hover");
    const std::optional<IslandHover>& hover = c.input().hover();
    h.add(hover.has_value());
    if (hover) {
        h.add(hover->key());
        if (std::optional<WidgetKind> kind = hover->widget()) {
            std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, *kind, 1);
            IslandWidget* widget = m_sources->widget(*kind);
            if (placed && placed->canvas.pointer && widget) {
                h.add(widget->hoverRegion(*placed->canvas.pointer, placed->placement, placed->size, ctx));
            }
        }
    }
    groups = h.groups();
    return h.value();
}
