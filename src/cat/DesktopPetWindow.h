#pragma once

#include "cat/DesktopPet.h"

#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

// The desktop pet's real window: a frameless tool window above normal windows that never takes focus,
// translucent, hosting the stage in a layer host. Only the cat rectangle takes the mouse (the X11 input
// shape; nothing while the pet ignores the mouse). A press that moves 3 points or more drags the window;
// a shorter one is a click; the right button asks for the menu. Frames are global points with y up,
// converted at the window's edge.
class DesktopPetWindow final : public PetWindow {
public:
    struct Actions {
        std::function<void()> moved;
        std::function<void()> exposureChanged;
        std::function<void()> dragEnded;
        std::function<void()> clicked;
        // The right-click menu, made afresh each time; nothing shows none.
        std::function<QMenu*()> menu;
        // The cat rectangle in view points (y up) for the current size.
        std::function<RectF()> catRect;
    };

    DesktopPetWindow(SizeF size, Actions actions);
    ~DesktopPetWindow() override;

    RectF frame() const override;
    void setFrame(const RectF& frame) override;
    std::optional<QString> screenID() const override;
    bool ignoresMouse() const override { return m_ignores; }
    void setIgnoresMouse(bool ignores) override;
    bool exposed() const override;
    void present(const layers::LayerPtr& stage) override;
    void close() override;
    // The top-level widget, for the window system's view of it.
    QWidget* widget() const;

    // Converts between Qt's global coordinates (y down) and global points with y up from the primary
    // screen's bottom edge.
    static RectF fromQt(const QRect& rect);
    static QRect toQt(const RectF& rect);

    // The rectangles of a frame's pixels at least half opaque, row runs merged down while they repeat:
    // the window's bounding shape where no compositing manager blends its transparent pixels.
    static std::vector<QRect> opaqueStrips(const QImage& frame);

    // The program's screens as the pet sees them, and the index of the primary one.
    static std::vector<PetScreen> screens();
    static std::optional<std::size_t> mainScreen();

private:
    class View;
    void applyInputShape();
    void applyBoundingShape(const QImage& frame);

    QPointer<View> m_view;
    Actions m_actions;
    bool m_ignores = false;
    // Whether a compositing manager ran when last asked, and when that was (monotonic seconds).
    std::optional<std::vector<QRect>> m_boundingShape;
};

// The program's desktop pet, made on first use: "desktoppet.json" through the widget store, its real
// window, the screen state, Reduce Motion and the Alt key.
DesktopPet& desktopPetShared();
