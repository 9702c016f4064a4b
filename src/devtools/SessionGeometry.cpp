#include "devtools/SessionGeometry.h"

#include "agents/TerminalTitle.h"
#include "devtools/GeometryText.h"
#include "foundation/AgentKind.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/SessionAreaPort.h"
#include "platform/ScreenCapture.h"
#include "records/ApprovalConfig.h"
#include "records/SessionState.h"
#include "sessions/SessionStore.h"
#include "widgets/music/MusicCenter.h"

#include <algorithm>
#include <cmath>

namespace SessionGeometry {

namespace {

using GeometryText::fixed;
using GeometryText::flag;
using GeometryText::flat;

// A widget-local rectangle (top-left origin, y down) as the canvas draws it, in view points.
RectF toView(const WidgetCanvas& canvas, const RectF& r)
{
    return { canvas.originX + r.minX() * canvas.scaleX, canvas.topY - r.maxY() * canvas.scaleY,
        std::max(0.0, r.width * canvas.scaleX), std::max(0.0, r.height * canvas.scaleY) };
}

// Half-open: a point on the right or bottom edge lies outside.
bool holds(const RectF& r, PointF p)
{
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

PointF middle(const RectF& r)
{
    return { r.midX(), r.midY() };
}

std::string modeText(ApprovalMode mode)
{
    return std::string(text(mode));
}

std::string optionalInt(const std::optional<int>& v)
{
    return v ? std::to_string(*v) : std::string();
}

} // namespace

std::vector<std::string> lines(IslandController& c, const ScreenPoint& point, const Sources& sources)
{
    std::vector<std::string> out;
    const IslandSharedServices& services = c.services();

    std::string sessions = "sessions=";
    ApprovalConfig config;
    if (services.store) {
        bool first = true;
        for (const AgentSession& s : services.store->sessions()) {
            if (!first)
                sessions += ',';
            first = false;
            sessions += flat(QString::fromStdString(s.agent)) + ':' + flat(QString::fromStdString(s.tty)) + ':'
                + std::string(text(s.state));
        }
        config = services.store->config();
    }
    out.push_back(sessions);
    out.push_back("approvalConfig=edits:" + modeText(config.editsMode) + ",shell:" + modeText(config.shellMode));

    std::string ttymap = "ttymap=";
    bool denied = false;
    if (services.bridge) {
        // std::map keeps its keys in ascending order already.
        bool first = true;
        for (const auto& [tty, window] : services.bridge->ttyWindow()) {
            if (!first)
                ttymap += ',';
            first = false;
            ttymap += flat(QString::fromStdString(tty)) + '=' + std::to_string(window);
        }
        denied = services.bridge->automationDenied();
    }
    out.push_back(ttymap);
    out.push_back(std::string("automationDenied=") + flag(denied));

    std::optional<WidgetCanvas> canvas = c.geometry().terminalsCanvas(c);
    if (!canvas || !c.layout().result().terminals)
        return out;
    const TerminalsPlace& t = *c.layout().result().terminals;
    auto center = [&](const RectF& local) { return point(middle(toView(*canvas, local))); };

    out.push_back("rows=" + std::to_string(t.bars.size()));
    out.push_back("visibleRows="
        + std::to_string(std::count_if(t.bars.begin(), t.bars.end(), [](const BarPlace& b) { return b.visible; })));
    out.push_back("scroll=" + fixed(t.scroll, 1) + '/' + fixed(t.maxScroll, 1));
    out.push_back("viewport=" + center(t.viewport));

    for (const BarPlace& bar : t.bars) {
        const std::string id = std::to_string(bar.id);
        out.push_back("row." + id + '=' + std::string(text(bar.state)) + '|' + flag(bar.visible) + '|' + flat(bar.title)
            + '|' + flat(bar.statusText));
        if (bar.visible) {
            double x = bar.hit.maxX();
            if (bar.jumpRect) {
                out.push_back("rowjump." + id + '=' + center(*bar.jumpRect));
                x = bar.jumpRect->minX();
            }
            out.push_back("rowblank." + id + '=' + center(RectF { x - 40, bar.hit.midY(), 0, 0 }));
        }
        const std::vector<TerminalWindow>& rows = c.inspect().sessions().terminals();
        auto window = std::find_if(rows.begin(), rows.end(), [&](const TerminalWindow& w) { return w.id == bar.id; });
        if (window != rows.end() && sources.facts.hosts) {
            std::optional<AgentSession> session = c.sessionArea().topSession(c, bar.id);
            const double now = sources.wallNow ? sources.wallNow() : 0;
            TerminalFacts f
                = terminalFacts(session ? &*session : nullptr, TerminalTitle::parse(window->title), now, sources.facts);
            std::string pill = f.interrupted ? std::string("interrupted")
                                             : (f.pill ? std::string(text(*f.pill)) : std::string());
            std::string elapsed = f.elapsed ? std::to_string(static_cast<long long>(*f.elapsed)) : std::string();
            out.push_back("rowmeta." + id + '=' + AgentKinds::rawValue(f.agent).toStdString() + '|' + flat(f.project) + '|' + pill
                + '|' + flat(f.step) + '|' + elapsed + '|' + optionalInt(f.add) + '|' + optionalInt(f.del) + '|'
                + optionalInt(f.contextPercent) + '|' + flat(f.hostName));
        }
        const RowLayout& row = bar.row;
        out.push_back("rowfit." + id + '=' + std::to_string(std::llround(row.projectW)) + '|'
            + flag(!row.elapsed.isEmpty()) + '|' + flag(!row.addLabel.isEmpty() || !row.delLabel.isEmpty()) + '|'
            + flag(row.context.has_value()) + '|' + flag(!row.host.isEmpty()));
    }

    const ApprovalPlace* approval = t.approval ? &*t.approval
        : (t.detail && t.detail->approval)     ? &*t.detail->approval
                                               : nullptr;
    if (approval) {
        out.push_back("approval=" + flat(approval->id) + '|' + flat(approval->title) + '|' + flat(approval->meta)
            + "|lines:" + std::to_string(approval->lines.size()));
        out.push_back("approval.approve=" + center(approval->approveRect));
        out.push_back("approval.reject=" + center(approval->rejectRect));
        out.push_back("approval.jump=" + center(approval->jumpRect));
        out.push_back("approval.diff=" + center(approval->diffBox));
        out.push_back("diffScroll=" + fixed(approval->diffScroll, 1) + '/' + fixed(approval->maxDiffScroll, 1));
    }

    if (t.detail) {
        const DetailPlace& d = *t.detail;
        const double opened = c.inspect().sessions().detailProgress(c.now());
        out.push_back("detail=" + std::to_string(d.id) + "|t:" + fixed(opened, 1)
            + "|steps:" + std::to_string(d.stepCount) + "|files:" + std::to_string(d.fileCount)
            + "|out:" + std::to_string(d.outputCount) + "|grok:" + flag(d.grok) + "|ended:" + flag(d.ended));
        out.push_back("detail.back=" + center(d.backRect));
        if (d.bottomRect)
            out.push_back("detail.bottom=" + center(*d.bottomRect));
        if (d.copyCommandRect && holds(d.viewport, middle(*d.copyCommandRect)))
            out.push_back("detail.copycmd=" + center(*d.copyCommandRect));
        if (d.copyOutputRect && holds(d.viewport, middle(*d.copyOutputRect)))
            out.push_back("detail.copyout=" + center(*d.copyOutputRect));
        if (!d.fileRects.empty() && holds(d.viewport, middle(d.fileRects.front())))
            out.push_back("detail.file0=" + center(d.fileRects.front()));
        out.push_back("detailScroll=" + fixed(d.scroll, 1) + '/' + fixed(d.maxScroll, 1));
    }
    return out;
}

std::string music(const MusicFacts& m)
{
    std::string out = "current:" + (m.current ? flat(*m.current) : std::string("-"));
    out += ",state:" + (m.state ? flat(*m.state) : std::string("-"));
    out += ",source:" + (m.source ? flat(*m.source) : std::string("-"));
    out += std::string(",hasTitle:") + flag(m.hasTitle);
    out += std::string(",art:") + flag(m.art);
    out += std::string(",playing:") + flag(m.playing);
    std::vector<QString> installed = m.installed;
    std::sort(installed.begin(), installed.end());
    out += ",installed:";
    if (installed.empty())
        out += '-';
    for (std::size_t i = 0; i < installed.size(); ++i)
        out += (i ? "+" : "") + flat(installed[i]);
    out += std::string(",browser:") + flag(m.browser);
    out += std::string(",keys:") + flag(m.keys);
    out += std::string(",screen:") + flag(m.screen);
    out += ",auto:";
    bool first = true;
    for (const auto& [player, status] : m.automation) {
        out += (first ? "" : "+") + flat(player) + '=' + flat(status);
        first = false;
    }
    return out;
}

MusicFacts programMusic()
{
    MusicCenter& center = MusicCenter::shared();
    MusicFacts m;
    std::optional<MusicChoice> current = center.current();
    if (current) {
        m.current = MusicPlayerIDs::rawValue(current->player);
        if (current->info) {
            m.state = PlayStates::rawValue(current->info->state);
            m.source = current->info->source;
            m.hasTitle = !current->info->title.isEmpty();
        }
        m.art = center.artwork().count(current->player) > 0;
    }
    m.playing = center.isPlaying();
    for (const auto& [player, name] : center.installed())
        m.installed.push_back(MusicPlayerIDs::rawValue(player));
    m.browser = center.browserRunning();
    // Keys are posted through XTest, which every X server the program runs on offers.
    m.keys = true;
    m.screen = ScreenCapture::allowed();
    for (const auto& [player, status] : center.automation())
        m.automation[MusicPlayerIDs::rawValue(player)] = AutomationStatuses::rawValue(status);
    return m;
}

}
