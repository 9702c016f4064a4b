#include "widgets/music/MusicWidget.h"

#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"
#include "widgets/music/MusicCenter.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the layouts change, in widget points.
constexpr double classThreshold = 136;
// Buttons take the pointer this far outside their rectangles.
constexpr double hoverSlop = 3;

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0;
}

}

MusicWidget::Geo::Geo(SizeF size)
    : w(std::max(0.0, finiteOrZero(size.width)))
    , h(std::max(0.0, finiteOrZero(size.height)))
{
    sizeClass = h > classThreshold ? SizeClass::large : w > classThreshold ? SizeClass::medium : SizeClass::small;
    switch (sizeClass) {
    case SizeClass::small:
        art = { 12, 12, 40, 40 };
        textX = 12;
        titleMid = 62;
        subMid = 77;
        bottomMid = 32;
        progressMid = 32;
        play = { w - 40, 18, 28, 28 };
        bottomRoom = 0;
        break;
    case SizeClass::medium:
        art = { 12, 12, 44, 44 };
        textX = 12 + 44 + 10;
        titleMid = 22;
        subMid = 40;
        bottomMid = h - 24;
        progressMid = h - 24;
        play = { w - 66, h - 38, 28, 28 };
        bottomRoom = std::max(0.0, w - 110);
        break;
    case SizeClass::large:
        art = { 12, 12, 80, 80 };
        textX = 12 + 80 + 10;
        titleMid = 30;
        subMid = 48;
        bottomMid = h - 28;
        progressMid = 122;
        play = { w / 2 - 18, h - 46, 36, 36 };
        bottomRoom = w - 24;
        break;
    }
}

MusicWidget::MusicWidget(WidgetFields fields, Sources sources)
    : IslandWidget(std::move(fields))
    , m_sources(std::move(sources))
{
}

bool MusicWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::music, [](const WidgetFields& fields) { return std::make_unique<MusicWidget>(fields); });
}

MusicCenter& MusicWidget::center() const
{
    return m_sources.center ? m_sources.center() : MusicCenter::shared();
}

bool MusicWidget::reduceMotion() const
{
    return m_sources.reduceMotion ? m_sources.reduceMotion() : ReduceMotion::on();
}

QString MusicWidget::skin() const
{
    return m_sources.skin ? m_sources.skin() : WidgetSkinStore::current(WidgetKind::music);
}

std::optional<MusicWidget::Lines> MusicWidget::lines()
{
    return lines(MusicCenter::shared());
}

std::optional<MusicWidget::Lines> MusicWidget::lines(MusicCenter& center)
{
    const std::optional<MusicChoice> current = center.current();
    if (!current)
        return std::nullopt;
    const MusicPlayer& row = MusicCenter::player(current->player);
    Lines l;
    l.player = current->player;
    l.info = current->info;
    const std::optional<NowPlaying>& info = current->info;

    if (info && !info->title.isEmpty()) {
        l.title = info->title;
        l.hasSong = true;
        if (std::optional<QString> lyric = center.lyricLine(*info); lyric && !lyric->isEmpty()) {
            l.sub = *lyric;
            l.showsLyric = true;
        } else if (info->source == QLatin1String("window-title")) {
            l.sub = L(QStringLiteral("标签页标题"));
        } else {
            l.sub = info->artist;
        }
    } else {
        l.title = row.name();
        if (row.read.kind == MusicPlayer::ReadKind::browserTitle)
            l.sub = L(QStringLiteral("没找到在放的标签页"));
        else if (row.read.kind == MusicPlayer::ReadKind::none)
            l.sub = L(QStringLiteral("读不到歌名"));
        else if (info && info->state == PlayState::playing)
            l.sub = L(QStringLiteral("正在播放"));
        else
            l.sub = L(QStringLiteral("等它开始播放"));
    }
    l.state = info ? info->state : PlayState::unknown;

    const bool simulated = info && info->source == QLatin1String("simulated");
    if (simulated) {
        const QString mark = L(QStringLiteral("模拟"));
        l.sub = l.sub.isEmpty() ? mark : mark + QStringLiteral(" · ") + l.sub;
        l.showsLyric = false;
    }

    if (center.controllable(l.player)) {
        l.canControl = center.running(l.player)
            || (l.player == MusicPlayerID::youtubeMusic && center.browserRunning()) || simulated;
    }
    return l;
}

