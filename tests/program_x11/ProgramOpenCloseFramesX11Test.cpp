// Every frame of an opening and a closing as the screen shows it, with and without a compositing
// manager: the panel's bounding shape the server holds while a frame is painted and once it is out, the
// screen's pixels over a desktop of one plain colour, and the island's outline and widgets at that frame.
// TARNLIGHT_FRAME_SHOTS=1 leaves the frames (the screen, the outline in cyan) in the artefacts folder.

#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/Band.h"
#include "island/IslandBand.h"
#include "island/IslandChrome.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/PlacedCanvas.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/SessionAreaPort.h"
#include "platform/X11Panel.h"
#include "platform/layers/Layer.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "sessions/Notice.h"
#include "support/Tools.h"
#include "support/X11Client.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRegion>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <ostream>
#include <xcb/shape.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QRegion serverShape(xcb_connection_t* c, xcb_window_t w)
{
    QRegion region;
    for (const xcb_rectangle_t& r : testsupport::shapeRectangles(c, w, XCB_SHAPE_SK_BOUNDING))
        region += QRect(r.x, r.y, r.width, r.height);
    return region;
}

// The screen's pixels over a rectangle of the root window.
QImage screenPixels(xcb_connection_t* c, const QRect& area)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> r(
        xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(area.x()), std::int16_t(area.y()),
                std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
            nullptr),
        &std::free);
    if (!r || r->depth != 24 || xcb_get_image_data_length(r.get()) < area.width() * area.height() * 4)
        return {};
    return QImage(xcb_get_image_data(r.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
        .copy();
}

// Everything the program asked of the server so far has been done.
void syncProgram()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The desktop's colour: no pixel of the island has it.
constexpr QRgb desktop = qRgb(255, 0, 255);

// The server's pixels leave the byte above red and green and blue as it likes: only the colour counts.
bool isDesktop(QRgb p)
{
    return (p & 0xffffff) == (desktop & 0xffffff);
}

// Paints the root window in the desktop's colour, as a desktop's background setter does (a compositor
// reads the picture from the root's pixmap properties).
void paintDesktop(xcb_connection_t* c)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t colour = desktop & 0xffffff;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all { 0, 0, screen->width_in_pixels, screen->height_in_pixels };
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    for (const char* name : { "_XROOTPMAP_ID", "ESETROOT_PMAP_ID" }) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        if (atom)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    // The pixmap stays: the root and the properties hold it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

struct Frame {
    double progress = 0;
    RectF island;
    // The rest in the window's pixels, y down.
    QPainterPath outline;
    // The shape while the frame's picture was not yet sent, and once it was; what the frame's paints drew.
    QRegion shapeWhilePainting;
    QRegion painted;
    QRegion shape;
    QImage screen;
    // The highest a body widget's top edge was drawn (view y), and the band row's lower edge.
    std::optional<double> bodyTop;
    double bandBottom = 0;
    // The band row's modules, top and bottom in the window's pixels.
    int bandRowTop = 0, bandRowBottom = 0;
    // A notice shows and is on its way out.
    bool noticeLeaving = false;
};

// Lets each paint of the island view and each update of its window run, then keeps what they left.
class FrameRecorder : public QObject {
public:
    FrameRecorder(IslandController& c, xcb_connection_t* connection)
        : m_c(c)
        , m_view(*c.canvas())
        , m_connection(connection)
    {
        m_lastShape = serverShape(m_connection, window());
        // The island's geometry as each drawing saw it, taken as it draws.
        m_drawer = m_view.drawer();
        m_view.setDrawer([this](Surface& surface, const RectF& dirty) {
            m_drawer(surface, dirty);
            capture();
        });
        m_view.installEventFilter(this);
        m_c.window()->installEventFilter(this);
    }
    ~FrameRecorder() override
    {
        m_view.setDrawer(m_drawer);
        m_view.removeEventFilter(this);
        m_c.window()->removeEventFilter(this);
    }

    std::vector<Frame> frames;
    // The shape the server held before the first frame.
    QRegion firstShape() const { return frames.empty() ? m_lastShape : frames.front().shapeWhilePainting; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window's update request paints the views and sends their pixels out: the frame stands
        // once it returns and the server has done what it was asked.
        if (watched == m_c.window() && event->type() == QEvent::UpdateRequest && !m_inUpdate) {
            m_inUpdate = true;
            static_cast<QObject*>(m_c.window())->event(event);
            m_inUpdate = false;
            if (m_frame)
                finish();
            return true;
        }
        if (watched != &m_view || event->type() != QEvent::Paint || m_inPaint)
            return false;
        m_inPaint = true;
        const QRegion region = static_cast<QPaintEvent*>(event)->region();
        static_cast<QObject&>(m_view).event(event);
        m_inPaint = false;
        begin();
        const double dpr = m_view.devicePixelRatioF();
        for (const QRect& r : region)
            m_frame->painted += QRect(QPoint(int(std::floor(r.x() * dpr)), int(std::floor(r.y() * dpr))),
                QPoint(int(std::ceil((r.x() + r.width()) * dpr)) - 1, int(std::ceil((r.y() + r.height()) * dpr)) - 1));
        return true;
    }

private:
    xcb_window_t window() const { return xcb_window_t(m_c.window()->winId()); }

    // Painted, its pixels not yet sent: the program's shape requests are out (each is flushed), its
    // pixels wait in its queue until the update ends.
    // What the drawing drew with: the moment the paint drew.
    void capture()
    {
        Frame& f = m_geometry;
        const IslandController::PaintMoment moment(m_c);
        f.progress = m_c.inspect().open().progress();
        f.island = m_c.geometry().currentIsland(m_c);
        const double dpr = m_view.devicePixelRatioF();
        const QTransform toPixels(dpr, 0, 0, -dpr, 0, m_view.height() * dpr);
        f.outline = toPixels.map(islandCGPath(f.island, m_c.geometry().currentRadius(m_c)));
        f.bandBottom = f.island.maxY() - m_c.layout().result().bodyTop;
        f.noticeLeaving = m_c.notices().notice() && m_c.notices().widening().to == 0;
        const PointF row = IslandBand::bandRowOrigin(m_c);
        f.bandRowTop = int(std::floor((m_view.height() - row.y) * dpr));
        f.bandRowBottom = int(std::ceil((m_view.height() - row.y + IslandBand::moduleHeight * Band::scale() + 6) * dpr));
        f.bodyTop.reset();
        auto higher = [&f](double y) { f.bodyTop = f.bodyTop ? std::max(*f.bodyTop, y) : y; };
        auto* snapshots = &m_c.widgetSnapshot();
        if (const WidgetSnapshot* snap = snapshots ? snapshots->snap() : nullptr) {
            // The picture's body begins `bodyTop` below its top edge, at the picture's own scale.
            const RectF shown = snap->layer()->frame();
            if (snap->layer()->opacity() > 0.02 && snap->expanded.height > 0)
                higher(shown.maxY() - m_c.layout().result().bodyTop * shown.height / snap->expanded.height);
        } else {
            for (const auto& [kind, placement] : m_c.layout().result().placements)
                if (placement == Placement::body)
                    if (std::optional<PlacedCanvas> placed = m_c.geometry().widgetCanvas(m_c, kind, 1))
                        higher(placed->canvas.topY);
        }
    }

    // Painted, its pixels not yet sent: the program's shape requests are out (each is flushed), its
    // pixels wait in its queue until the update ends. A paint of the small moving pieces alone shows the
    // island as the last drawing left it.
    void begin()
    {
        if (!m_frame) {
            m_frame.emplace(m_geometry);
            m_frame->shapeWhilePainting = serverShape(m_connection, window());
        } else {
            const QRegion shape = m_frame->shapeWhilePainting;
            const QRegion painted = m_frame->painted;
            *m_frame = m_geometry;
            m_frame->shapeWhilePainting = shape;
            m_frame->painted = painted;
        }
    }

    void finish()
    {
        Frame f = std::move(*m_frame);
        m_frame.reset();
        syncProgram();
        f.shape = serverShape(m_connection, window());
        const QPoint origin = m_c.window()->geometry().topLeft();
        const double dpr = m_view.devicePixelRatioF();
        const QSize size(int(std::ceil(m_view.width() * dpr)), int(std::min(m_view.height() * dpr, 640.0)));
        f.screen = screenPixels(m_connection, QRect(origin, size));
        m_lastShape = f.shape;
        frames.push_back(std::move(f));
    }

    IslandController& m_c;
    IslandView& m_view;
    xcb_connection_t* m_connection;
    QRegion m_lastShape;
    std::optional<Frame> m_frame;
    // The geometry the island drawing last drew with.
    Frame m_geometry;
    IslandView::Drawer m_drawer;
    bool m_inPaint = false;
    bool m_inUpdate = false;
};

std::string box(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
        + std::to_string(r.height());
}

QRegion regionOf(const QPainterPath& path)
{
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

// The outline grown (positive) or shrunk (negative) by `by` pixels.
QRegion outlineRegion(const QPainterPath& outline, double by)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * std::abs(by));
    const QPainterPath band = stroker.createStroke(outline);
    return by > 0 ? regionOf(outline.united(band)) : regionOf(outline.subtracted(band));
}

