/*
 * Connects one live island to its two editors, the layout editor and the widget text editor, and
 * finds the placed widget under a point. Each editor talks to an abstract port, and the two port
 * classes here answer by forwarding to the parts of IslandController, keeping no state beyond a
 * reference to it. The layout port is handed out to the caller, while the text port and its editor
 * are built on first use and kept by IslandEditorPart. The stored arrangement comes through
 * StoredLayout, so its source can be swapped.
 */
#include "island/IslandEditorPart.h"

#include "foundation/ReduceMotion.h"
#include "island/DevToolsPort.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/SessionAreaPort.h"
#include "platform/X11WindowServer.h"
#include "widgets/LayoutEngine.h"
#include "widgets/LayoutStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

// The editor's view of a live island.
class IslandEditorPort final : public LayoutEditorPort {
public:
    explicit IslandEditorPort(IslandController& c)
        : m_c(c)
    {
    }
    const IslandBehavior& behavior() override { return m_c.preferences().behavior(); }
    bool pointerStandsIn() override { return m_c.standInPointer().point().has_value(); }
    IslandLayout& widgets() override { return m_c.layout(); }
    const OpenState& open() override { return m_c.open(); }
    bool approvalCardShown() override { return m_c.sessionArea().approvalCard().has_value(); }
    std::optional<LongPress> longPress() override { return m_c.input().longPress(); }
    void dropPresses() override { m_c.input().dropPresses(m_c); }
    void dropNormalPress() override { m_c.input().dropNormalPress(m_c); }
    void dropLongPress() override { m_c.input().dropLongPress(m_c); }
    PointF pointer() override { return m_c.input().hoverPoint(); }
    bool snapshotRendering() override { return m_c.widgetSnapshot().rendering(); }
    std::optional<int> previewDrawState() override { return m_c.motion().previewDrawState(); }
    // The island's clock, which stands at the frame's moment during a frame, so the editor's steps
    // within one frame agree on the time.
    double now() override { return m_c.now(); }
    double screenHeight() override { return m_c.notch().frame.height; }
    double windowHeight() override { return IslandGeometry::panelSize(m_c).height; }
    void setWindowHeight(double height) override { m_c.geometry().setWindowHeight(m_c, height); }
    double currentIslandHeight() override { return m_c.geometry().currentIsland(m_c).height; }
    RectF currentIsland() override { return m_c.geometry().currentIsland(m_c); }
    // The top edge is given as the panel's height, the same number as windowHeight();
    // screenHeight() reads the notch's frame instead.
    double viewTop() override { return IslandGeometry::panelSize(m_c).height; }
    double backingScale() override { return m_c.window() ? m_c.window()->devicePixelRatioF() : 1; }
    bool reduceMotion() override { return ReduceMotion::on(); }
    std::optional<RectF> insertRowBandView() override { return m_c.layout().insertRowBandView(m_c); }
    double levelWindowFloor() override { return m_c.geometry().levelWindowFloor(m_c); }
    LayoutEnv layoutEnv(bool editing) override { return m_c.layout().layoutEnv(m_c, editing); }
    LayoutResult computeLayout(const LayoutModel& model, bool editing) override
    {
        return m_c.layout().computeLayout(m_c, model, editing);
    }
    LayoutModel pinned(const LayoutModel& model) override { return m_c.layout().pinned(m_c, model); }
    std::optional<PlacedCanvas> widgetCanvas(WidgetKind kind, double fade) override
    {
        return m_c.geometry().widgetCanvas(m_c, kind, fade);
    }
    void refreshLayout() override { m_c.layout().refreshLayout(m_c); }
    void publishGeometry() override { m_c.devtools().publishGeometry(m_c); }
    void logInput(const QString& line) override { m_c.logInput(line); }
    void debug(const QString& line) override { m_c.debug(line); }
    void takeFocus() override
    {
        if (m_c.window())
            m_c.window()->setTakesKeyboard(true, m_c.canvas());
    }
    void dropTextFocus() override
    {
        // A text view holding the keyboard would swallow the keys that end the edit mode.
        QWidget* focus = QApplication::focusWidget();
        // The focus widget is looked up across the whole application, so one in another window,
        // such as a settings field, must keep its focus.
        if (!focus || !m_c.window() || !m_c.window()->isAncestorOf(focus))
            return;
        // Three casts are needed because these Qt classes do not derive from one another. Any
        // other focused widget keeps the keyboard.
        if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus))
            focus->clearFocus();
    }
    void giveUpFocus() override
    {
        if (m_c.window())
            m_c.window()->setTakesKeyboard(false);
    }
    void holdOpen() override
    {
        m_c.open().requestOpen(
            IslandOpenIntent { .source = IslandOpenIntent::Source::click, .suppressHoverUntilExit = false }, m_c.now());
        // A click elsewhere ends the editor and closes the island.
        m_c.input().installOutsideMonitor(m_c);
    }

private:
    // A plain reference: the controller must outlive the port.
    IslandController& m_c;
};

// The text editor's view of a live island: its open test, view, panel focus, layout and the window server.
class IslandEditorPart::TextPort final : public WidgetTextPort {
public:
    explicit TextPort(IslandController& c)
        : m_c(c)
    {
    }

    // Lets widgetText() tell by address whether the port still belongs to the island it is asked
    // for.
    IslandController& controller() const { return m_c; }