std::vector<MusicWidget::Control> MusicWidget::controlRects(SizeF size)
{
    const Geo geo(size);
    const double w = geo.w, h = geo.h;
    std::vector<Control> controls;
    // A button that would stick out of a widget too small for it is left out.
    auto add = [&controls, w, h](MusicCommand command, const RectF& rect) {
        if (rect.width > 0 && rect.minX() >= 0 && rect.minY() >= 0 && rect.maxX() <= w && rect.maxY() <= h)
            controls.push_back({ command, rect });
    };
    auto centred = [](double cx, double cy, double side) { return RectF(cx - side / 2, cy - side / 2, side, side); };
    switch (geo.sizeClass) {
    case SizeClass::small:
        add(MusicCommand::playPause, geo.play);
        break;
    case SizeClass::medium:
        add(MusicCommand::previous, { w - 92, h - 36, 24, 24 });
        add(MusicCommand::playPause, geo.play);
        add(MusicCommand::next, { w - 36, h - 36, 24, 24 });
        break;
    case SizeClass::large:
        add(MusicCommand::previous, centred(12 + (w - 24) / 6, h - 28, 28));
        add(MusicCommand::playPause, geo.play);
        add(MusicCommand::next, centred(12 + 5 * (w - 24) / 6, h - 28, 28));
        break;
    }
    return controls;
}

QString MusicWidget::title() const
{
    return L(QStringLiteral("音乐"));
}

double MusicWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 64;
}

void MusicWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    const std::optional<Lines> shown = lines(center());
    if (placement == Placement::body)
        drawBody(surface, canvas, size, shown);
    else
        drawEar(surface, canvas, size, ctx, shown);
}

int MusicWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body)
        return 0;
    const std::optional<Lines> shown = lines(center());
    if (!shown || !shown->canControl)
        return 0;
    const std::vector<Control> controls = controlRects(size);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].rect.insetBy(-hoverSlop, -hoverSlop).contains(point))
            return int(i) + 1;
    }
    return 0;
}

bool MusicWidget::isAnimating(Placement, const WidgetContext&)
{
    MusicCenter& c = center();
    const std::optional<Lines> shown = lines(c);
    if (!shown)
        return false;
    const bool playing = shown->state == PlayState::playing;
    if (!c.controllable(shown->player)) {
        if (playing && shown->showsLyric)
            return true;
        return c.uptime() - m_fadeAt < fadeSeconds;
    }
    if (!playing)
        return false;
    if (shown->showsLyric || !reduceMotion())
        return true;
    if (!shown->info)
        return false;
    const std::optional<double> elapsed = shown->info->elapsed(c.uptime());
    return elapsed && std::isfinite(*elapsed);
}

std::vector<RectF> MusicWidget::animatedRects(Placement placement, SizeF size, const WidgetContext& ctx)
{
    const Geo geo(size);
    const double w = geo.w, h = geo.h;
    if (placement != Placement::body) {
        const double m = finiteOrZero(ctx.menuBar);
        return { { w - 20, m / 2 - 6, 14, 12 } };
    }
    MusicCenter& c = center();
    const std::optional<Lines> shown = lines(c);
    if (shown && !c.controllable(shown->player)) {
        if (c.artwork().contains(shown->player)) {
            const double g = h > 120 ? 78 : 56;
            return { { 0, h - g, w, g } };
        }
        return { { 0, h / 2 - 16, w, 32 } };
    }
    if (skin() != QLatin1String("classic"))
        return { { 0, 0, w, h } };
    std::vector<RectF> rects { { w - 26, geo.titleMid - 7.5, 15, 14 } };
    if (geo.sizeClass == SizeClass::large)
        rects.push_back({ 11, 115, w - 22, 20 });
    else
        rects.push_back({ 11, geo.bottomMid - 7, geo.bottomRoom + 2, 20 });
    if (shown && shown->showsLyric)
        rects.push_back({ geo.textX - 1, geo.subMid - 9, std::max(0.0, w - 10 - geo.textX), 18 });
    return rects;
}

std::int64_t MusicWidget::revision() const
{
    return m_sources.skinRevision ? m_sources.skinRevision() : WidgetSkinStore::revision();
}

double LyricGlow::fraction(const QString&, const std::optional<NowPlaying>& info, const MusicCenter& center)
{
    if (!info)
        return 1;
    const std::optional<MusicCenter::LyricTiming> timing = center.lyricTiming(*info);
    if (!timing)
        return 1;
    const double end = timing->next ? *timing->next : timing->start + 4;
    const double g = (timing->pos - timing->start) / std::max(end - timing->start, 0.5);
    if (!std::isfinite(g))
        return 1;
    return std::clamp(g, 0.0, 1.0);
}
