#include "island/IslandEditorPart.h"

#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "widgets/LayoutEngine.h"
#include "widgets/LayoutStore.h"

#include <QKeyEvent>

// Escape, Return and keypad Enter end the edit mode while the panel has the keyboard. The log names
// the keys by the codes people know them by elsewhere: 53, 36 and 76.
class IslandEditorPart::Keys final : public QObject {
public:
    explicit Keys(IslandEditorPart& part, IslandController& c)
        : m_part(part)
        , m_c(c)
    {
    }

    static int code(const QKeyEvent& event)
    {
        switch (event.key()) {
        case Qt::Key_Escape:
            return 53;
        case Qt::Key_Return:
            return 36;
        case Qt::Key_Enter:
            return 76;
        default:
            return 0;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_c.state().editing) {
            if (int key = code(*static_cast<QKeyEvent*>(event))) {
                m_part.editor(m_c).endEdit(QStringLiteral("key ") + QString::number(key));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    IslandEditorPart& m_part;
    IslandController& m_c;
};

// The editor's view of a live island.
class IslandEditorPart::Port final : public LayoutEditorPort {
public:
    explicit Port(IslandController& c)
        : m_c(c)
    {
    }

    IslandController& controller() const { return m_c; }

    IslandState& state() override { return m_c.state(); }
    double now() override { return m_c.now(); }
    double screenHeight() override { return m_c.notch().frame.height; }
    double windowHeight() override { return IslandGeometry::panelSize(m_c).height; }
    void setWindowHeight(double height) override { m_c.parts().geometry->setWindowHeight(m_c, height); }
    double currentIslandHeight() override { return m_c.parts().geometry->currentIsland(m_c).height; }
    double levelWindowFloor() override
    {
        auto* geometry = dynamic_cast<IslandGeometry*>(m_c.parts().geometry.get());
        return geometry ? geometry->levelWindowFloor(m_c) : 0;
    }
    LayoutEnv layoutEnv(bool editing) override
    {
        if (IslandLayout* layout = islandLayout())
            return layout->layoutEnv(m_c, editing);
        LayoutEnv env;
        env.editing = editing;
        return env;
    }
    LayoutResult computeLayout(const LayoutModel& model, bool editing) override
    {
        if (IslandLayout* layout = islandLayout())
            return layout->computeLayout(m_c, model, editing);
        return LayoutEngine::compute(model, layoutEnv(editing), m_c.state().ctx);
    }
    LayoutModel pinned(const LayoutModel& model) override
    {
        if (IslandLayout* layout = islandLayout())
            return layout->pinned(m_c, model);
        const WidgetContext& ctx = m_c.state().ctx;
        return LayoutEngine::pinned(model, 4, [&](WidgetKind kind) { return model.span(kind, ctx); });
    }
    std::optional<PlacedCanvas> widgetCanvas(WidgetKind kind, double fade) override
    {
        return m_c.parts().geometry->widgetCanvas(m_c, kind, fade);
    }
    void refreshLayout() override { m_c.parts().layout->refreshLayout(m_c); }
    void publishGeometry() override { m_c.parts().devtools->publishGeometry(m_c); }
    void logInput(const QString& line) override { m_c.logInput(line); }
    void debug(const QString& line) override { m_c.debug(line); }
    void takeFocus() override
    {
        if (m_c.window())
            m_c.window()->setTakesKeyboard(true, m_c.canvas());
    }
    void giveUpFocus() override
    {
        // Keeps the keyboard while a session row's ask field is being typed in.
        if (m_c.window() && !m_c.state().editingID)
            m_c.window()->setTakesKeyboard(false);
    }
    void holdOpen() override
    {
        IslandState& s = m_c.state();
        s.wantsOpen = true;
        s.openIntent = IslandOpenIntent { .source = IslandOpenIntent::Source::click, .suppressHoverUntilExit = false };
        s.insideSince.reset();
        s.outsideSince.reset();
    }

private:
    IslandLayout* islandLayout() { return dynamic_cast<IslandLayout*>(m_c.parts().layout.get()); }

    IslandController& m_c;
};

IslandEditorPart::IslandEditorPart(UserDefaults& defaults)
    : m_defaults(defaults)
{
}

IslandEditorPart::~IslandEditorPart() = default;

LayoutModel IslandEditorPart::loadModel()
{
    return LayoutStore::load(m_defaults);
}

LayoutEditor& IslandEditorPart::editor(IslandController& c)
{
    // One part serves one island; the port is bound to it on first use.
    if (!m_port || &m_port->controller() != &c) {
        m_port = std::make_unique<Port>(c);
        m_editor = std::make_unique<LayoutEditor>(*m_port);
        m_keys = std::make_unique<Keys>(*this, c);
        if (c.canvas())
            c.canvas()->installEventFilter(m_keys.get());
    }
    return *m_editor;
}

void IslandEditorPart::stepEdit(IslandController& c, double dt)
{
    editor(c).stepEdit(dt);
}

void IslandEditorPart::pinOntoGrid(IslandController& c)
{
    editor(c).pinOntoGrid();
}