    bool islandOpen() override
    {
        // A forced preview state overrides the real progress: state 2 counts as open, and 0 or 1
        // as closed, even if the island is fully open.
        if (const std::optional<int> preview = m_c.motion().previewDrawState())
            return *preview == 2;
        // A snapshot being rendered counts as open whatever the progress. Otherwise 0.9 is still
        // closed and 0.91 is open, so text is usable shortly before the opening ends.
        return m_c.widgetSnapshot().rendering() || m_c.open().progress() > 0.9;
    }
    QWidget* view() override { return m_c.canvas(); }
    void holdOpen() override
    {
        // Open for the reason the island already has.
        OpenState& open = m_c.open();
        open.requestOpen(open.openIntent(), m_c.now());
    }
    void logInput(const QString& line) override { m_c.logInput(line); }
    void clearPaintKey() override { m_c.repaintInFull(); }
    bool panelFocused() override { return m_c.window() && m_c.window()->isActiveWindow(); }
    void takeKeyboard(QWidget* view) override
    {
        if (m_c.window())
            m_c.window()->setTakesKeyboard(true, view);
    }
    void giveUpKeyboard() override
    {
        if (m_c.window())
            m_c.window()->setTakesKeyboard(false);
    }
    // Here the text editor learns of the layout editor's state; the two share no direct link.
    bool layoutEditing() override { return m_c.editor().editing(); }
    // Having a frame in the layout does not mean being on screen; visibleCanvas() tests that as
    // well.
    bool laidOut(WidgetKind kind) override { return m_c.layout().result().frames.count(kind) > 0; }
    std::optional<WidgetCanvas> visibleCanvas(WidgetKind kind) override
    {
        std::optional<PlacedCanvas> placed = m_c.geometry().widgetCanvas(m_c, kind, 1);
        // Written as a negated comparison so that a NaN alpha is refused too. An alpha of 0.01
        // gives no canvas, 0.02 gives one.
        if (!placed || !(placed->canvas.alpha > 0.01))
            return std::nullopt;
        return placed->canvas;
    }
    // The island's input part watches presses in other programs while an entry runs (IslandInput).
    std::function<void()> subscribeOutsidePresses(std::function<void()>) override { return {}; }
    const WindowServer* windowServer() override { return &X11WindowServer::system(); }
    void notePreviousWindow(std::int64_t number) override
    {
        // The range is checked before the cast, which would wrap: 4294967296 would become window
        // 0, and -1 would become 4294967295. Numbers outside 32 bits are ignored.
        if (number >= 0 && number <= std::int64_t(UINT32_MAX))
            m_c.sessionArea().notePreviousApp(m_c, std::uint32_t(number));
    }
    std::int64_t ownPID() override { return QCoreApplication::applicationPid(); }

private:
    IslandController& m_c;
};

// The editor stays owned by this part. The returned pointer is good until a call with a different
// controller or the end of this part, so callers should ask again rather than keep it.
IslandWidgetText* IslandEditorPart::widgetText(IslandController& c)
{
    if (!m_textPort || &m_textPort->controller() != &c) {
        // The old editor was built over the old port, so it goes first; assigning the new port
        // destroys the old one.
        m_text.reset();
        m_textPort = std::make_unique<TextPort>(c);
        m_text = std::make_unique<IslandWidgetText>(*m_textPort);
    }
    return m_text.get();
}

// Only a reference is kept, so the defaults must outlive this object and every island that shares
// it.
LayoutStoreLayout::LayoutStoreLayout(UserDefaults& defaults)
    : m_defaults(defaults)
{
}

LayoutModel LayoutStoreLayout::latest()
{
    return LayoutStore::latest(m_defaults);
}

int LayoutStoreLayout::revision()
{
    // The count belongs to the store as a whole and takes no defaults, so a save made through
    // another island shows here too.
    return LayoutStore::revision();
}

IslandEditorPart::IslandEditorPart(std::shared_ptr<StoredLayout> stored)
    : m_stored(std::move(stored))
{
    // Tests the member, since the parameter is empty after the move. Stopping here lets
    // loadModel() and layoutRevision() use the pointer without a test.
    if (!m_stored)
        qFatal("a widget area needs its stored layout");
}

// Defined here because the unique_ptr to TextPort needs the complete class to delete it. Members
// go in reverse order of declaration, so the text editor ends before its port.
IslandEditorPart::~IslandEditorPart() = default;

LayoutModel IslandEditorPart::loadModel()
{
    return m_stored->latest();
}

int IslandEditorPart::layoutRevision()
{
    return m_stored->revision();
}

// The caller owns the port and must drop it no later than the controller it refers to.
std::unique_ptr<LayoutEditorPort> islandEditorPort(IslandController& c)
{
    return std::make_unique<IslandEditorPort>(c);
}

std::function<void()> IslandEditorPart::editorAction(IslandController& c, std::function<void(LayoutEditor&)> action)
{
    // QPointer turns null when the island is destroyed, which makes a late call harmless. The
    // editor is fetched at call time, and the action is moved in so it lives as long as the
    // returned function.
    return [island = QPointer<IslandController>(&c), action = std::move(action)] {
        if (!island)
            return;
        action(island->editor());
    };
}

std::optional<WidgetKind> IslandEditorPart::hitWidget(IslandController& c, PointF p)
{
    // Placed frames never overlap; a widget that has no canvas this frame is not on screen.
    for (const auto& [kind, placement] : c.layout().result().placements) {
        std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
        // The canvas maps the widget's own rectangle, for example 0,0 to 100,50, to where it is
        // drawn this frame, so a widget in motion is hit at its current place. Alpha is not tested
        // here, unlike in visibleCanvas().
        if (placed && placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height }).contains(p))
            return kind;
    }
    return std::nullopt;
}
