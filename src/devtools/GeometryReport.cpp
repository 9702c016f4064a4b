#include "devtools/GeometryReport.h"

#include "devtools/GeometryText.h"
#include "foundation/AppLanguage.h"
#include "foundation/DateFormatter.h"
#include "foundation/L10n.h"
#include "foundation/ProviderID.h"
#include "foundation/BackgroundConfig.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/SessionAreaPort.h"
#include "platform/NumberText.h"
#include "foundation/RuntimePrefs.h"
#include "foundation/SystemFont.h"
#include "cat/CatRig.h"
#include "cat/CatState.h"
#include "island/IslandLayout.h"
#include "island/IslandBackdrop.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/LayoutEditor.h"
#include "quota/QuotaClient.h"
#include "records/JsonFile.h"
#include "sessions/SessionStore.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/HookStatus.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsWindow.h"

#include <QFontMetricsF>
#include <QMainWindow>
#include <algorithm>
#include <cmath>
#include <limits>

namespace GeometryReport {

namespace {

using GeometryText::fixed;
using GeometryText::flag;
using GeometryText::flat;
using GeometryText::quoted;

std::string kinds(const std::vector<WidgetKind>& list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? "+" : "") + WidgetKinds::rawValue(list[i]).toStdString();
    return out;
}

std::string text(const HookStatus& status)
{
    switch (status.kind) {
    case HookStatus::Kind::broken:
        return "broken(" + quoted(status.problem) + ")";
    case HookStatus::Kind::noAgent:
        return "noAgent";
    case HookStatus::Kind::notInstalled:
        return "notInstalled";
    case HookStatus::Kind::installed:
        break;
    }
    return "installed";
}

std::string text(const QuotaState& state)
{
    switch (state.kind()) {
    case QuotaState::Kind::failed:
        return "failed(" + quoted(state.message()) + ")";
    case QuotaState::Kind::loading:
        return "loading";
    case QuotaState::Kind::ok:
        return "ok";
    case QuotaState::Kind::unsupported:
        return "unsupported";
    case QuotaState::Kind::notInstalled:
        return "notInstalled";
    case QuotaState::Kind::needsSetup:
        break;
    }
    return "needsSetup";
}

// Window rectangles from the window's top-left corner.
struct Frames {
    QRect window; // the panel, Qt's global coordinates
    RectF screen; // the island's screen, Qt's global coordinates

