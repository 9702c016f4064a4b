#include "settings/kit/HoverPanel.h"

#include "settings/kit/CardSurface.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double plateRadius = 16;
const DropShadow& panelShadow()
{
    static const DropShadow s { QColor::fromRgbF(0, 0, 0, 0.22f), 14, 6 };
    return s;
}

} // namespace

HoverPanel::HoverPanel(QWidget* tile, bool enabled, HoverPanelEdge edge, double width, std::function<QWidget*()> panel)
    : QObject(tile)
    , m_tile(tile)
    , m_enabled(enabled)
    , m_edge(edge)
    , m_width(width)
    , m_panel(std::move(panel))
{
    tile->installEventFilter(this);
}

HoverPanel::~HoverPanel()
{
    watchKeys(false);
    if (m_pending)
        m_pending->cancel();
    if (m_host)
        m_host->withdraw(m_tile, HoverPanelHost::Removal::now);
}

void HoverPanel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    publish();
}

void HoverPanel::setOnTile(bool on)
{
    m_onTile = on;
    settle();
}

void HoverPanel::setOnPanel(bool on)
{
    m_onPanel = on;
    settle();
}

void HoverPanel::settle()
{
    if (m_pending)
        m_pending->cancel();
    bool want = m_onTile || m_onPanel;
    m_pending = KitServices::current().scheduler->after(want ? 0.2 : 0.15, [this, want] {
        if (want == m_shown)
            return;
        m_shown = want;
        publish();
    });
}

void HoverPanel::dismiss()
{
    if (m_pending)
        m_pending->cancel();
    if (!m_shown)
        return;
    m_shown = false;
    // The fading panel no longer counts as under the pointer, or it would call itself back.
    if (m_view)
        m_view->onPointer = nullptr;
    publish();
}

void HoverPanel::watchKeys(bool watch)
{
    // Escape goes to whichever widget has the focus, seldom the tile, so the application's events are
    // watched, and only while the panel shows.
    if (watch == m_watchingKeys || !qApp)
        return;
    m_watchingKeys = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

HoverPanelHost* HoverPanel::findHost() const
{
    return m_tile->parentWidget() ? HoverPanelHost::of(m_tile->parentWidget()) : nullptr;
}

void HoverPanel::publish()
{
    HoverPanelHost* host = findHost();
    if (m_host && m_host != host) {
        m_host->withdraw(m_tile, HoverPanelHost::Removal::now);
        m_view = nullptr;
    }
    m_host = host;
    watchKeys(host && m_shown && m_enabled);
    if (!host)
        return;
    if (!(m_shown && m_enabled)) {
        host->withdraw(m_tile);
        m_view = nullptr;
        return;
    }
    if (!m_view) {
        m_view = new HoverPanelView(m_panel ? m_panel() : new QWidget, m_width, host->widget());
        m_view->onPointer = [self = QPointer<HoverPanel>(this)](bool on) {
            if (self)
                self->setOnPanel(on);
        };
    }
    host->publish({ m_tile, m_edge, m_width + 24, m_view });
}

bool HoverPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (m_watchingKeys && target && target->window() == m_tile->window()) {
            dismiss();
            return true;
        }
        return false;
    }
    if (watched == m_tile) {
        switch (event->type()) {
        case QEvent::Enter:
            setOnTile(true);
            break;
        case QEvent::Leave:
            setOnTile(false);
            break;
        case QEvent::ParentChange:
            if (m_host && findHost() != m_host)
                publish();
            break;
        default:
            break;
        }
    }
    return false;
}

HoverPanelView::HoverPanelView(QWidget* content, double contentWidth, QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    int room = shadowRoom();
    layout->setContentsMargins(room + 12, room + 12, room + 12, room + 12);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content->setFixedWidth(int(std::ceil(contentWidth)));
    layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
}

int HoverPanelView::shadowRoom()
{
    return int(panelShadow().reach());
}

QRectF HoverPanelView::plate() const
{
    double room = shadowRoom();
    return QRectF(rect()).adjusted(room, room, -room, -room);
}

void HoverPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF r = plate();
    panelShadow().paint(painter, r, plateRadius);
    // The regular material: a light translucent glass, the same in both appearances.
    painter.fillPath(roundedPath(r, plateRadius), QColor::fromRgbF(0.965f, 0.965f, 0.975f, 0.86f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6f), 0.75));
    painter.drawPath(roundedPath(r, plateRadius, 0.375));
}

void HoverPanelView::setPointer(bool on)
{
    if (on == m_pointer)
        return;
    m_pointer = on;
    if (onPointer)
        onPointer(on);
}

void HoverPanelView::mouseMoveEvent(QMouseEvent* event)
{
    setPointer(plate().contains(event->position()));
}

bool HoverPanelView::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        setPointer(plate().contains(static_cast<QEnterEvent*>(event)->position()));
    else if (event->type() == QEvent::Leave)
        setPointer(false);
    return QWidget::event(event);
}

namespace {

HoverPanelHost* directHost(const QWidget* widget)
{
    for (QObject* child : widget->children()) {
        if (auto* host = dynamic_cast<HoverPanelHost*>(child))
            return host;
    }
    return nullptr;
}

} // namespace

HoverPanelHost::HoverPanelHost(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
}

