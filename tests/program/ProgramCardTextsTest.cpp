// The island's widget cards as the running program draws them, in every size the palette offers and
// in every interface language, with nothing to show and with full records (long names, resets days
// away, quotas): every text shows whole, inside its card, clear of the others.
//
// The cards are painted, so the check reads what they draw: the texts, their fonts and origins from a
// recording surface, and every cut the text helper makes while the check listens.
// TARNLIGHT_LAYOUT_SHOTS=1 leaves a picture of every card in the artefacts folder.

#include "foundation/AppLanguage.h"
#include "foundation/L10n.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "program/ProgramFixture.h"
#include "support/Tools.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

void writeCardFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The ink of a drawn text in widget points (y down), from the font's own glyph boxes.
RectF inkOf(const RecordingSurface::Call& call, double topY)
{
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    QFontMetricsF metrics(call.font, &device);
    QRectF tight = metrics.tightBoundingRect(call.text);
    // The origin is the line box's lower-left corner; the baseline lies a descent above it (y up).
    double baseline = topY - (call.bounds.y + fontExtents(call.font).descent);
    return { call.bounds.x + tight.left(), baseline + tight.top(), tight.width(), tight.height() };
}

// The advance box of a drawn text: its measured width, the font's ascent above and descent below the
// baseline, in widget points.
RectF lineOf(const RecordingSurface::Call& call, double topY)
{
    FontExtents e = fontExtents(call.font);
    double baseline = topY - (call.bounds.y + e.descent);
    return { call.bounds.x, baseline - e.ascent, measureText(call.text, call.font).width, e.ascent + e.descent };
}

bool overlaps(const RectF& a, const RectF& b, double by)
{
    return std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()) > by
        && std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()) > by;
}

// The records a filled card shows: three providers with a five-hour, a weekly and a multi-day window,
// names longer than a card is wide.
WidgetContext filledContext(const QDateTime& now)
{
    WidgetContext ctx;
    ctx.now = now;
    ctx.menuBar = 32;
    ctx.battery = BatteryStatus { 0.765, false };
    ctx.batteryTimes.toEmpty = 3 * 60 + 25;
    auto snapshot = [&](ProviderID provider, int percent, int minutes, qint64 secondsToReset) {
        QuotaSnapshot s;
        s.provider = provider;
        s.percent = percent;
        s.percentExact = percent + 0.5;
        s.planName = QStringLiteral("Max");
        s.windowMinutes = minutes;
        s.resetDate = now.addSecs(secondsToReset);
        s.asOf = now;
        s.source = QStringLiteral("test");
        return s;
    };
    QuotaSnapshot claude = snapshot(ProviderID::claude, 23, 300, 2 * 3600 + 41 * 60);
    claude.others.push_back({ 61.0, 10080, now.addSecs(4 * 86400 + 5 * 3600) });
    QuotaSnapshot codex = snapshot(ProviderID::codex, 81, 10080, 3 * 86400 + 7 * 3600);
    codex.others.push_back({ 12.0, 300, now.addSecs(3 * 3600 + 2 * 60) });
    QuotaSnapshot grok = snapshot(ProviderID::grok, 96, 1440, 20 * 3600);
    ctx.quota = claude;
    ctx.providerName = QStringLiteral("Claude");
    for (const QuotaSnapshot& s : { claude, codex, grok }) {
        QuotaReading line;
        line.provider = s.provider;
        line.snapshot = s;
        ctx.quotaLines.push_back(line);
    }
    return ctx;
}

// One card drawn at one size in one state, and what is wrong with it.
struct Drawn {
    RecordingSurface surface;
    std::vector<TextCuts::Cut> cuts;
};

Drawn drawCard(IslandWidget& widget, SizeF size, const WidgetContext& ctx)
{
    Drawn drawn;
    WidgetCanvas canvas;
    canvas.topY = size.height;
    TextCuts::listen(&drawn.cuts);
    widget.draw(drawn.surface, canvas, Placement::body, size, ctx);
    TextCuts::listen(nullptr);
    return drawn;
}

