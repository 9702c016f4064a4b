// The band's music and focus modules, drawn in module points (origin at the module's top left, y down,
// 62 points tall) through the module's canvas.

#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "records/MonotonicClock.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicWidget.h"
#include "widgets/music/NowPlayingSource.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Seconds as a whole number: not a number or below zero counts as 0, and anything past a century is
// held there so the conversion stays defined.
std::int64_t wholeSeconds(double seconds, bool roundUp)
{
    constexpr double limit = 100.0 * 365 * 24 * 3600;
    if (!(seconds > 0))
        return 0;
    seconds = std::min(seconds, limit);
    return std::int64_t(roundUp ? std::ceil(seconds) : std::floor(seconds));
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return color;
}

// `color` moved `amount` of the way toward `target`; the colour itself when it is not usable.
QColor mixed(const QColor& color, const QColor& target, double amount)
{
    if (!color.isValid())
        return color;
    const QColor a = color.toRgb();
    const QColor b = target.toRgb();
    auto mix = [amount](double x, double y) { return float(x + (y - x) * amount); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), a.alphaF());
}

// A symbol fitted into a view rectangle and centred in it, at the canvas alpha.
void drawSymbol(Surface& surface, const QString& name, const RectF& rect, FontWeight weight, const QColor& color,
    double alpha)
{
    if (!(alpha > 0.02) || !(rect.width > 2))
        return;
    std::optional<QImage> image = SymbolCache::image(name, rect.height, weight, color);
    if (!image || image->isNull())
        return;
    const double dpr = image->devicePixelRatio();
    const SizeF size { image->width() / dpr, image->height() / dpr };
    if (!(size.width > 0) || !(size.height > 0))
        return;
    const double fit = std::min(rect.width / size.width, rect.height / size.height);
    const double w = size.width * fit;
    const double h = size.height * fit;
    surface.drawImage(*image, { rect.midX() - w / 2, rect.midY() - h / 2, w, h }, std::min(alpha, 1.0));
}

// The image scaled to cover the rectangle, centred on it (the clip cuts what stands out).
void drawCovering(Surface& surface, const QImage& image, const RectF& rect, double alpha)
{
    const double dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    const double iw = image.width() / dpr;
    const double ih = image.height() / dpr;
    if (!(iw > 0) || !(ih > 0))
        return;
    const double ratio = std::max(rect.width / iw, rect.height / ih);
    const double w = iw * ratio;
    const double h = ih * ratio;
    surface.drawImage(image, { rect.midX() - w / 2, rect.midY() - h / 2, w, h }, std::min(alpha, 1.0));
}

const QColor& badgeRed()
{
    static const QColor red = QColor::fromRgbF(1.0f, 0.23f, 0.27f, 1.0f);
    return red;
}

const QColor& focusAccent()
{
    static const QColor accent = QColor::fromRgbF(1.0f, 0.38f, 0.33f, 1.0f);
    return accent;
}

// Width of a one-line text at its base size, rounded up.
double textWidth(const QString& text, const QFont& font)
{
    return text.isEmpty() ? 0 : std::ceil(measureText(text, font).width);
}

} // namespace

// ---- Neighbours ----

double IslandBandSources::musicUptime()
{
    return monotonicNow();
}

std::optional<BandMusicLines> ProgramBandSources::musicLines()
{
    std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
    if (!lines)
        return std::nullopt;
    return BandMusicLines { lines->player, lines->title, lines->sub, lines->state, lines->showsLyric, lines->info };
}

std::optional<QImage> ProgramBandSources::musicArtwork(MusicPlayerID player)
{
    const auto& artwork = MusicCenter::shared().artwork();
    auto it = artwork.find(player);
    if (it == artwork.end() || it->second.image.isNull())
        return std::nullopt;
    return it->second.image;
}

