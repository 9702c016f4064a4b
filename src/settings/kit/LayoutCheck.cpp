#include "settings/kit/LayoutCheck.h"

#include "settings/kit/KitLabel.h"
#include "settings/kit/TextMeasure.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

namespace {

// Layouts place in whole pixels and round each share; one pixel either way is no fault.
constexpr int slack = 1;

QString nameOf(const QWidget* w)
{
    QString name = w->objectName();
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

QString pathOf(const QWidget* w, const QWidget* root)
{
    QStringList parts;
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        parts.prepend(nameOf(p));
    return parts.join(QLatin1Char('/'));
}

QString describe(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
        return QStringLiteral(" \"%1\"").arg(label->text().left(40));
    return {};
}

bool marked(const QWidget* w, const char* property)
{
    return w->property(property).toBool();
}

bool shown(const QWidget* w)
{
    return !w->isWindow() && w->isVisible() && w->width() > 0 && w->height() > 0;
}

// What the widget needs: the minimum the layouts honour (an explicit minimum over the hint, nothing
// where the policy ignores the hint), and for a height that follows the width, that height.
QSize needed(const QWidget* w)
{
    const QSizePolicy policy = w->sizePolicy();
    const QSize hint = w->minimumSizeHint();
    const QSize explicitMin = w->minimumSize();
    int width = explicitMin.width() > 0                     ? explicitMin.width()
        : policy.horizontalPolicy() == QSizePolicy::Ignored ? 0
                                                            : std::max(hint.width(), 0);
    int height = explicitMin.height() > 0                 ? explicitMin.height()
        : policy.verticalPolicy() == QSizePolicy::Ignored ? 0
                                                          : std::max(hint.height(), 0);
    // A height that follows the width needs what its width asks for; its minimum hint is measured at
    // its narrowest and says nothing about the width it has.
    if (w->hasHeightForWidth() && policy.verticalPolicy() != QSizePolicy::Ignored)
        height = std::max(explicitMin.height(), w->heightForWidth(w->width()));
    return { std::min(width, w->maximumWidth()), std::min(height, w->maximumHeight()) };
}

bool cut(const QWidget* w)
{
    if (auto* kit = dynamic_cast<const KitLabel*>(w))
        return kit->isCut();
    auto* label = qobject_cast<const QLabel*>(w);
    if (!label || label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return false;
    const double advance = TextMeasure::advance(label->font(), label->text());
    return advance > label->contentsRect().width() + 0.5;
}

bool plainText(const QLabel* label)
{
    return !label->text().isEmpty() && label->textFormat() != Qt::RichText
        && !(label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The pieces a line may not break inside: the text between two places where the line breaker may
// break it (a word with its trailing space, or one ideograph).
QStringList unbreakable(const QString& text)
{
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype at = finder.position();
        if (at > from) {
            QString piece = text.mid(from, at - from).trimmed();
            if (!piece.isEmpty())
                pieces << piece;
        }
        from = at;
    }
    return pieces;
}

// How many lines a text takes when wrapped at a width.
int linesAt(const QFont& font, const QString& text, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// One text as the user sees it: where its glyphs lie in the root's coordinates, and whose it is.
struct SeenText {
    QRectF ink;
    QString owner;
    QString text;
};

// Where a text's glyphs lie in its box, aligned as it is drawn.
QRectF inkOf(const QFont& font, const QRectF& box, int flags, const QString& text)
{
    return QFontMetricsF(font).boundingRect(box, flags, text).intersected(box);
}

QString quoted(const QString& text)
{
    return QStringLiteral(" \"%1\"").arg(text.left(40));
}

// A wrapped text breaks only between words, and holds more than one word on a line.
void checkWrapped(const QFont& font, const QString& shown, double width, const QString& who, QStringList& out)
{
    if (width <= 0)
        return;
    const QString text = QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QStringList pieces = unbreakable(text);
    QString longest;
    for (const QString& piece : pieces) {
        if (TextMeasure::advance(font, piece) > TextMeasure::advance(font, longest))
            longest = piece;
    }
    if (TextMeasure::advance(font, longest) > width + 0.5) {
        out << QStringLiteral("%1: breaks inside \"%2\" at %3 wide").arg(who, longest).arg(width);
    } else if (pieces.size() >= 3 && 3 * linesAt(font, text, width) > 2 * pieces.size()) {
        // Fewer than one and a half words a line on average: a column, not a text.
        out << QStringLiteral("%1: stands one word per line at %2 wide").arg(who).arg(width);
    }
}

// A label's text rules: enough height for one line of its font, and a wrapped text that breaks only
// between words and holds more than one word on a line.
void checkLabel(const QLabel* label, const QString& path, QStringList& out)
{
    const QRect box = label->contentsRect();
    QFont font = label->font();
    if (auto* kit = dynamic_cast<const KitLabel*>(label); kit && kit->drawnScale() < 1)
        font.setPointSizeF(font.pointSizeF() * kit->drawnScale());
    const double line = QFontMetricsF(font).lineSpacing();
    if (box.height() + slack < std::floor(line)) {
        out << QStringLiteral("%1%2: its line box %3 high is below its font's line spacing %4")
                   .arg(path, describe(label))
                   .arg(box.height())
                   .arg(line, 0, 'f', 1);
    }
    if (label->wordWrap())
        checkWrapped(font, label->text(), box.width(), path + describe(label), out);
}

// The texts a widget shows, for the overlap test across the whole tree, after checking those it draws
// itself against its own edges.
void collectTexts(const QWidget* w, const QWidget* root, const QString& path, std::vector<SeenText>& seen,
    QStringList& out)
{
    const QPointF origin = w->mapTo(root, QPoint(0, 0));
    if (auto* label = qobject_cast<const QLabel*>(w); label && plainText(label)) {
        int flags = int(label->alignment());
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        const QRectF ink = inkOf(label->font(), label->contentsRect(), flags, label->text());
        seen.push_back({ ink.translated(origin), path, label->text() });
        return;
    }
    auto* drawn = dynamic_cast<const LayoutCheck::Drawn*>(w);
    if (!drawn)
        return;
    const QRectF edge = QRectF(w->rect()).adjusted(-slack, -slack, slack, slack);
    for (const LayoutCheck::DrawnText& t : drawn->drawnTexts()) {
        if (t.text.isEmpty())
            continue;
        if (!edge.contains(t.box)) {
            out << QStringLiteral("%1%2: is drawn past its edge (%3,%4 %5x%6 in %7x%8)")
                       .arg(path, quoted(t.text))
                       .arg(t.box.x())
                       .arg(t.box.y())
                       .arg(t.box.width())
                       .arg(t.box.height())
                       .arg(w->width())
                       .arg(w->height());
        }
        const QRectF box = t.box.intersected(QRectF(w->rect()));
        const double advance = TextMeasure::advance(t.font, t.text);
        if (t.wraps)
            checkWrapped(t.font, t.text, box.width(), path + quoted(t.text), out);
        else if (!t.mayElide && advance > box.width() + 0.5)
            out << QStringLiteral("%1%2: text is cut at %3 wide").arg(path, quoted(t.text)).arg(box.width());
        const double line = QFontMetricsF(t.font).lineSpacing();
        if (box.height() + slack < std::floor(line)) {
            out << QStringLiteral("%1%2: its line box %3 high is below its font's line spacing %4")
                       .arg(path, quoted(t.text))
                       .arg(box.height())
                       .arg(line, 0, 'f', 1);
        }
        const int flags = Qt::AlignCenter | (t.wraps ? Qt::TextWordWrap : 0);
        const QRectF ink = inkOf(t.font, box, flags, t.mayElide ? QString() : t.text);
        seen.push_back({ (t.mayElide ? box : ink).translated(origin), path, t.text });
    }
}

void overlappingTexts(const std::vector<SeenText>& seen, QStringList& out)
{
    for (size_t i = 0; i < seen.size(); ++i) {
        for (size_t j = i + 1; j < seen.size(); ++j) {
            const QRectF both = seen[i].ink.intersected(seen[j].ink);
            if (both.width() > slack && both.height() > slack) {
                out << QStringLiteral("%1%2 is drawn over %3%4 by %5x%6")
                           .arg(seen[i].owner, quoted(seen[i].text), seen[j].owner, quoted(seen[j].text))
                           .arg(both.width(), 0, 'f', 0)
                           .arg(both.height(), 0, 'f', 0);
            }
        }
    }
}

void walk(const QWidget* w, const QWidget* root, QStringList& out, std::vector<SeenText>& seen)
{
    const QString path = pathOf(w, root);
    const QSize need = needed(w);
    if (w->width() + slack < need.width() || w->height() + slack < need.height()) {
        out << QStringLiteral("%1%2: %3x%4 is below its minimum %5x%6")
                   .arg(path, describe(w))
                   .arg(w->width())
                   .arg(w->height())
                   .arg(need.width())
                   .arg(need.height());
    }
    if (cut(w) && !marked(w, LayoutCheck::mayElide))
        out << QStringLiteral("%1%2: text is cut at %3 wide").arg(path, describe(w)).arg(w->width());
    if (auto* label = qobject_cast<const QLabel*>(w); label && plainText(label))
        checkLabel(label, path, out);
    if (!marked(w, LayoutCheck::overlay))
        collectTexts(w, root, path, seen, out);

    // A spin box sizes itself for its longest value and places its frameless editor inside its own
    // frame; the editor's own minimum is made for a free-standing field (the font's widest glyph, a
    // field's margins), not for the value it shows, so the box's parts are its business.
    if (qobject_cast<const QAbstractSpinBox*>(w))
        return;
    // A scroll area's own parts (bars, corner, viewport) are its business; its content is walked.
    const QWidget* host = w;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(w)) {
        host = area->viewport();
        if (!host || !shown(host))
            return;
    }
    std::vector<const QWidget*> children;
    for (const QObject* o : host->children()) {
        if (auto* c = qobject_cast<const QWidget*>(o); c && shown(c))
            children.push_back(c);
    }
    const bool scrolled = host != w;
    const QRect inside = host->rect().adjusted(-slack, -slack, slack, slack);
    for (size_t i = 0; i < children.size(); ++i) {
        const QWidget* a = children[i];
        if (marked(a, LayoutCheck::overlay))
            continue;
        if (!scrolled && !inside.contains(a->geometry())) {
            out << QStringLiteral("%1%2: reaches outside its parent (%3,%4 %5x%6 in %7x%8)")
                       .arg(pathOf(a, root), describe(a))
                       .arg(a->x())
                       .arg(a->y())
                       .arg(a->width())
                       .arg(a->height())
                       .arg(host->width())
                       .arg(host->height());
        }
        for (size_t j = i + 1; j < children.size(); ++j) {
            const QWidget* b = children[j];
            if (marked(b, LayoutCheck::overlay))
                continue;
            // Contents margins are room a widget leaves around itself (a shadow, a bleed): only the
            // contents must not meet.
            const QRect both = a->geometry()
                                   .marginsRemoved(a->contentsMargins())
                                   .intersected(b->geometry().marginsRemoved(b->contentsMargins()));
            if (both.width() > slack && both.height() > slack) {
                out << QStringLiteral("%1%2 overlaps %3%4 by %5x%6")
                           .arg(pathOf(a, root), describe(a), nameOf(b), describe(b))
                           .arg(both.width())
                           .arg(both.height());
            }
        }
    }
    for (const QWidget* c : children) {
        // What lies over its siblings on purpose keeps its texts out of the tree's overlap test too.
        std::vector<SeenText> own;
        walk(c, root, out, marked(c, LayoutCheck::overlay) ? own : seen);
    }
}

}

namespace LayoutCheck {

QStringList faults(const QWidget* root)
{
    QStringList out;
    if (root && root->isVisible()) {
        std::vector<SeenText> seen;
        walk(root, root, out, seen);
        overlappingTexts(seen, out);
    }
    return out;
}

}
