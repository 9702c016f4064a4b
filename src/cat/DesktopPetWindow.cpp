/*
 * Puts the desktop pet on screen as a translucent Qt window and builds the one DesktopPet that
 * drives it. The inner View turns mouse, move and exposure events into the callbacks of Actions,
 * which desktopPetShared binds to the pet's own methods. Frames cross between Qt's y-down
 * coordinates and the pet's y-up ones in fromQt and toQt. Two X11 shapes follow the window: the
 * input shape is set again when the frame or the ignore flag changes, and the bounding shape is
 * checked after each paint.
 */
#include "cat/DesktopPetWindow.h"

#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "foundation/RuntimePrefs.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenState.h"
#include "platform/X11Panel.h"
#include "platform/layers/LayerHost.h"
#include "records/MonotonicClock.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"

#include <QApplication>
#include <nlohmann/json.hpp>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <random>

namespace {

// A press moves the pet only once the pointer has gone this far.
constexpr double dragThreshold = 3;
// How often the pet asks whether a compositing manager runs, in seconds.

double primaryBottom()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    // Uses y plus height because QRect::bottom() is one less than the true edge.
    return primary ? double(primary->geometry().y() + primary->geometry().height()) : 0;
}

double bounded(double v)
{
    // Keeps the later conversion to int in range; NaN and the infinities become 0.
    return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0;
}

} // namespace

// The widget itself. It holds only the state of a press and the last exposure, and reaches the pet
// through the owner's actions, testing each one first because calling an empty std::function
// throws.
class DesktopPetWindow::View final : public layers::LayerHost {
public:
    View(DesktopPetWindow& owner, SizeF size)
        : m_owner(owner)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Rounded up so that a fractional panel size is not cut off at the right or bottom.
        resize(int(std::ceil(size.width)), int(std::ceil(size.height)));
    }

    // The exposure last seen by event(), kept so that exposureChanged is called on a change and
    // not on every show, hide or expose event.
    bool exposedNow = false;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            if (m_owner.m_actions.menu) {
                if (QMenu* menu = m_owner.m_actions.menu()) {
                    // popup() returns at once, so the menu can't be deleted here; it deletes
                    // itself when it closes.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(event->globalPosition().toPoint());
                }
            }
            return;
        }
        // Global positions are used because the window moves under the pointer during a drag,
        // which would shift local ones.
        m_down = event->globalPosition();
        m_downOrigin = pos();
        m_dragged = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_down)
            return;
        const QPointF delta = event->globalPosition() - *m_down;
        // Once set, this stays set until the next press, so a drag that returns to its start still
        // ends as a drag. A move of (2, 2) is about 2.8 points and is not yet one; (3, 0) is.
        if (!m_dragged && std::hypot(delta.x(), delta.y()) >= dragThreshold)
            m_dragged = true;
        // Placed from the origin of the press, not from the last position, so rounding doesn't add
        // up over many moves.
        if (m_dragged)
            move(m_downOrigin + delta.toPoint());
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_down)
            return;
        WidgetHost::log(QStringLiteral("pet mouseUp dragged=") + (m_dragged ? u'1' : u'0'));
        // The press is cleared before the callback runs, so whatever the callback does starts from
        // a finished press.
        m_down.reset();
        if (m_dragged ? bool(m_owner.m_actions.dragEnded) : bool(m_owner.m_actions.clicked))
            (m_dragged ? m_owner.m_actions.dragEnded : m_owner.m_actions.clicked)();
    }

    void paintEvent(QPaintEvent* event) override
    {
        LayerHost::paintEvent(event);
        // Runs after the base class has painted, since the shape is cut from lastFrame().
        m_owner.applyBoundingShape(lastFrame());
    }

    void moveEvent(QMoveEvent* event) override
    {
        LayerHost::moveEvent(event);
        // Reached by drags and by setFrame alike, so the callback can't tell who moved the window.
        if (m_owner.m_actions.moved)
            m_owner.m_actions.moved();
    }

    bool event(QEvent* event) override
    {
        const bool handled = LayerHost::event(event);
        if (event->type() == QEvent::Expose || event->type() == QEvent::Hide || event->type() == QEvent::Show) {
            // There is no window handle until the native window is made; that counts as not
            // exposed.
            const bool now = windowHandle() && windowHandle()->isExposed();
            if (now != exposedNow) {
                exposedNow = now;
                if (m_owner.m_actions.exposureChanged)
                    m_owner.m_actions.exposureChanged();
            }
        }
        return handled;
    }

private:
    DesktopPetWindow& m_owner;
    std::optional<QPointF> m_down;
    QPoint m_downOrigin;
    bool m_dragged = false;
};

// m_view is declared before m_actions and so is built first: the View constructor may store the
// owner but must not use its actions.
DesktopPetWindow::DesktopPetWindow(SizeF size, Actions actions)
    : m_view(new View(*this, size))
    , m_actions(std::move(actions))
{
}