HoverPanelHost* HoverPanelHost::install(QWidget* widget)
{
    if (auto* host = directHost(widget))
        return host;
    return new HoverPanelHost(widget);
}

HoverPanelHost* HoverPanelHost::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* host = directHost(w))
            return host;
    }
    return nullptr;
}

std::vector<HoverPanelItem> HoverPanelHost::items() const
{
    std::vector<HoverPanelItem> items;
    for (const auto& e : m_entries) {
        if (!e.leaving)
            items.push_back(e.item);
    }
    return items;
}

int HoverPanelHost::visiblePanels() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.item.view; }));
}

QPointF HoverPanelHost::placement(const QRectF& tile, HoverPanelEdge edge, double width, double hostWidth)
{
    double x0 = 0;
    switch (edge) {
    case HoverPanelEdge::leading:
        x0 = tile.left();
        break;
    case HoverPanelEdge::center:
        x0 = tile.center().x() - width / 2;
        break;
    case HoverPanelEdge::trailing:
        x0 = tile.right() - width;
        break;
    }
    // 8 points from both sides; in a host narrower than the panel plus 16 the left margin wins.
    double x = std::min(std::max(hostWidth - width - 8, 8.0), std::max(x0, 8.0));
    return { x, tile.bottom() + 4 };
}

QPointF HoverPanelHost::placement(const QRectF& tile, HoverPanelEdge edge, QSizeF size, const QRectF& visible)
{
    const QRectF moved = tile.translated(-visible.left(), 0);
    const double x = placement(moved, edge, size.width(), visible.width()).x() + visible.left();
    const double below = tile.bottom() + 4;
    const double above = tile.top() - 4 - size.height();
    double y = below;
    if (below + size.height() > visible.bottom() - 8) {
        if (above >= visible.top() + 8)
            y = above;
        else
            y = std::max(visible.bottom() - 8 - size.height(), visible.top() + 8);
    }
    return { x, y };
}

QRectF HoverPanelHost::visibleArea() const
{
    QRect visible = m_widget->rect();
    for (QWidget* w = m_widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        visible &= QRect(m_widget->mapFrom(parent, QPoint(0, 0)), parent->size());
    }
    if (QScreen* screen = m_widget->screen()) {
        const QRect area = screen->availableGeometry();
        visible &= QRect(m_widget->mapFromGlobal(area.topLeft()), area.size());
    }
    return visible;
}

void HoverPanelHost::publish(const HoverPanelItem& item)
{
    auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [&](const Entry& e) { return !e.leaving && e.item.tile == item.tile; });
    if (found != m_entries.end()) {
        found->item = item;
        place(*found);
        return;
    }
    Entry entry;
    entry.item = item;
    HoverPanelView* view = item.view;
    entry.tween = new KitTween(view, [this, view] {
        auto e = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& x) { return x.item.view == view; });
        if (e == m_entries.end())
            return;
        view->m_appearance = e->tween->value();
        static_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())->setOpacity(view->m_appearance);
        if (e->leaving && e->tween->value() <= 0 && e->tween->target() <= 0) {
            view->hide();
            view->deleteLater();
            m_entries.erase(e);
            return;
        }
        place(*e);
    });
    m_entries.push_back(entry);
    view->show();
    order();
    place(m_entries.back());
    entry.tween->animateTo(1, 0.16);
}

void HoverPanelHost::withdraw(const QWidget* tile, Removal removal)
{
    auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [&](const Entry& e) { return !e.leaving && e.item.tile == tile; });
    if (found == m_entries.end())
        return;
    if (removal == Removal::now || KitServices::current().reduceMotion() || !found->item.view) {
        if (found->item.view) {
            found->item.view->hide();
            found->item.view->deleteLater();
        }
        m_entries.erase(found);
        return;
    }
    found->leaving = true;
    found->tween->animateTo(0, 0.16);
}

void HoverPanelHost::order()
{
    const QList<QWidget*> tree = m_widget->findChildren<QWidget*>();
    auto rank = [&](const Entry& e) { return e.item.tile ? tree.indexOf(e.item.tile.data()) : -1; };
    std::stable_sort(
        m_entries.begin(), m_entries.end(), [&](const Entry& a, const Entry& b) { return rank(a) < rank(b); });
    for (auto& e : m_entries) {
        if (e.item.view)
            e.item.view->raise();
    }
}

void HoverPanelHost::place(Entry& entry)
{
    HoverPanelView* view = entry.item.view;
    QWidget* tile = entry.item.tile;
    if (!view || !tile)
        return;
    QRectF r(QPointF(tile->mapTo(m_widget, QPoint(0, 0))), QSizeF(tile->size()));
    int room = HoverPanelView::shadowRoom();
    view->adjustSize();
    const QSizeF plate(entry.item.width, std::max(view->height() - 2 * room, 0));
    QPointF p = placement(r, entry.item.edge, plate, visibleArea());
    // Coming, the panel moves down from 4 points higher; going, back up. Under reduce motion there is
    // no animation, so no slide either.
    double slide = -4 * (1 - view->m_appearance);
    view->move(int(std::lround(p.x())) - room, int(std::lround(p.y() + slide)) - room);
}

void HoverPanelHost::placePanels()
{
    for (auto& e : m_entries)
        place(e);
}

bool HoverPanelHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Resize)
        placePanels();
    return false;
}