QStringList faultsOf(const Drawn& drawn, SizeF size)
{
    QStringList faults;
    for (const TextCuts::Cut& cut : drawn.cuts)
        faults << QStringLiteral("\"%1\" is cut to \"%2\"").arg(cut.text, cut.shown);
    const RectF card { 0, 0, size.width, size.height };
    std::vector<std::pair<QString, RectF>> inks;
    for (const RecordingSurface::Call& call : drawn.surface.callsOf(RecordingSurface::Kind::text)) {
        if (call.text.trimmed().isEmpty() || call.color.alphaF() <= 0.01)
            continue;
        RectF ink = inkOf(call, size.height);
        if (ink.minX() < -0.5 || ink.maxX() > card.maxX() + 0.5 || ink.minY() < -0.5 || ink.maxY() > card.maxY() + 0.5)
            faults << QStringLiteral("\"%1\" runs past the card's edge (%2, %3 to %4, %5)")
                          .arg(call.text)
                          .arg(ink.minX(), 0, 'f', 1)
                          .arg(ink.minY(), 0, 'f', 1)
                          .arg(ink.maxX(), 0, 'f', 1)
                          .arg(ink.maxY(), 0, 'f', 1);
        for (const auto& [other, otherInk] : inks) {
            if (overlaps(ink, otherInk, 0.5))
                faults << QStringLiteral("\"%1\" overlaps \"%2\"").arg(call.text, other);
        }
        inks.emplace_back(call.text, ink);
    }
    // Lines stacked in one column in one font stand at least the font's line spacing apart, so their
    // ascenders and descenders keep clear of each other.
    const auto texts = drawn.surface.callsOf(RecordingSurface::Kind::text);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const auto &a = texts[i], &b = texts[j];
            if (a.font != b.font || std::abs(a.bounds.x - b.bounds.x) > 0.5 || a.text.trimmed().isEmpty()
                || b.text.trimmed().isEmpty())
                continue;
            double pitch = std::abs(a.bounds.y - b.bounds.y);
            double spacing = QFontMetricsF(a.font).lineSpacing() * 72.0 / QFontMetricsF(a.font).fontDpi();
            if (pitch > 0.5 && pitch + 0.5 < std::floor(spacing))
                faults << QStringLiteral("\"%1\" and \"%2\" stand %3 pt apart, closer than their line spacing %4")
                              .arg(a.text, b.text)
                              .arg(pitch, 0, 'f', 1)
                              .arg(spacing, 0, 'f', 1);
        }
    }
    for (const RecordingSurface::Call& call : drawn.surface.drawings()) {
        if (call.kind == RecordingSurface::Kind::text || call.shadow)
            continue;
        RectF r { call.bounds.x, size.height - call.bounds.maxY(), call.bounds.width, call.bounds.height };
        if (r.minX() < -0.5 || r.maxX() > card.maxX() + 0.5 || r.minY() < -0.5 || r.maxY() > card.maxY() + 0.5)
            faults << QStringLiteral("a drawing runs past the card's edge (%1, %2 to %3, %4)")
                          .arg(r.minX(), 0, 'f', 1)
                          .arg(r.minY(), 0, 'f', 1)
                          .arg(r.maxX(), 0, 'f', 1)
                          .arg(r.maxY(), 0, 'f', 1);
    }
    faults.removeDuplicates();
    return faults;
}

void savePicture(IslandWidget& widget, SizeF size, const WidgetContext& ctx, const QString& name)
{
    const double scale = 2;
    QImage image(int(size.width * scale) + 8, int(size.height * scale) + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 40, 40));
    {
        QPainter painter(&image);
        painter.fillRect(QRectF(4, 4, size.width * scale, size.height * scale), Qt::black);
        painter.translate(4, 4);
        painter.scale(scale, scale);
        QPainterSurface surface(painter, size.height);
        WidgetCanvas canvas;
        canvas.topY = size.height;
        widget.draw(surface, canvas, Placement::body, size, ctx);
    }
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    image.save(dir.filePath(name + QStringLiteral(".png")));
}

class ProgramCardTexts : public testing::TestWithParam<const char*> { };

TEST_P(ProgramCardTexts, EveryCardShowsItsTextsWholeInEverySize)
{
    const QString language = QString::fromLatin1(GetParam());
    writeCardFile(
        ProgramFixture::configFolder() + "/defaults.json", "{\"language\":\"" + language.toStdString() + "\"}");
    ProgramFixture program;
    ASSERT_EQ(AppLanguages::rawValue(L10n::resolved()), language);

    const QDateTime now(QDate(2026, 3, 11), QTime(15, 18));
    WidgetContext empty;
    empty.now = now;
    empty.menuBar = 32;
    const WidgetContext filled = filledContext(now);
    const std::pair<const char*, const WidgetContext*> states[] = { { "empty", &empty }, { "filled", &filled } };
    const bool shots = qEnvironmentVariableIsSet("TARNLIGHT_LAYOUT_SHOTS");

    for (IslandWidget* widget : WidgetRegistry::all()) {
        if (widget->isWide())
            continue;
        for (WidgetSize size : widget->sizes()) {
            GridSpan span = widget->gridSpan(filled, size);
            const SizeF frame { 48.0 * span.cols - 8, 48.0 * span.rows - 8 };
            for (const auto& [state, ctx] : states) {
                const QString where
                    = QStringLiteral("%1 %2 %3 %4")
                          .arg(WidgetKinds::rawValue(widget->kind()), WidgetSizes::rawValue(size), language, state);
                QStringList faults = faultsOf(drawCard(*widget, frame, *ctx), frame);
                EXPECT_TRUE(faults.isEmpty())
                    << where.toStdString() << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
                if (shots || !faults.isEmpty())
                    savePicture(*widget, frame, *ctx, QStringLiteral("card-%1").arg(where).replace(' ', '-'));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramCardTexts, testing::Values("zh-Hans", "zh-Hant", "en", "ja", "ko", "de"),
    [](const auto& info) { return QString::fromLatin1(info.param).remove('-').toStdString(); });

} // namespace
