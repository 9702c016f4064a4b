#include "settings/kit/LayoutCheck.h"

#include "settings/kit/KitLabel.h"
#include "settings/kit/TextMeasure.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QWidget>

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

void walk(const QWidget* w, const QWidget* root, QStringList& out)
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
    for (const QWidget* c : children)
        walk(c, root, out);
}

}

namespace LayoutCheck {

QStringList faults(const QWidget* root)
{
    QStringList out;
    if (root && root->isVisible())
        walk(root, root, out);
    return out;
}

}