DesktopPetWindow::~DesktopPetWindow()
{
    // QPointer doesn't own the view. Deleting it here, in the body, means m_actions still exists
    // while the view goes away.
    delete m_view.data();
}

RectF DesktopPetWindow::fromQt(const QRect& rect)
{
    // With a primary screen 1080 high at y 0, a rectangle at y 100 and 200 high gets y = 1080 -
    // 300 = 780.
    return { double(rect.x()), primaryBottom() - double(rect.y() + rect.height()), double(rect.width()),
        double(rect.height()) };
}

QRect DesktopPetWindow::toQt(const RectF& rect)
{
    // The inverse of fromQt: y 780 and height 200 give a top of 1080 - 980 = 100. The position is
    // rounded to the nearest point and the size is rounded up.
    const double top = primaryBottom() - (bounded(rect.y) + rect.height);
    return QRect(int(std::lround(bounded(rect.x))), int(std::lround(bounded(top))), int(std::ceil(rect.width)),
        int(std::ceil(rect.height)));
}

RectF DesktopPetWindow::frame() const
{
    return m_view ? fromQt(m_view->geometry()) : RectF {};
}

void DesktopPetWindow::setFrame(const RectF& frame)
{
    if (!m_view)
        return;
    m_view->setGeometry(toQt(frame));
    // The input shape is measured down from the view's top, so a new height makes the old one
    // wrong.
    applyInputShape();
}

std::optional<QString> DesktopPetWindow::screenID() const
{
    if (!m_view || !m_view->screen())
        return std::nullopt;
    const QString id = RuntimePrefs::displayID(m_view->screen());
    // screens() uses the same "main" fallback; the two must agree, or a place stored under this id
    // would not be found again.
    return id.isEmpty() ? QStringLiteral("main") : id;
}

void DesktopPetWindow::setIgnoresMouse(bool ignores)
{
    m_ignores = ignores;
    applyInputShape();
}

bool DesktopPetWindow::exposed() const
{
    return m_view && m_view->isVisible() && m_view->exposedNow;
}

void DesktopPetWindow::present(const layers::LayerPtr& stage)
{
    if (!m_view)
        return;
    m_view->rootLayer()->addSublayer(stage);
    // winId() creates the native window if there is none yet, so the floating state and the input
    // shape are set before the window is first shown.
    X11Panel::makeFloating(m_view->winId());
    applyInputShape();
    m_view->show();
}

QWidget* DesktopPetWindow::widget() const
{
    return m_view.data();
}

void DesktopPetWindow::close()
{
    // Only hides the window; the view lives until the destructor.
    if (m_view)
        m_view->hide();
}

void DesktopPetWindow::applyInputShape()
{
    if (!m_view || !X11Panel::available())
        return;
    if (m_ignores || !m_actions.catRect) {
        // An empty shape leaves no part of the window that takes the mouse.
        X11Panel::setInputShape(m_view->winId(), {});
        return;
    }
    // The cat rectangle in the window's pixels, origin top-left.
    const RectF cat = m_actions.catRect();
    const double ratio = m_view->devicePixelRatioF();
    // Turns the y-up top edge into a distance from the window's top. In a view 132 points high, a
    // cat reaching up to 114.5 starts 17.5 points down, or 35 pixels at ratio 2.
    const double top = m_view->height() - cat.maxY();
    X11Panel::setInputShape(m_view->winId(),
        { QRect(int(std::floor(cat.x * ratio)), int(std::floor(top * ratio)), int(std::ceil(cat.width * ratio)),
            int(std::ceil(cat.height * ratio))) });
}

void DesktopPetWindow::applyBoundingShape(const QImage& frame)
{
    if (!m_view || !X11Panel::available())
        return;
    // With a compositor the transparent pixels show the desktop; without one they would show black, so
    // the window is cut to the cat as drawn.
    std::optional<std::vector<QRect>> shape;
    if (!X11Panel::compositing())
        shape = opaqueStrips(frame);
    // Spares a window system call on paints that don't change the outline. No value means the
    // window is uncut, which is different from an empty list of rectangles.
    if (shape == m_boundingShape)
        return;
    m_boundingShape = std::move(shape);
    X11Panel::setBoundingShape(m_view->winId(), m_boundingShape);
}