qint64 area(const QRegion& region)
{
    qint64 sum = 0;
    for (const QRect& r : region)
        sum += qint64(r.width()) * r.height();
    return sum;
}

// The pixels of `image` inside `region` for which `bad` holds.
template <typename Bad> qint64 count(const QImage& image, const QRegion& region, Bad bad)
{
    qint64 n = 0;
    for (const QRect& r : region.intersected(image.rect()))
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                n += bad(row[x], x, y) ? 1 : 0;
        }
    return n;
}

void saveFrames(const std::vector<Frame>& frames, const QString& name)
{
    if (!std::getenv("TARNLIGHT_FRAME_SHOTS") || frames.empty())
        return;
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    QRect all;
    for (const Frame& f : frames)
        all |= f.outline.boundingRect().toAlignedRect().adjusted(-70, -10, 70, 70);
    all &= frames.front().screen.rect();
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        QImage shot(all.size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.translate(-all.topLeft());
        painter.drawImage(0, 0, f.screen);
        painter.setPen(QPen(QColor(0, 255, 255), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(f.outline);
        painter.end();
        shot.save(dir.filePath(QStringLiteral("%1-%2-p%3.png")
                                   .arg(name)
                                   .arg(i, 3, 10, QLatin1Char('0'))
                                   .arg(int(std::lround(f.progress * 100)), 3, 10, QLatin1Char('0'))));
    }
}

// A compositing manager on the test's display for as long as the object lives.
class Compositor {
public:
    Compositor()
    {
        if (!testsupport::hasProgram("picom"))
            return;
        // No configuration of the machine's: the xrender backend (Xvfb has no GL), no vsync, shadows and
        // fades off, so only the island draws what the compositor shows.
        m_pid = testsupport::startChild({ "picom", "--config", "/dev/null", "--backend", "xrender" });
        m_running = m_pid > 0 && ProgramFixture::turnUntil([] { return X11Panel::compositingManagerRunning(); }, 20000);
    }
    ~Compositor()
    {
        if (m_pid > 0)
            testsupport::stopChild(m_pid);
    }
    bool running() const { return m_running; }

private:
    pid_t m_pid = -1;
    bool m_running = false;
};

// The shape the island should have: its outline without a compositor, with one the outline's extent
// grown by the chrome's reach, within the window. In the window's pixels.
QRegion expectedShape(const QPainterPath& outline, bool compositing, const QRect& window)
{
    if (!compositing)
        return regionOf(outline);
    const int reach = int(IslandChrome::effectReach);
    return QRegion(outline.boundingRect().toAlignedRect().adjusted(-reach, -reach, reach, reach)) & window;
}

// Whether `shape` is `expected` but for a pixel or two along the edges.
::testing::AssertionResult shapeMatches(const QRegion& shape, const QRegion& expected, const QPainterPath& outline)
{
    // Within 2 pixels of the outline's edge (or, grown, of the expected rectangle's edges) the two may
    // differ; the corners of a grown outline are rounded off where the rectangle's are square.
    QRegion edges;
    for (const QRect& r : expected)
        edges += r;
    QRegion slack = outlineRegion(outline, 2) - outlineRegion(outline, -2);
    const QRect box = expected.boundingRect();
    if (box != outline.boundingRect().toAlignedRect()) {
        slack += QRegion(box.adjusted(-2, -2, 2, 2)) - QRegion(box.adjusted(2, 2, -2, -2));
        const int corner = 40;
        for (const QPoint& p : { box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight() })
            slack += QRect(p - QPoint(corner, corner), QSize(2 * corner, 2 * corner));
    }
    const qint64 extra = area((shape - expected) - slack);
    const qint64 missing = area((expected - shape) - slack);
    if (extra == 0 && missing == 0)
        return ::testing::AssertionSuccess();
    const QRect s = shape.boundingRect();
    return ::testing::AssertionFailure() << extra << " pixels beyond, " << missing << " missing; the shape spans "
                                         << s.x() << "," << s.y() << " " << s.width() << "x" << s.height()
                                         << ", expected " << box.x() << "," << box.y() << " " << box.width() << "x"
                                         << box.height();
}

struct MotionCase {
    const char* name;
    IslandStyle style;
    bool compositor;
};

void PrintTo(const MotionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramOpenCloseFramesX11 : public ::testing::TestWithParam<MotionCase> { };

// Regressions: the panel's shape went out while a frame was painted, ahead of its pixels, and took in
// parts of the window no paint had drawn yet, so a growing island showed black below what was drawn; the
// picture of the widgets was squeezed into the island from its top, over the band row. Under a compositor
// the panel was not shaped at all.
TEST_P(ProgramOpenCloseFramesX11, EveryFrameShowsOneLayoutInsideOneOutline)
{
    const MotionCase& param = GetParam();
    std::optional<Compositor> compositor;
    if (param.compositor) {
        compositor.emplace();
        ASSERT_TRUE(compositor->running()) << "picom did not start";
    }
    ProgramFixture program;
    IslandController& c = program.island();
    c.prefs().setStyle(param.style);
    ASSERT_TRUE(c.window()->isVisible());
    ASSERT_EQ(X11Panel::compositing(), param.compositor);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    paintDesktop(connection);
    std::string why;
    ASSERT_TRUE(program.settleIdleCat(why)) << why;

    std::vector<Frame> frames;
    auto inMotion = [&frames] {
        return std::count_if(
            frames.begin(), frames.end(), [](const Frame& f) { return f.progress > 0.01 && f.progress < 0.99; });
    };
    // A busy machine grabs fewer frames of a motion than an idle one: the island opens and closes again
    // until the row has a few frames in the middle of a motion to judge, every frame of each round judged.
    for (int round = 0; round < 5 && inMotion() < 4; ++round) {
        FrameRecorder recorder(c, connection);
        // The pointer rests on the closed island: the band swells out; a click there opens the island,
        // and the pointer leaving closes it.
        const PointF centre = program.closedCentre();
        program.moveTo(centre);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.band().bandValue(c) > 0.999; }));
        program.click(centre);
        ASSERT_TRUE(ProgramFixture::turnUntil(
            [&] { return c.inspect().open().progress() > 0.999 && !c.inspect().open().moving(c.now()); }));
        ProgramFixture::turn(300);
        program.moveTo({ 4, 4 });
        ASSERT_TRUE(ProgramFixture::turnUntil(
            [&] { return c.inspect().open().progress() < 0.001 && !c.inspect().open().moving(c.now()); }));
        ProgramFixture::turn(300);
        frames.insert(frames.end(), recorder.frames.begin(), recorder.frames.end());
    }
    saveFrames(frames, QStringLiteral("frames-") + param.name);
    xcb_disconnect(connection);

    const double dpr = c.canvas()->devicePixelRatioF();
    const double notchTop = c.notch().safeTop;
    int moving = 0;
    QRegion before = frames.empty() ? QRegion() : frames.front().shapeWhilePainting;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        SCOPED_TRACE("frame " + std::to_string(i) + " at progress " + std::to_string(f.progress));
        if (f.progress > 0.01 && f.progress < 0.99)
            ++moving;
        const QRect screen = f.screen.rect();
        ASSERT_FALSE(screen.isEmpty());
        // The shape and the picture of one frame: while its pixels were on their way, the window showed
        // no more than the last frame's shape and what this frame painted (the server keeps no pixels
        // sent beyond a window's shape, so the shape takes them in first). A compositor keeps the whole
        // window's pixels off screen and composes them later, so there the order shows nothing.
        if (!param.compositor)
            EXPECT_EQ(area((f.shapeWhilePainting - before) - f.painted), 0) << "the shape took in what no paint drew";
        const QRegion last = before;
        before = f.shape;
        if (!param.compositor) {
            EXPECT_TRUE(shapeMatches(f.shape, expectedShape(f.outline, false, screen), f.outline));
        } else {
            // The glows' reach follows as far as paints have reached: within a frame of motion it may
            // lag at its far edge, never at the island or its shadow.
            EXPECT_EQ(area(f.shape - expectedShape(f.outline, true, screen)), 0) << "the shape beyond the reach";
            const QRegion cut = (outlineRegion(f.outline, 24) & QRegion(screen)) - f.shape;
            EXPECT_EQ(area(cut), 0) << "the shape cuts the shadow at " << box(cut.boundingRect()) << "; the shape spans "
                                    << box(f.shape.boundingRect()) << " (" << f.shape.rectCount() << " rects), the outline "
                                    << box(f.outline.boundingRect().toAlignedRect()) << ", the last frame's shape "
                                    << box(last.boundingRect()) << ", this frame painted " << box(f.painted.boundingRect());
        }
        QRect where;
        auto note = [&where](bool bad, int x, int y) {
            if (bad)
                where |= QRect(x, y, 1, 1);
            return bad;
        };
        auto at = [&where] {
            return std::to_string(where.x()) + "," + std::to_string(where.y()) + " " + std::to_string(where.width())
                + "x" + std::to_string(where.height());
        };
        // No hole in the island: without a compositor the desktop shows nowhere inside its outline.
        // (Under a compositor the screen is composed on the compositor's own time, so it is not read.)
        // On a busy machine the screen read after a frame can still hold the last frame's pixels along
        // the island's moving edge (the program's pixel puts are not all done when its requests are):
        // what the island covered in both frames is judged.
        if (!param.compositor) {
            const QPainterPath& lastOutline = i > 0 ? frames[i - 1].outline : f.outline;
            const QRegion inner = outlineRegion(f.outline, -3) & outlineRegion(lastOutline, -3) & QRegion(screen);
            EXPECT_EQ(count(f.screen, inner, [&](QRgb p, int x, int y) { return note(isDesktop(p), x, y); }), 0)
                << "a hole in the island within " << at();
        }
        // No black inside a grey island: without a compositor the glass is opaque grey, and a part of the
        // island its paint's pixels never reached shows black. The notch's own hole at the top is black.
        if (param.style == IslandStyle::glass && !param.compositor && f.progress >= 0.45) {
            const int hole = int(std::ceil(notchTop * dpr));
            const QRegion inner = (outlineRegion(f.outline, -3) - QRect(0, 0, screen.width(), hole)) & QRegion(screen);
            EXPECT_EQ(count(f.screen, inner,
                          [&](QRgb p, int x, int y) {
                              return note(qRed(p) < 4 && qGreen(p) < 4 && qBlue(p) < 4, x, y);
                          }),
                0)
                << "black inside the glass within " << at();
        }
        // The band row inside the outline: no module's text runs up to the outline's edge and is cut
        // there, as the island narrows and lowers under the row on its way closed. (The closed band's
        // own swell keeps the fades it has.)
        if (!param.compositor && f.progress > 0) {
            const QRegion edge = (outlineRegion(f.outline, -1) - outlineRegion(f.outline, -5))
                & QRegion(0, f.bandRowTop, screen.width(), f.bandRowBottom - f.bandRowTop) & QRegion(screen);
            // A module cut at the edge leaves its letters along it, hundreds of pixels; on a busy machine
            // the edge of one glyph fading out can still touch the ring in a frame, a few pixels. The
            // desktop is no letter: a busy machine can grab the screen a frame after the outline was
            // taken, with the closing island a few pixels narrower.
            EXPECT_LE(count(f.screen, edge,
                          [&](QRgb p, int x, int y) {
                              return note(!isDesktop(p) && std::max({ qRed(p), qGreen(p), qBlue(p) }) > 96, x, y);
                          }),
                16)
                << "band text across the outline within " << at();
        }
        // The widgets below the band row, never over it.
        if (f.bodyTop)
            EXPECT_LE(*f.bodyTop, f.bandBottom + 0.5) << "a widget over the band row";
    }
    EXPECT_GE(moving, 4) << "too few frames of motion to judge";
}