    std::string topLeft(const RectF& r) const
    {
        return fixed(r.minX(), 1) + ',' + fixed(window.height() - r.maxY(), 1) + ',' + fixed(r.width, 1) + ','
            + fixed(r.height, 1);
    }
};

void settingsLines(IslandController& c, GeometryReportSources& sources, std::vector<std::string>& out)
{
    SettingsController* controller = sources.settingsController();
    auto* controlled = controller ? dynamic_cast<ControlledSettingsModel*>(&controller->model()) : nullptr;
    SettingsModel* model = controlled ? &controlled->model() : nullptr;
    auto* window = controller ? dynamic_cast<SettingsWindow*>(&controller->surface()) : nullptr;
    QMainWindow* main = window ? window->window() : nullptr;
    const bool open = controller && main && controller->surface().windowVisible();
    // The X11 window id; a window never shown has none, and asking for one would make it.
    const unsigned long long number = main ? static_cast<unsigned long long>(main->internalWinId()) : 0;
    std::optional<SettingsPane> pane = controller ? controller->model().pane() : std::nullopt;
    ApprovalConfig config;
    if (c.services().store)
        config = c.services().store->config();
    // The program never shows a dock icon: its policy is the accessory one.
    out.push_back(std::string("settings=") + (open ? "open" : "closed") + ",policy=accessory,window="
        + std::to_string(number) + ",pane=" + (pane ? SettingsController::rawValue(*pane).toStdString() : "-")
        + ",edits=" + std::string(text(config.editsMode)) + ",shell=" + std::string(text(config.shellMode)));
    std::string hook = model ? text(model->hook()) + '|' + flat(model->hookMessage()) : std::string("-");
    out.push_back("settingsHook=" + hook + ",login=" + std::to_string(sources.loginStatus()));
    if (model) {
        const LayoutModel& layout = model->layout();
        std::vector<WidgetKind> all = layout.left;
        all.insert(all.end(), layout.right.begin(), layout.right.end());
        all.insert(all.end(), layout.body.begin(), layout.body.end());
        out.push_back("settingsLayout=" + kinds(all));
    } else {
        out.push_back("settingsLayout=-");
    }
}

std::string quotaSummary(const QuotaSnapshot& q)
{
    std::string out = std::to_string(q.percent) + "%|" + std::to_string(q.windowMinutes.value_or(0)) + "m|";
    if (!q.resetDate)
        return out + "\u2014";
    // The locale's preferred hour ("j"), day period kept.
    auto formatter = L10n::formatter(QStringLiteral("MMMdjmm"), L10n::DayPeriod::keep);
    return out + flat(formatter->format(q.resetDate->toMSecsSinceEpoch()));
}

void layoutLines(IslandController& c, const Frames& frames, std::vector<std::string>& out)
{
    const LayoutResult& l = c.layout().result();
    const RectF e = c.geometry().targetExpandedRect(c);
    // Island-local points: from the target expanded rectangle's top-left corner, y down.
    auto local = [&](double lx, double ly) { return screenPoint(c, { e.minX() + lx, e.maxY() - ly }); };
    auto localY = [&](double ly) {
        // The screen Y alone; the same conversion as a whole point.
        const double viewY = e.maxY() - ly;
        return frames.window.y() + (frames.window.height() - viewY) - frames.screen.y;
    };
    auto frameOf = [&](WidgetKind kind) -> std::optional<RectF> {
        auto it = l.frames.find(kind);
        return it == l.frames.end() ? std::nullopt : std::optional(it->second);
    };

    if (l.terminals && !l.terminals->bars.empty()) {
        if (std::optional<RectF> t = frameOf(WidgetKind::terminals)) {
            const BarPlace& b = l.terminals->bars.front();
            // Qt's descent is positive where the other convention's descender is negative.
            QFontMetricsF metrics(systemFont(13, FontWeight::medium));
            const double x = t->minX() + b.titleX + std::clamp(b.titleW / 2, 4.0, 24.0);
            const double y = t->minY() + b.titleBaseline - (metrics.ascent() - metrics.descent()) / 2;
            out.push_back("bar=" + local(x, y));
        }
    }

    std::optional<LayoutModel> shown = c.layout().displayModel(c);
    const LayoutModel& model = shown ? *shown : c.layout().model();
    out.push_back("layout=left:" + kinds(model.left) + ",right:" + kinds(model.right) + ",body:" + kinds(model.body));
    out.push_back("ears=left:" + kinds(l.leftShown) + "|right:" + kinds(l.rightShown));
    out.push_back(std::string("editing=") + flag(c.editor().editing()));

    // Sorted by raw value, as code units; the maps are ordered by declaration.
    auto byRaw = [](auto map) {
        std::vector<std::pair<WidgetKind, typename decltype(map)::mapped_type>> v(map.begin(), map.end());
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return WidgetKinds::rawValue(a.first) < WidgetKinds::rawValue(b.first); });
        return v;
    };
    for (const auto& [kind, f] : byRaw(l.frames))
        out.push_back("widget." + WidgetKinds::rawValue(kind).toStdString() + '=' + local(f.midX(), f.midY()) + ','
            + fixed(f.width, 1) + ',' + fixed(f.height, 1));
    for (const auto& [kind, cell] : byRaw(l.positions))
        out.push_back("cell." + WidgetKinds::rawValue(kind).toStdString() + '=' + std::to_string(cell.col) + ','
            + std::to_string(cell.row) + ',' + WidgetSizes::rawValue(model.size(kind)).toStdString());
    if (l.terminalsRow)
        out.push_back("cell.terminals=0," + std::to_string(*l.terminalsRow) + ",wide");

    const int rows = std::max(l.usedRows, l.editRows);
    std::string tops;
    for (int r = 0; r <= rows; ++r) {
        double t = r * 48 + l.bodyTop;
        if (l.terminalsRow && r >= *l.terminalsRow)
            t += l.terminalsHeight + 8;
        tops += (r ? "+" : "") + fixed(localY(t), 1);
    }
    out.push_back("grid=x0:" + fixed(frames.window.x() + e.minX() + 22, 1) + ",pitch:48.0,cols:"
        + std::to_string(l.editCols) + ",rows:" + std::to_string(l.editRows) + ",tops:" + tops);

    if (!c.editor().editing())
        return;
    const double w = std::max(e.width, 520.0);
    const double h = c.editor().palette().paletteHeight(w);
    const RectF palette { e.midX() - w / 2, e.minY() - 10 - h, w, h };
    auto paletteLocal = [&](double px, double py) {
        return screenPoint(c, { palette.minX() + px, palette.maxY() - py });
    };
    out.push_back("palette=" + frames.topLeft(palette));
    const WidgetPalette& cards = c.editor().palette();
    std::vector<WidgetKind> kindsOffered = cards.paletteKinds();
    for (std::size_t i = 0; i < kindsOffered.size(); ++i) {
        const RectF tile = cards.paletteTileTarget(int(i));
        out.push_back("palette." + WidgetKinds::rawValue(kindsOffered[i]).toStdString() + '='
            + paletteLocal(tile.minX() + 43, tile.minY() + 29));
    }
    out.push_back("done=" + paletteLocal(w - 46, 22));
    out.push_back("reset=" + paletteLocal(w - 130, 22));
}

} // namespace

