#include "widgets/notes/NotesWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/TextWrap.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"
#include "widgets/notes/NotesStore.h"

#include <cmath>
#include <limits>

namespace {

// Hit tests allow 2 points beyond a button, its highlight 3.
constexpr double hitGrow = 2;
constexpr double hoverGrow = 3;
constexpr double textSize = 12.5;

const QColor& accent()
{
    static const QColor c = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
    return c;
}

QFont textFont()
{
    return systemFont(textSize, FontWeight::regular);
}
QFont capFont()
{
    return systemFont(11, FontWeight::medium);
}
QFont earFont()
{
    return systemFont(12, FontWeight::regular);
}

// The base font scaled by the emphasis, never below 4 pt.
QFont emphasised(const QFont& base, double emphasis)
{
    const double size = base.pointSizeF() * emphasis;
    return scaledFont(base, std::isfinite(size) ? std::max(size, 4.0) : base.pointSizeF());
}

bool isBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool large(SizeF size)
{
    return size.height > 136;
}
bool small(SizeF size)
{
    return !large(size) && !(size.width > 136);
}

// Lines of `text` wrapped to a view rectangle, each a line box of the font's height with 1 point
// between lines, drawn from the top; the last that fits ends in "…" when text is left over.
void drawWrapped(Surface& surface, const QString& text, const QFont& font, const QColor& color, const RectF& area)
{
    const double lineHeight = measureText(QStringLiteral("0"), font).height;
    if (!(lineHeight > 0))
        return;
    const int maxLines = static_cast<int>(std::floor((area.height + 1) / (lineHeight + 1)));
    if (maxLines <= 0)
        return;
    const std::vector<QString> lines = wrapLines(text, font, area.width, maxLines);
    double top = area.maxY();
    for (const QString& line : lines) {
        surface.drawText(line, font, color, { area.minX(), top - lineHeight });
        top -= lineHeight + 1;
    }
}

struct SkinLook {
    QColor top;
    QColor bottom;
    QColor ink;
    QColor ink2;
};

}

NotesWidget::Sources NotesWidget::Sources::standard()
{
    Sources sources;
    sources.store = []() -> NotesStore& { return NotesStore::shared(); };
    // Through the skin store, so a thumbnail's forced skin shows and a stale id reads as classic.
    sources.skin = [] { return WidgetSkinStore::current(WidgetKind::notes); };
    sources.skinRevision = [] { return WidgetKinds::skinRevision(); };
    return sources;
}

NotesWidget::NotesWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
}

bool NotesWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::notes, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<NotesWidget>(fields);
        });
}

RectF NotesWidget::textArea(SizeF size)
{
    return { 12, 32, size.width - 24, size.height - 42 };
}

std::vector<NotesWidget::HeaderButton> NotesWidget::headerButtons(SizeF size) const
{
    const double r = size.width - 8;
    std::vector<HeaderButton> buttons { { Region::plus, { r - 20, 8, 20, 20 }, QStringLiteral("plus") } };
    if (store().file().notes.size() <= 1 || small(size))
        return buttons;
    buttons.push_back({ Region::next, { r - 42, 8, 20, 20 }, QStringLiteral("chevron.right") });
    buttons.push_back({ Region::previous, { r - 64, 8, 20, 20 }, QStringLiteral("chevron.left") });
    return buttons;
}

double NotesWidget::buttonsLeft(SizeF size) const
{
    return headerButtons(size).back().rect.minX();
}

QString NotesWidget::firstLineOf(const QString& text)
{
    // Only as far as the first line that holds anything: notes can be long, ears ask every frame.
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && !isBreak(text[end]))
            ++end;
        if (end > start) {
            qsizetype a = start;
            qsizetype b = end;
            while (a < b && (text[a] == u' ' || text[a] == u'\t'))
                ++a;
            while (b > a && (text[b - 1] == u' ' || text[b - 1] == u'\t'))
                --b;
            return text.mid(a, b - a);
        }
        start = end + 1;
    }
    return {};
}

QString NotesWidget::firstLine() const
{
    return firstLineOf(store().currentNote().text);
}

QString NotesWidget::caption(SizeF size) const
{
    QString text = small(size) ? QString() : L(QStringLiteral("临时笔记"));
    const NotesFile& file = store().file();
    if (file.notes.size() > 1) {
        if (!text.isEmpty())
            text += QStringLiteral("  ");
        text += QStringLiteral("%1/%2").arg(file.current + 1).arg(file.notes.size());
    }
    return text;
}

bool NotesWidget::editing() const
{
    return WidgetHost::editingKind() == WidgetKind::notes;
}

QString NotesWidget::title() const
{
    return L(QStringLiteral("临时笔记"));
}

double NotesWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 84;
}

std::int64_t NotesWidget::revision() const
{
    return store().revision() + (editing() ? 1'000'000 : 0) + m_sources.skinRevision();
}

std::vector<QString> NotesWidget::changeNotices() const
{
    return { NotesStore::didChange };
}

int NotesWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body)
        return Region::none;
    for (const HeaderButton& button : headerButtons(size)) {
        if (button.rect.insetBy(-hitGrow, -hitGrow).contains(point))
            return button.id;
    }
    return textArea(size).contains(point) ? Region::text : Region::none;
}

bool NotesWidget::click(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body) {
        WidgetHost::openSettings(SettingsPane::notes);
        return true;
    }
    NotesStore& notes = store();
    for (const HeaderButton& button : headerButtons(size)) {
        if (!button.rect.insetBy(-hitGrow, -hitGrow).contains(point))
            continue;
        const int count = static_cast<int>(notes.file().notes.size());
        switch (button.id) {
        case Region::plus:
            notes.add();
            edit(size);
            break;
        case Region::next:
            notes.setCurrent((notes.file().current + 1) % count);
            notes.changed(0);
            break;
        case Region::previous:
            notes.setCurrent((notes.file().current - 1 + count) % count);
            notes.changed(0);
            break;
        }
        return true;
    }
    edit(size);
    return true;
}

void NotesWidget::edit(SizeF size)
{
    const QuickNote note = store().currentNote();
    // The edits go to the note that was current when editing began, found again by its id: paging or
    // deleting notes meanwhile never writes into another one.
    const auto source = m_sources.store;
    const QString id = note.id;
    WidgetEditorRequest request;
    request.kind = WidgetKind::notes;
    request.local = textArea(size);
    request.text = note.text;
    request.placeholder = L(QStringLiteral("写点什么…（Esc 或点别处结束，自动保存）"));
    request.multiline = true;
    request.fontSize = textSize;
    request.onChange = [source, id](const QString& text) { source().setText(text, id, NotesStore::SaveNow::no); };
    request.onEnd = [source, id](const QString& text, bool) {
        NotesStore& notes = source();
        notes.setText(text, id, NotesStore::SaveNow::yes);
        notes.prune();
    };
    WidgetHost::beginText(request);
}

void NotesWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement != Placement::body) {
        drawEar(surface, canvas, size, ctx);
        return;
    }
    if (!drawSkin(surface, canvas, size))
        drawClassic(surface, canvas, size);
}

void NotesWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const double m = ctx.menuBar;
    drawSymbol(surface, QStringLiteral("note.text"), canvas.rect({ 8, m / 2 - 7, 14, 14 }), accent(), canvas.alpha,
        FontWeight::medium);
    const QString line = firstLine();
    canvas.text(surface, line.isEmpty() ? L(QStringLiteral("笔记")) : line, earFont(),
        line.isEmpty() ? Ink::title() : Ink::percent(), 26, m / 2, std::max(0.0, size.width - 34), 1);
}

void NotesWidget::drawHeaderButtons(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    if (!(canvas.alpha > DrawCutoff::image))
        return;
    for (const HeaderButton& button : headerButtons(size)) {
        const bool hovered = canvas.pointer && button.rect.insetBy(-hoverGrow, -hoverGrow).contains(*canvas.pointer);
        const double v = hovered ? canvas.hoverAmount : 0;
        const RectF mapped = canvas.rect(button.rect);
        if (0.12 * v > 0.005 && !mapped.isEmpty())
            surface.fillPath(ellipsePath(mapped), whiteAt(0.12 * v * canvas.alpha));
        // Glyph sizes are view points: the buttons' marks do not grow with the island.
        const double side = button.id == Region::plus ? 10 : 9;
        drawSymbol(surface, button.symbol, { mapped.midX() - side / 2, mapped.midY() - side / 2, side, side },
            Ink::percent(), (0.8 + 0.2 * v) * canvas.alpha, FontWeight::semibold);
    }
}

void NotesWidget::drawNoteText(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& ink) const
{
    const QString& text = store().currentNote().text;
    const RectF area = canvas.rect(textArea(size));
    if (text.isEmpty() || !(canvas.alpha > DrawCutoff::image) || !(area.width > 4) || !(area.height > 4))
        return;
    drawWrapped(surface, text, emphasised(textFont(), canvas.emphasis), replacedAlpha(ink, canvas.alpha), area);
}

void NotesWidget::drawPlaceholder(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& ink) const
{
    const RectF textRect = textArea(size);
    if (!(canvas.alpha > DrawCutoff::fill) || !(textRect.width > 4))
        return;
    const QFont font = emphasised(textFont(), canvas.emphasis);
    const double line = lineBox(textFont()) * canvas.emphasis;
    const double height = std::min(textRect.height, 3 * line / std::max(canvas.scaleY, 0.01) + 1);
    if (!(height > 0))
        return;
    const QString hint = L(QStringLiteral("点一下写点什么…"));
    const RectF area = canvas.rect({ textRect.x, textRect.y, textRect.width, height });
    // The hint is the widget's own text: a step or two smaller rather than cut when the card is narrow.
    QFont fitting = font;
    for (double smaller = 0.5; smaller <= 3; smaller += 0.5) {
        const double lineHeight = measureText(QStringLiteral("0"), fitting).height;
        const int room = static_cast<int>(std::floor((area.height + 1) / (lineHeight + 1)));
        const WrapTrial trial = tryWrap(hint, fitting, area.width);
        if (static_cast<int>(trial.lines.size()) <= room && !trial.splitsWord)
            break;
        fitting = scaledFont(font, std::max(8.0, font.pointSizeF() - smaller));
    }
    drawWrapped(surface, hint, fitting, scaledAlpha(ink, canvas.alpha), area);
}