INSTANTIATE_TEST_SUITE_P(Styles, ProgramOpenCloseFramesX11,
    ::testing::Values(MotionCase { "classic", IslandStyle::classic, false },
        MotionCase { "glass", IslandStyle::glass, false }, MotionCase { "picom", IslandStyle::classic, true }),
    [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });

// Under a compositor the panel is shaped to the island and the reach of its glows and shadow, closed and
// open: a compositor's blur or shadow rules meet the island, not the strip of screen the panel spans.
TEST(ProgramShapeUnderCompositorX11, TheShapeIsTheIslandAndItsReachClosedAndOpen)
{
    Compositor compositor;
    ASSERT_TRUE(compositor.running()) << "picom did not start";
    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(X11Panel::compositing());
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const auto window = xcb_window_t(c.window()->winId());
    const double dpr = c.window()->devicePixelRatioF();
    const QRect whole(0, 0, int(std::ceil(c.window()->width() * dpr)), int(std::ceil(c.window()->height() * dpr)));
    auto expected = [&] {
        const QTransform toPixels(dpr, 0, 0, -dpr, 0, c.canvas()->height() * dpr);
        const QPainterPath outline = toPixels.map(
            islandCGPath(c.geometry().currentIsland(c), c.geometry().currentRadius(c)));
        return std::pair(outline, expectedShape(outline, true, whole));
    };
    auto settled = [&] {
        QRegion shape;
        const bool matched = ProgramFixture::turnUntil([&] {
            syncProgram();
            shape = serverShape(connection, window);
            const auto [outline, want] = expected();
            return bool(shapeMatches(shape, want, outline));
        });
        const auto [outline, want] = expected();
        return std::pair(matched, shapeMatches(shape, want, outline));
    };

    std::string why;
    ASSERT_TRUE(program.settleIdleCat(why)) << why;
    auto [closedMatched, closed] = settled();
    EXPECT_TRUE(closedMatched) << "closed: " << closed.message();
    const qint64 closedArea = area(serverShape(connection, window));
    EXPECT_LT(closedArea, qint64(whole.width()) * whole.height() / 10) << "the shape spans the screen";

    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.inspect().open().moving(c.now()); }));
    auto [openMatched, open] = settled();
    EXPECT_TRUE(openMatched) << "open: " << open.message();
    EXPECT_GT(area(serverShape(connection, window)), closedArea) << "the shape did not follow the island open";
    // Clicks still reach only the island, not its glows' reach.
    RectF input;
    for (const RectF& r : c.window()->inputRegion())
        input = input.united(r);
    const RectF island = c.geometry().currentIsland(c);
    EXPECT_FALSE(input.isEmpty());
    EXPECT_LE(input.width, island.width + 4);
    EXPECT_LE(input.height, island.height + 4);
    xcb_disconnect(connection);
}

