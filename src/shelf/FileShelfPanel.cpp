/*
 * Builds the shelf's window and converts between screen points counted up from the primary
 * screen's bottom and Qt's coordinates, which count down. `create` puts a drop view in the window
 * and fills it from the factory, which must be registered before then. Resizing and showing both
 * end in `applyShape`.
 */
#include "shelf/FileShelfPanel.h"

#include "platform/X11Panel.h"
#include "shelf/FileShelfDropView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace {

FileShelfPanel::ContentFactory& contentFactory()
{
    // Built on first use, so registering a factory does not depend on the order in which static
    // objects are set up.
    static FileShelfPanel::ContentFactory factory;
    return factory;
}

double primaryBottom()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().y() + primary->geometry().height() : 0;
}

// A rounded rectangle as horizontal strips, one per pixel row inside the corners: the X shape extension
// takes rectangles only.
std::vector<QRect> roundedStrips(int width, int height, double radius)
{
    std::vector<QRect> strips;
    int r = int(std::ceil(radius));
    if (width <= 0 || height <= 0)
        return strips;
    // Limits the corner to half of each side, so the top and bottom strips never overlap.
    r = std::min({ r, width / 2, height / 2 });
    for (int row = 0; row < r; ++row) {
        // Measured at the middle of the pixel row. With a radius of 22, row 0 has dy 21.5, the arc
        // reaches 4.66 across, and the inset is 17.34 rounded up to 18; a width of 358 leaves a
        // strip of 322.
        double dy = r - row - 0.5;
        int inset = int(std::ceil(r - std::sqrt(std::max(0.0, double(r) * r - dy * dy))));
        strips.emplace_back(inset, row, width - 2 * inset, 1);
        strips.emplace_back(inset, height - 1 - row, width - 2 * inset, 1);
    }
    strips.emplace_back(0, r, width, height - 2 * r);
    return strips;
}

}

void FileShelfPanel::setContentFactory(ContentFactory factory)
{
    contentFactory() = std::move(factory);
}

std::unique_ptr<FileShelfPanelWindow> FileShelfPanel::create(FileShelfRuntime& runtime)
{
    auto panel = std::make_unique<FileShelfPanel>();
    // The drop view lies under whatever the panel shows and takes every drop on it.
    auto* drops = new FileShelfDropView(runtime, panel.get());
    // Without a factory the drop view stays empty but still takes drops.
    if (contentFactory())
        drops->setContent(contentFactory()(runtime, drops));
    panel->m_content = drops;
    // The constructor's resize has already happened, so the view gets its first size here.
    drops->setGeometry(panel->rect());
    return panel;
}

FileShelfPanel::FileShelfPanel(QWidget* content)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    resize(int(FileShelfRuntime::shelfSize.width), int(FileShelfRuntime::shelfSize.height));
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
    }
    // The native window exists from now on, so its type and states go out before it is first mapped.
    winId();
    X11Panel::makeFloatingTool(winId());
}

FileShelfPanel::~FileShelfPanel() = default;

void FileShelfPanel::setOrigin(PointF origin)
{
    // With the primary bottom at 1080, a height of 258 and an origin y of 100, the window's top
    // goes to 1080 - 358 = 722. `frame` reverses this.
    move(int(std::lround(origin.x)), int(std::lround(primaryBottom() - (origin.y + height()))));
}

RectF FileShelfPanel::frame() const
{
    QRect g = geometry();
    return { double(g.x()), primaryBottom() - (g.y() + g.height()), double(g.width()), double(g.height()) };
}

void FileShelfPanel::orderFront()
{
    if (!isVisible())
        show();
    // Above the island's panel, which is itself kept above everything else.
    if (X11Panel::available())
        raise();
}

void FileShelfPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    applyShape();
}

void FileShelfPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyShape();
}

void FileShelfPanel::applyShape()
{
    // With a compositing manager the translucent background is enough for the corners.
    if (!X11Panel::available() || X11Panel::compositing())
        return;
    // X shapes are in device pixels: at a ratio of 2, 358 × 258 becomes 716 × 516 and the radius
    // 44.
    double dpr = devicePixelRatioF();
    X11Panel::setBoundingShape(winId(),
        roundedStrips(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)), cornerRadius * dpr));
}