void NotesWidget::drawClassic(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    drawSymbol(surface, QStringLiteral("note.text"), canvas.rect({ 12, 13, 12, 12 }), accent(), canvas.alpha,
        FontWeight::semibold);
    canvas.text(surface, caption(size), capFont(), Ink::title(), 28, 19, std::max(0.0, buttonsLeft(size) - 32), 1);
    drawHeaderButtons(surface, canvas, size);

    const RectF area = textArea(size);
    const double t = canvas.pointer && area.contains(*canvas.pointer) ? canvas.hoverAmount : 0;
    const bool isEditing = editing();
    const double tileAlpha = isEditing ? 0.08 : (t > 0.01 ? 0.05 * t : 0);
    if (tileAlpha > 0) {
        const RectF tile { area.x - 5, area.y - 3, area.width + 10, area.height + 6 };
        drawTile(surface, canvas.rect(tile), 8, whiteAt(tileAlpha), canvas.alpha);
    }
    // The island's editor shows the text while it is open.
    if (isEditing)
        return;
    if (store().currentNote().text.isEmpty())
        drawPlaceholder(surface, canvas, size, DS::ink3());
    else
        drawNoteText(surface, canvas, size, Ink::typed());
}

bool NotesWidget::drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const QString skin = m_sources.skin();
    if (skin == QLatin1String("classic") || editing())
        return false;
    const double w = size.width;
    const double h = size.height;
    SkinLook look;
    if (skin == QLatin1String("sticky")) {
        const QColor ink = QColor::fromRgbF(0.25f, 0.2f, 0.05f);
        look = { QColor::fromRgbF(1.0f, 0.88f, 0.4f), QColor::fromRgbF(0.98f, 0.8f, 0.3f), ink,
            replacedAlpha(ink, 0.55) };
    } else if (skin == QLatin1String("ruled")) {
        look = { SkinPaint::paper(), SkinPaint::paper(), SkinPaint::paperInk(), SkinPaint::paperInk2() };
    } else if (skin == QLatin1String("chalk")) {
        look = { QColor::fromRgbF(0.16f, 0.28f, 0.22f), QColor::fromRgbF(0.12f, 0.22f, 0.17f), whiteAt(0.95),
            whiteAt(0.9 * 0.55) };
    } else {
        return false;
    }

    const RectF card = canvas.rect({ 0, 0, w, h });
    if (!card.isEmpty() && canvas.alpha > DrawCutoff::fill) {
        surface.save();
        surface.clip(roundedRectPath(card, std::max(0.0, std::min(h / 2, 18.0)) * canvas.scaleX));
        QPainterPath whole;
        whole.addRect(card.x, card.y, card.width, card.height);
        surface.fillPath(whole,
            LinearGradient { { card.minX(), card.maxY() }, { card.minX(), card.minY() },
                { { 0, scaledAlpha(look.top, canvas.alpha) }, { 1, scaledAlpha(look.bottom, canvas.alpha) } } });
        surface.restore();
    }

    if (skin == QLatin1String("sticky")) {
        canvas.fill(surface, { w / 2 - 18, 0, 36, 7 }, whiteAt(0.55), 1);
    } else if (skin == QLatin1String("ruled")) {
        const QColor rule = QColor::fromRgbF(0.55f, 0.7f, 0.9f, 0.6f);
        for (double y = 47; y < h - 4; y += 15)
            canvas.fill(surface, { 0, y, w, 0.5 }, rule, 0);
        canvas.fill(surface, { 8, 0, 0.8, h }, QColor::fromRgbF(0.95f, 0.4f, 0.4f, 0.7f), 0);
    } else {
        canvas.fill(surface, { 0, h - 4, w, 4 }, QColor::fromRgbF(0.55f, 0.38f, 0.22f), 0);
    }

    canvas.text(surface, caption(size), capFont(), replacedAlpha(look.ink2, std::min(1.0, canvas.alpha)), 12, 19,
        std::max(0.0, buttonsLeft(size) - 16), 1);
    drawHeaderButtons(surface, canvas, size);
    // "Noteworthy" and "Chalkboard SE" are not installed here: the system font stands in, as it does
    // wherever they are missing.
    if (store().currentNote().text.isEmpty())
        drawPlaceholder(surface, canvas, size, look.ink2);
    else
        drawNoteText(surface, canvas, size, look.ink);
    return true;
}