// Scans the image row by row and keeps the rectangles of the current band in open. Three rows with
// a run at x 2, 5 wide, then one row with a run at x 1, 7 wide, give (2, 0, 5 × 3) and (1, 3, 7 ×
// 1).
std::vector<QRect> DesktopPetWindow::opaqueStrips(const QImage& frame)
{
    std::vector<QRect> out;
    if (frame.isNull())
        return out;
    // The scan reads rows as QRgb, which needs 32-bit pixels; alpha sits in the same place in both
    // accepted formats, so neither is converted.
    const QImage image = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32
        ? frame
        : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The runs of the row above, still growing downwards while each row repeats them.
    std::vector<QRect> open;
    std::vector<std::pair<int, int>> runs;
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        runs.clear();
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width;) {
            while (x < width && qAlpha(line[x]) < 128)
                ++x;
            const int start = x;
            while (x < width && qAlpha(line[x]) >= 128)
                ++x;
            if (x > start)
                runs.emplace_back(start, x - start);
        }
        // A row repeats only if its runs match in number, start and width. Blank rows under blank
        // rows match too, with nothing to grow.
        bool repeats = runs.size() == open.size();
        for (std::size_t i = 0; repeats && i < runs.size(); ++i)
            repeats = open[i].x() == runs[i].first && open[i].width() == runs[i].second;
        if (repeats) {
            for (QRect& rect : open)
                rect.setHeight(rect.height() + 1);
            continue;
        }
        // The band ends here: its rectangles are finished, and the new row opens its own, one
        // pixel high. A blank row opens none.
        out.insert(out.end(), open.begin(), open.end());
        open.clear();
        for (const auto& [x, width] : runs)
            open.emplace_back(x, y, width, 1);
    }
    // The bands that reach the last row have no differing row after them to close them.
    out.insert(out.end(), open.begin(), open.end());
    return out;
}

std::vector<PetScreen> DesktopPetWindow::screens()
{
    std::vector<PetScreen> out;
    // Keeps Qt's order, because mainScreen() returns an index into this same list.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QString id = RuntimePrefs::displayID(screen);
        out.push_back({ id.isEmpty() ? QStringLiteral("main") : id, fromQt(screen->geometry()),
            fromQt(screen->availableGeometry()) });
    }
    return out;
}

std::optional<std::size_t> DesktopPetWindow::mainScreen()
{
    const QList<QScreen*> all = QGuiApplication::screens();
    const qsizetype index = all.indexOf(QGuiApplication::primaryScreen());
    // indexOf gives -1 when there is no primary screen.
    return index < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(index));
}

DesktopPet& desktopPetShared()
{
    // Never destroyed: the island steps it until the program ends.
    static DesktopPet* pet = nullptr;
    // The pointer is set only after the DesktopPet constructor returns, so nothing that runs
    // inside that constructor may call this function. The callbacks below call it later, when they
    // fire.
    if (pet)
        return *pet;
    DesktopPet::Environment env;
    env.load = [] { return WidgetStore::load<DesktopPetFile>(DesktopPet::fileName); };
    env.save = [](const DesktopPetFile& file) { WidgetStore::save(file, DesktopPet::fileName); };
    env.makeWindow = [](SizeF size) -> std::unique_ptr<PetWindow> {
        // Undoes the 1.32 of panelSize: a panel 132 high holds a cat 100 high.
        const double h = size.height / 1.32;
        DesktopPetWindow::Actions actions;
        actions.moved = [] { desktopPetShared().windowMoved(); };
        actions.exposureChanged = [] { desktopPetShared().updateRunning(); };
        actions.dragEnded = [] { desktopPetShared().remember(); };
        actions.clicked = [] { desktopPetShared().stretch(); };
        actions.catRect = [h] { return DesktopPetGeometry::catRect(h); };
        actions.menu = [] { return desktopPetShared().menu(); };
        return std::make_unique<DesktopPetWindow>(size, std::move(actions));
    };
    env.screens = &DesktopPetWindow::screens;
    env.mainScreen = &DesktopPetWindow::mainScreen;
    env.uptime = monotonicNow;
    env.uniform = [](double low, double high) {
        // Seeded once and shared by all calls, so successive draws come from one sequence.
        static std::mt19937 generator { std::random_device {}() };
        return std::uniform_real_distribution<double>(low, high)(generator);
    };
    env.reduceMotion = [] { return ReduceMotion::on(); };
    env.screenFlags = [] {
        const ScreenState& s = ScreenState::shared();
        return DesktopPet::ScreenFlags { s.locked() || s.asleep(), s.simulatedLock() };
    };
    // Asks the window system for the keys held now; the pet's window takes no focus, so the state
    // from Qt's own key events could be out of date.
    env.optionHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier); };
    env.after = [](double seconds, std::function<void()> step) {
        // Whole milliseconds: 0.25 seconds becomes 250. With qApp as context, the step doesn't run
        // once the application object is gone.
        QTimer::singleShot(int(std::lround(seconds * 1000)), qApp, std::move(step));
    };
    env.log = [](const QString& line) { WidgetHost::log(line); };
    env.center = &NotificationCenter::defaultCenter();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Read once, when the pet is made; 2 stands in when there is no primary screen.
    env.scale = primary ? primary->devicePixelRatio() : 2;
    pet = new DesktopPet(std::move(env));
    return *pet;
}