BandFocusReading ProgramBandSources::focusReading()
{
    Pomodoro& pomodoro = Pomodoro::shared();
    return { pomodoro.remaining(), pomodoro.progress(), pomodoro.focusing(),
        pomodoro.file().phase == PomodoroPhase::idle, pomodoro.file().endAt.has_value() };
}

// ---- Texts ----

QString IslandBand::bandClock(double seconds)
{
    const std::int64_t whole = wholeSeconds(seconds, false);
    return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

QString IslandBand::focusMinutes(double seconds)
{
    const std::int64_t minutes = wholeSeconds(std::isfinite(seconds) ? seconds / 60 : 0, true);
    return QString::number(minutes) + QLatin1Char('\'');
}

// ---- The music module ----

void IslandBand::drawBandMusic(IslandController&, Surface& surface, const WidgetCanvas& canvas, double width)
{
    const RectF square { 0, 4, 46, 46 };
    const double textX = 54;
    const double textW = std::max(width - textX, 0.0);

    std::optional<BandMusicLines> lines = m_sources->musicLines();
    if (!lines) {
        canvas.fill(surface, square, DS::well(), 8);
        drawSymbol(surface, QStringLiteral("music.note"), canvas.rect({ 14, 18, 18, 18 }), FontWeight::semibold,
            DS::ink3(), canvas.alpha);
        canvas.text(surface, L(QStringLiteral("没在放歌")), systemFont(12, FontWeight::semibold), DS::ink2(), textX, 16,
            textW, 1);
        canvas.text(surface, L(QStringLiteral("放首歌试试")), systemFont(10.5, FontWeight::regular), DS::ink3(), textX,
            32, textW, 1);
        return;
    }

    // The artwork square, or the brand gradient with the player's icon.
    const RectF art = canvas.rect(square);
    surface.save();
    surface.clip(roundedRectPath(art, 8));
    std::optional<QImage> artwork = m_sources->musicArtwork(lines->player);
    if (artwork && !artwork->isNull()) {
        drawCovering(surface, *artwork, art, canvas.alpha);
    } else {
        const QColor brand = MusicPlayerIDs::brand(lines->player);
        QColor top = mixed(brand, Qt::white, 0.2);
        QColor bottom = mixed(brand, Qt::black, 0.55);
        surface.fillPath(roundedRectPath(art, 0),
            LinearGradient { { art.midX(), art.maxY() }, { art.midX(), art.minY() },
                { { 0, withAlpha(top.isValid() ? top : brand, canvas.alpha) },
                    { 1, withAlpha(bottom.isValid() ? bottom : brand, canvas.alpha) } } });
        NowPlayingSource* music = m_sources->music();
        const QImage icon = music ? music->icon(lines->player) : QImage();
        if (!icon.isNull()) {
            const RectF inset { art.minX() + 0.2 * art.width, art.minY() + 0.2 * art.height, 0.6 * art.width,
                0.6 * art.height };
            surface.drawImage(icon, inset, std::min(canvas.alpha, 1.0));
        }
    }
    surface.restore();

    // The play-state badge: a pause sign only while the music plays.
    canvas.fill(surface, { 2, 36, 14, 14 }, badgeRed(), 7);
    drawSymbol(surface,
        lines->state == PlayState::playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        canvas.rect({ 5.5, 39.5, 7, 7 }), FontWeight::bold, Qt::white, canvas.alpha);

    const QString artist = lines->info ? lines->info->artist : QString();
    QString second;
    QString third;
    if (lines->showsLyric) {
        second = artist;
        third = lines->sub;
    } else {
        second = artist.isEmpty() ? lines->sub : artist;
    }
    canvas.text(surface, lines->title, systemFont(12, FontWeight::semibold), DS::ink1(), textX, 8, textW, 1);
    canvas.text(surface, second, systemFont(10.5, FontWeight::regular), DS::ink2(), textX, 22, textW, 1);
    canvas.text(surface, third, systemFont(10, FontWeight::regular), DS::ink3(), textX, 35, textW, 1);

    // The time row: elapsed, the track with its progress, the duration.
    double elapsed = 0;
    double duration = 0;
    if (lines->info) {
        elapsed = lines->info->playhead(m_sources->musicUptime()).value_or(0);
        duration = lines->info->duration;
    }
    if (!std::isfinite(elapsed) || elapsed < 0)
        elapsed = 0;
    const bool known = std::isfinite(duration) && duration > 0;
    const double fraction = known ? std::min(elapsed / duration, 1.0) : 0;
    // Noto Sans's digits share one advance, so the system font keeps the times from jittering.
    const QFont timeFont = systemFont(9, FontWeight::medium);
    const QString left = bandClock(elapsed);
    const QString right = known ? bandClock(duration) : QStringLiteral("—:—");
    const double leftW = textWidth(left, timeFont);
    const double rightW = textWidth(right, timeFont);
    canvas.text(surface, left, timeFont, DS::ink3(), textX, 50, std::nullopt, 1);
    canvas.text(surface, right, timeFont, DS::ink3(), width - rightW, 50, std::nullopt, 1);
    const double trackX = textX + leftW + 6;
    const double trackW = std::max(8.0, textW - leftW - rightW - 12);
    canvas.fill(surface, { trackX, 48.5, trackW, 3 }, QColor::fromRgbF(1, 1, 1, 0.18f), 1.5);
    if (fraction > 0)
        canvas.fill(surface, { trackX, 48.5, std::max(3.0, trackW * fraction), 3 }, Qt::white, 1.5);
}

// ---- The focus module ----

void IslandBand::drawBandFocus(IslandController&, Surface& surface, const WidgetCanvas& canvas, double width)
{
    const BandFocusReading focus = m_sources->focusReading();
    const double mid = width / 2;

    if (canvas.alpha > 0.01) {
        const double unit = std::min(canvas.scaleX, canvas.scaleY);
        const PointF centre { canvas.originX + canvas.scaleX * mid, canvas.topY - canvas.scaleY * 20 };
        const double radius = 17 * unit;
        const double line = 4.5 * unit;
        surface.strokePath(arcPath(centre, radius, 0, 2 * std::numbers::pi, ArcDirection::counterClockwise),
            { withAlpha(DS::track(), canvas.alpha), line, LineCap::butt });
        const double p = std::isfinite(focus.progress) ? focus.progress : 0;
        if (p > 0.001) {
            // From the top of the ring, clockwise.
            const double start = std::numbers::pi / 2;
            const QPainterPath arc = p >= 1
                ? arcPath(centre, radius, start, start - 2 * std::numbers::pi, ArcDirection::clockwise)
                : arcPath(centre, radius, start, start - 2 * std::numbers::pi * p, ArcDirection::clockwise);
            surface.strokePath(arc, { withAlpha(focusAccent(), canvas.alpha), line, LineCap::round });
        }
    }

    const bool blockRuns = !focus.idle && focus.hasEnd;
    const QString minutes = focusMinutes(focus.remaining);
    const QFont minutesFont = systemFont(11.5, FontWeight::semibold);
    canvas.text(surface, minutes, minutesFont, blockRuns ? DS::ink1() : DS::ink2(),
        mid - textWidth(minutes, minutesFont) / 2, 20, std::nullopt, 1);

    QString label;
    QColor color = DS::ink3();
    if (focus.focusing) {
        label = L(QStringLiteral("专注中"));
        color = focusAccent();
    } else if (blockRuns) {
        label = L(QStringLiteral("休息中"));
    } else if (focus.idle) {
        label = L(QStringLiteral("点一下开始"));
    } else {
        label = L(QStringLiteral("已暂停"));
    }
    // The module is narrow: a long label steps down in size rather than run past its edges.
    const QFont labelFont = shrunkToFit(label, width, 10, IslandBand::bandSmallestText, FontWeight::medium);
    canvas.text(surface, label, labelFont, color, mid - textWidth(label, labelFont) / 2, 57, std::nullopt, 1);
}
