/*
 * Draws one row of the widget list and turns clicks and keys into calls on the settings model. A
 * click does not change the row's own look: the owner calls followSelection(), which compares the
 * model with the state last shown and starts the tween that paintEvent() reads. Placement and move
 * flags are fixed at construction, so a changed layout needs a new row. A custom accessible
 * interface presents the row as a selectable list item.
 */
#include "settings/WidgetRow.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetSettings.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"
#include "settings/kit/LayoutCheck.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The row is one element for assistive technology: its title, and whether it is the selected one.
class WidgetRowAccessible : public QAccessibleWidget {
public:
    explicit WidgetRowAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ListItem)
    {
    }

    // Keeps the base state, such as focus and enabled, and adds selection. The cast relies on
    // accessibleRow() making this interface only for the WidgetRow class name.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const WidgetRow*>(widget())->selected();
        return s;
    }
};

// Qt passes the class name from the meta-object as the key. Null lets Qt go on to its other
// factories; a returned interface is owned by Qt's accessibility cache.
QAccessibleInterface* accessibleRow(const QString& key, QObject* object)
{
    if (key == QLatin1String("WidgetRow") && object && object->isWidgetType())
        return new WidgetRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// The static local runs the lambda once per process, however many rows are made.
void installAccessibleRow()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleRow);
        return true;
    }();
    (void)installed;
}

const QColor& greyTint()
{
    static const QColor grey = QColor::fromRgbF(0.56f, 0.56f, 0.58f);
    return grey;
}

}

RowArrow::RowArrow(QString symbol, QString tip, QWidget* parent)
    : KitButton(parent)
    , m_symbol(std::move(symbol))
{
    // The button shows only a symbol, so the tip also serves as its name for assistive technology.
    setToolTip(tip);
    setAccessibleName(tip);
    setFixedSize(22, 22);
}

void RowArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = Foreground::primary(settingsContext(this).scheme);
    ink = withAlpha(ink, isEnabled() ? 0.75 : 0.25);
    // Dividing pixels by the device pixel ratio gives the size in points: a 24-pixel image at
    // ratio 2 is 12 wide and starts (22 - 12) / 2 = 5 from the left edge. Without an image only
    // the focus ring can appear.
    if (auto image = SymbolCache::image(m_symbol, 12, FontWeight::semibold, ink)) {
        const QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
        painter.drawImage(QRectF(QPointF(width() - s.width(), height() - s.height()) / 2, s), *image);
    }
    if (hasFocus()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        paintFocusRing(painter, shape);
    }
}

WidgetRow::WidgetRow(SettingsModel& model, WidgetKind kind, std::optional<Placement> placement,
    std::optional<Moves> moves, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(kind)
    , m_placement(placement)
    , m_tween(new KitTween(this, [this] { update(); }))
{
    installAccessibleRow();
    const IslandWidget& widget = WidgetRegistry::widget(kind);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(widget.title());
    setObjectName(QStringLiteral("widgetRow.") + WidgetKinds::rawValue(kind));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    m_icon = new IconTile(widget.symbol(), placed() ? WidgetTint::color(kind) : greyTint(), 30, placed());
    // Icon and labels let the mouse through, so a press on them reaches the row's own handlers.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = new KitLabel(widget.title(), systemFont(13, FontWeight::medium), TextRole::primary);
    m_summary = new KitLabel(WidgetSettings::summary(kind, WidgetSettings::followedProviders(model)), TextStyle::caption(), TextRole::secondary);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The summary is a hint; the row's tooltip and the widget's page say it whole.
    m_summary->setProperty(LayoutCheck::mayElide, true);
    texts->addWidget(m_title);
    texts->addWidget(m_summary);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    // Without a placement or without moves both button pointers stay null, so users of
    // earlierButton() and laterButton() must check. A move that is not possible disables its
    // button instead of hiding it, which keeps the arrows in the same place from row to row.
    if (placed() && moves) {
        auto* arrows = new QHBoxLayout;
        arrows->setSpacing(0);
        m_earlier = new RowArrow(QStringLiteral("chevron.left"), L(QStringLiteral("往前（左）挪一格")));
        m_later = new RowArrow(QStringLiteral("chevron.right"), L(QStringLiteral("往后（右）挪一格")));
        m_earlier->setEnabled(moves->earlier);
        m_later->setEnabled(moves->later);
        connect(m_earlier, &QAbstractButton::clicked, this, [this] { m_model.moveBody(m_kind, -1); });
        connect(m_later, &QAbstractButton::clicked, this, [this] { m_model.moveBody(m_kind, 1); });
        arrows->addWidget(m_earlier);
        arrows->addWidget(m_later);
        row->addLayout(arrows);
    }

    // The getter answers from the placement given at construction while the setter writes to the
    // model, so the two agree again once a row is built from the new layout.
    m_toggle = new BrandSwitch({ [this] { return placed(); }, [this](bool on) { m_model.setEnabled(m_kind, on); } });
    m_toggle->setToolTip(L(QStringLiteral("显示")));
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);

    // Jumps to the current state, so a new row that is already selected does not fade in. The
    // stored flag is what followSelection() compares against.
    m_shownSelected = selected();
    m_tween->jumpTo(m_shownSelected ? 1 : 0);
}

bool WidgetRow::selected() const
{
    return m_model.selectedWidget() == m_kind;
}

double WidgetRow::selection() const
{
    return m_tween->value();
}

// An owner can call this on all its rows after a change: those whose state stayed the same return
// early, without a new animation or accessibility event.
void WidgetRow::followSelection()
{
    const bool now = selected();
    if (now == m_shownSelected)
        return;
    m_shownSelected = now;
    m_tween->animateTo(now ? 1 : 0, 0.16);
    // In Qt's state change event the bits mark what changed, not the new value. The bit is
    // therefore set on deselection too, and a listener reads the real value from state().
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void WidgetRow::select()
{
    // Leaving early keeps a click on the selected row silent.
    if (selected())
        return;
    KitServices::current().sound(QStringLiteral("ui.select"), 0.8f, 0.02);
    m_model.setSelectedWidget(m_kind);
}

void WidgetRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One value fades fill and border together: at t = 0.5 their alphas are 0.06 and 0.275.
    const double t = m_tween->value();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    if (t > 0)
        painter.fillPath(shape, withAlpha(Brand::orange(), 0.12 * t));
    if (t > 0) {
        QPainterPath inner;
        // A pen is centred on its path, so the path is moved in by half the pen width, 0.375 for
        // 0.75, and the radius shrinks by the same amount. The 2-wide focus ring below follows the
        // same rule with 1.
        inner.addRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 9.625, 9.625);
        painter.setPen(QPen(withAlpha(Brand::orange(), 0.55 * t), 0.75));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(inner);
    }
    if (hasFocus()) {
        QPen ring(withAlpha(Brand::orange(), 0.9), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }
}

// Accepting the press makes this row receive the matching release; an ignored press would go on to
// the parent.
void WidgetRow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

// Selection waits for the release, so dragging off the row before letting go cancels it.
void WidgetRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        select();
    event->accept();
}

// Space goes through the switch's own click(), so it takes the same path as a mouse click there.
// Keys not handled here, or held with a modifier, go to QWidget, which leaves them for the parent.
void WidgetRow::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            select();
            return event->accept();
        }
        if (event->key() == Qt::Key_Space) {
            m_toggle->click();
            return event->accept();
        }
    }
    QWidget::keyPressEvent(event);
}

// paintEvent() draws the ring from hasFocus(), so gaining focus asks for a repaint, as losing it
// does below.
void WidgetRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void WidgetRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