// Regression: on a done notice's way out the drawn island's height stepped back and forth between
// frames, and the shape followed a frame behind the picture.
TEST(ProgramNoticeOutFramesX11, TheDrawnHeightAndTheShapeShrinkTogether)
{
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& rows = c.inspect().sessions();
    ASSERT_FALSE(X11Panel::compositing());
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    paintDesktop(connection);
    const std::string id = "7d0e-notice-out-frames";
    ProgramFixture::writeRunningSession(id, "Tidy the changelog");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !rows.terminals().empty(); }, 30000))
        << "the session has no row";
    // The session file as the hook rewrites it when the agent stops.
    ProgramFixture::writeSession(id, "Tidy the changelog", SessionState::done);
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return c.notices().notice() && c.notices().notice()->tone == NoticeTone::done; }, 30000))
        << "no done notice";

    std::vector<Frame> frames;
    {
        FrameRecorder recorder(c, connection);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.notices().notice(); }, 30000)) << "the notice never went";
        ProgramFixture::turn(300);
        frames = recorder.frames;
        saveFrames(frames, QStringLiteral("frames-notice-out"));
    }
    // The island at rest, read once nothing moves any more: its shape and the screen under it.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().motion().shapeSpeed() < 0.01; }, 30000));
    ProgramFixture::turn(100);
    syncProgram();
    Frame rest;
    rest.shape = serverShape(connection, xcb_window_t(c.window()->winId()));
    {
        const QPoint origin = c.window()->geometry().topLeft();
        const double ratio = c.canvas()->devicePixelRatioF();
        rest.screen = screenPixels(connection,
            QRect(origin, QSize(int(std::ceil(c.canvas()->width() * ratio)), int(std::min(c.canvas()->height() * ratio, 640.0)))));
    }
    xcb_disconnect(connection);

    const double dpr = c.canvas()->devicePixelRatioF();
    const int column = int(std::lround(IslandGeometry::hole(c).midX() * dpr));
    // The drawn island's lower edge down the middle of the notch, and the shape's there.
    auto drawnBottom = [&](const Frame& f) {
        int bottom = 0;
        for (int y = 0; y < f.screen.height(); ++y)
            if (f.screen.pixel(column, y) != desktop)
                bottom = y + 1;
        return bottom;
    };
    auto shapeBottom = [&](const Frame& f) {
        const QRegion there = f.shape & QRect(column, 0, 1, f.screen.height());
        return there.isEmpty() ? 0 : there.boundingRect().bottom() + 1;
    };
    std::vector<std::pair<int, int>> out;
    for (const Frame& f : frames)
        if (f.noticeLeaving && !f.screen.isNull() && column < f.screen.width())
            out.emplace_back(drawnBottom(f), shapeBottom(f));
    // A busy machine may give the way out only a few frames; two are a step to compare.
    ASSERT_GE(out.size(), 2u) << "too few frames on the way out";
    std::string all;
    for (const auto& [drawn, shape] : out)
        all += std::to_string(drawn) + "/" + std::to_string(shape) + " ";
    // In step once the island rests: the picture and the shape end at the same row, give or take a pixel
    // of the outline's rounding. (Read at rest, not from the last frame on the way out: a frame's screen
    // and its shape are read one after the other, and on a busy machine the next frame can come between
    // the two readings.)
    EXPECT_LE(std::abs(drawnBottom(rest) - shapeBottom(rest)), 1)
        << "at rest (drawn/shape): " << drawnBottom(rest) << "/" << shapeBottom(rest) << "; on the way out: " << all;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(out[i].first, out[i - 1].first) << "the picture grew back at frame " << i << ": " << all;
            EXPECT_LE(out[i].second, out[i - 1].second) << "the shape grew back at frame " << i << ": " << all;
        }
    }
}

} // namespace
