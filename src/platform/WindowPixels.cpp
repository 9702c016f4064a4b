#include "platform/WindowPixels.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPointer>
#include <QSysInfo>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Qt's own connection to the display: what is put here is ordered with Qt's flushes of the same window,
// so an older picture of Qt's never lands over a newer one of ours.
xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether the server takes a window's pixels as this machine's 32-bit premultiplied ARGB words as they
// lie in memory: a 32-bit deep true-colour visual with 8-bit channels in ARGB order, 32 bits a pixel in
// the server's byte order being ours.
bool takesOurPixels(xcb_connection_t* c, xcb_window_t window)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!geometry || !attributes || geometry->depth != 32)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return false;
    bool format = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 32)
            format = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!format)
        return false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
            if (depth.data->depth != 32)
                continue;
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
                const xcb_visualtype_t& v = *visual.data;
                if (v.visual_id == attributes->visual)
                    return v._class == XCB_VISUAL_CLASS_TRUE_COLOR && v.red_mask == 0xff0000 && v.green_mask == 0xff00
                        && v.blue_mask == 0xff && v.bits_per_rgb_value == 8;
            }
        }
    }
    return false;
}

class X11WindowPixels final : public WindowPixels {
public:
    explicit X11WindowPixels(QWidget& widget)
        : m_widget(&widget)
    {
    }

    ~X11WindowPixels() override
    {
        // The connection goes with the application; a context made on it goes with it.
        if (m_gc != 0 && qGuiApp) {
            if (xcb_connection_t* c = qtConnection()) {
                xcb_free_gc(c, m_gc);
                xcb_flush(c);
            }
        }
    }

    bool put(const QRect& area, const QImage& pixels) override
    {
        QWidget* widget = m_widget.data();
        if (!widget || !widget->isVisible() || area.isEmpty() || pixels.isNull()
            || pixels.format() != QImage::Format_ARGB32_Premultiplied)
            return false;
        QWidget* top = widget->window();
        QWindow* handle = top->windowHandle();
        QBackingStore* store = top->backingStore();
        // Qt's connection lives as long as the application, as does the view that owns this.
        if (!m_connection) {
            m_connection = qtConnection();
            m_maximumRequestBytes = m_connection ? size_t(xcb_get_maximum_request_length(m_connection)) * 4 : 0;
        }
        xcb_connection_t* c = m_connection;
        if (!handle || !handle->handle() || !store || !c || xcb_connection_has_error(c))
            return false;
        // The backing store's own image, as Qt paints into it: no other kind can be kept in step.
        QPaintDevice* device = store->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return false;
        auto& image = *static_cast<QImage*>(device);
        const double ratio = image.devicePixelRatio();
        const int scale = int(std::lround(ratio));
        if (image.format() != QImage::Format_ARGB32_Premultiplied || scale < 1 || std::fabs(ratio - scale) > 1e-9
            || std::fabs(widget->devicePixelRatioF() - ratio) > 1e-9 || pixels.size() != area.size() * scale)
            return false;
        // A store not yet resized to its window (a resize Qt has not painted) holds another layout.
        if (image.size() != top->size() * scale)
            return false;
        const QRect onWindow(widget->mapTo(top, area.topLeft()) * scale, pixels.size());
        // The request's coordinates are 16-bit.
        if (!image.rect().contains(onWindow) || onWindow.right() > INT16_MAX || onWindow.bottom() > INT16_MAX)
            return false;
        const xcb_window_t window = xcb_window_t(top->winId());
        if (window != m_window) {
            m_window = window;
            m_usable = takesOurPixels(c, window);
            if (m_usable && m_gc == 0) {
                m_gc = xcb_generate_id(c);
                xcb_create_gc(c, m_gc, window, 0, nullptr);
            }
        }
        if (!m_usable)
            return false;
        const size_t rowBytes = size_t(pixels.width()) * 4;
        const size_t bytes = rowBytes * size_t(pixels.height());
        // One request, well within what any server takes, or the ordinary way.
        if (bytes + 32 > m_maximumRequestBytes || bytes > maximumBytes)
            return false;

        // Rows packed one after another go out as they are; others are packed first.
        const bool packed = size_t(pixels.bytesPerLine()) == rowBytes;
        if (!packed)
            m_rows.resize(bytes);
        uchar* rows = image.bits();
        const qsizetype storeStride = image.bytesPerLine();
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar* row = pixels.constScanLine(y);
            std::memcpy(rows + (onWindow.y() + y) * storeStride + qsizetype(onWindow.x()) * 4, row, rowBytes);
            if (!packed)
                std::memcpy(m_rows.data() + size_t(y) * rowBytes, row, rowBytes);
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, m_gc, uint16_t(pixels.width()), uint16_t(pixels.height()),
            int16_t(onWindow.x()), int16_t(onWindow.y()), 0, 32, uint32_t(bytes),
            packed ? pixels.constBits() : m_rows.data());
        return true;
    }

    void send() override
    {
        if (m_connection)
            xcb_flush(m_connection);
    }

private:
    // Larger pictures are not the small sprites this is for.
    static constexpr size_t maximumBytes = 256 * 1024;

    QPointer<QWidget> m_widget;
    xcb_connection_t* m_connection = nullptr;
    size_t m_maximumRequestBytes = 0;
    xcb_window_t m_window = 0;
    bool m_usable = false;
    xcb_gcontext_t m_gc = 0;
    std::vector<uint8_t> m_rows;
};

} // namespace

std::unique_ptr<WindowPixels> WindowPixels::x11(QWidget& widget)
{
    if (!qtConnection())
        return nullptr;
    return std::make_unique<X11WindowPixels>(widget);
}

bool FakeWindowPixels::put(const QRect& area, const QImage& pixels)
{
    if (!accepts || screen.isNull())
        return false;
    const int scale = std::max(1, int(std::lround(screen.devicePixelRatio())));
    const QRect device(area.topLeft() * scale, pixels.size());
    if (!screen.rect().contains(device))
        return false;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(screen.scanLine(device.y() + y) + qsizetype(device.x()) * 4, pixels.constScanLine(y),
            size_t(pixels.width()) * 4);
    ++puts;
    return true;
}