std::string screenPoint(const IslandController& c, PointF viewPoint)
{
    const PointF p = IslandInput::toTopLeft(c, viewPoint);
    return fixed(p.x, 1) + ',' + fixed(p.y, 1);
}

std::string text(const WeChatStatus& status)
{
    switch (status.state) {
    case WeChatStatus::State::running:
        return "running(count: " + std::to_string(status.count) + ", label: " + quoted(status.label) + ")";
    case WeChatStatus::State::notInstalled:
        return "notInstalled";
    case WeChatStatus::State::notRunning:
        break;
    }
    return "notRunning";
}

std::vector<std::string> lines(IslandController& c, GeometryReportSources& sources)
{
    const NotchScreen& notch = c.notch();
    Frames frames { c.window() ? c.window()->geometry() : QRect(), notch.frame };
    const RectF hole { notch.holeScreen.minX() - frames.window.x() + c.input().horizontalOffset(),
        frames.window.height() - notch.safeTop, notch.holeScreen.width, notch.safeTop };
    const RectF collapsed = c.geometry().collapsedRect(c);
    const RectF expanded = c.geometry().targetExpandedRect(c);

    std::vector<std::string> out;
    out.reserve(96);
    out.push_back("coords=top-left");
    out.push_back("hover=" + screenPoint(c, { hole.minX() - 28, hole.midY() }));
    out.push_back("center=" + screenPoint(c, { expanded.midX(), expanded.midY() }));
    out.push_back("hole=" + frames.topLeft(hole));
    out.push_back("safeTop=" + fixed(notch.safeTop, 1));
    out.push_back("menuBar=" + fixed(notch.menuBar, 1));
    out.push_back("scale=" + fixed(notch.scale, 1));
    out.push_back("collapsed=" + frames.topLeft(collapsed));
    out.push_back("expanded=" + frames.topLeft(expanded));

    double open = c.widgetSnapshot().rendering() ? 1 : std::clamp(c.inspect().open().progress(), 0.0, 1.0);
    const std::optional<std::uint32_t> detail = c.inspect().sessions().detailRow();
    if (const std::optional<int> preview = c.motion().previewDrawState())
        open = *preview == 2 ? 1 : 0;
    out.push_back("motion=open:" + fixed(open, 1) + ",want:" + flag(c.inspect().open().wantsOpen())
        + ",intent:" + IslandOpenIntent::rawValue(c.inspect().open().openIntent().source).toStdString()
        + ",close:" + RuntimePrefs::rawValue(RuntimePrefs::closeMode(c.defaults())).toStdString()
        + ",actual:" + fixed(c.inspect().open().progress(), 1)
        + ",detail:" + (detail ? std::to_string(*detail) : std::string("-")));
    out.push_back(c.band().levelGeometryLine(c).toStdString());

    settingsLines(c, sources, out);

    const IslandBehavior& behavior = c.preferences().behavior();
    const double maxW = std::min(behavior.maxWidth.value_or(std::numeric_limits<double>::infinity()),
        frames.window.width() - 20.0);
    const double maxH
        = std::min(std::floor(notch.frame.height - 64), std::floor(notch.frame.height * behavior.maxHeightRatio));
    out.push_back("limits=maxW:" + fixed(maxW, 1) + ",maxH:" + fixed(maxH, 1) + ",approvalMaxH:"
        + fixed(std::max(440.0, maxH), 1) + ",window:" + fixed(frames.window.height(), 1));
    out.push_back("screen=" + fixed(notch.frame.width, 1) + 'x' + fixed(notch.frame.height, 1));
    out.push_back("terminals=" + std::to_string(c.inspect().sessions().terminals().size()));
    out.push_back("visible=" + std::to_string(c.layout().result().terminals ? c.layout().result().terminals->bars.size() : 0));
    out.push_back(std::string("battery=") + flag(c.readings().battery().has_value()));

    std::string prefs = "prefs=lang:" + AppLanguages::rawValue(L10n::resolved()).toStdString()
        + ",choice:" + AppLanguages::rawValue(L10n::choice()).toStdString();
    if (const std::shared_ptr<QuotaClientService>& quota = c.services().quota) {
        QuotaClient* client = quota->client();
        prefs += ",provider:" + ProviderIDs::rawValue(quota->provider()).toStdString();
        prefs += ",quota:"
            + (client && client->snapshot() ? quotaSummary(*client->snapshot()) : std::string("-"));
        prefs += ",state:" + (client ? text(client->state()) : std::string("loading"));
        prefs += std::string(",stale:") + flag(quota->stale());
    } else {
        prefs += ",provider:-,quota:-,state:loading,stale:0";
    }
    out.push_back(prefs);

    const IslandBackdrop& backdrop = c.chrome().backdrop();
    const BackgroundConfig& config = backdrop.config();
    out.push_back("background=kind:" + BackgroundKinds::rawValue(config.kind).toStdString() + ",strength:"
        + decimalText(backdrop.hasMedia() ? config.strength : 0) + ",blur:" + decimalText(config.blur)
        + ",playing:" + flag(backdrop.playing()) + ",error:" + flat(backdrop.loadError()));

    out.push_back("sound=" + sources.sound());
    out.push_back("music=" + SessionGeometry::music(sources.music()));

    bool chatNotice = false;
    if (c.notices().notice()) {
        for (ChatApp app : ChatApps::allCases)
            chatNotice = chatNotice || c.notices().notice()->agent == ChatApps::rawValue(app);
    }
    const std::string cat = CatStates::rawValue(c.cat().catState()).toStdString();
    out.push_back("wechat=" + text(sources.chatStatus(ChatApp::wechat)) + ",version:"
        + flat(sources.chatVersion(ChatApp::wechat))
        + ",source:" + (sources.chatSimulated(ChatApp::wechat) ? "simulated" : "dock-badge") + ",notice:"
        + flag(chatNotice) + ",cat:" + cat);
    std::string chat = "chat=";
    for (std::size_t i = 0; i < ChatApps::allCases.size(); ++i) {
        const ChatApp app = ChatApps::allCases[i];
        chat += (i ? "|" : "") + ChatApps::rawValue(app).toStdString() + ':' + text(sources.chatStatus(app)) + ':'
            + (sources.chatSimulated(app) ? "sim" : "live");
    }
    out.push_back(chat);
    const CatRig* rig = c.chrome().catRig();
    out.push_back(
        "cat=state:" + cat + ",follow:" + flag(rig && rig->following()) + ",look:" + flat(c.cat().lookDebug()));
    out.push_back(flat(sources.petLine()));
    out.push_back(std::string("catwidget=placed:") + flag(c.layout().result().placements.count(WidgetKind::cat) > 0) + ",live:"
        + flag(sources.catWidgetLive()) + ",follow:" + flag(sources.catWidgetFollowing()) + ",reason:"
        + flat(sources.catWidgetReason().join(QStringLiteral(" \u00b7 "))));

    layoutLines(c, frames, out);
    for (std::string& line : SessionGeometry::lines(
             c, [&c](PointF v) { return screenPoint(c, v); }, sources.sessionSources()))
        out.push_back(std::move(line));
    return out;
}

std::string text(IslandController& c, GeometryReportSources& sources)
{
    std::string out;
    std::vector<std::string> all = lines(c, sources);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i)
            out += '\n';
        out += all[i];
    }
    return out;
}

void publish(IslandController& c, GeometryReportSources& sources, const std::string& folder)
{
    makeFolders(folder);
    writeFileAtomically(folder + "/geometry.txt", text(c, sources));
}

}
