#pragma once

#include "foundation/Geometry.h"

#include <QWidget>
#include <optional>
#include <vector>

// The island's window: a frameless, translucent dock that spans the top of its screen, stays above
// every window on every desktop, never takes focus, reserves no space, and lets every click through
// except over the input shape the island sets. Its content is the root view, which itself answers no
// click. Regions are in view coordinates (points, origin bottom-left, y up) of the panel's content.
class IslandPanel : public QWidget {
    Q_OBJECT
public:
    explicit IslandPanel(const QRect& frame);
    ~IslandPanel() override;

    // Shows the panel without activating anything.
    void orderFront();
    void orderOut();

    // The input shape: clicks inside these rectangles reach the panel. Empty at first; sent to the
    // server only when it changes.
    void setInputRegion(const std::vector<RectF>& region);
    const std::vector<RectF>& inputRegion() const { return m_input; }

    // Without a compositing manager transparent pixels show black, so the island's drawn area also
    // bounds the window; nothing lifts the bounding shape (with a compositing manager).
    void setBoundingRegion(const std::optional<std::vector<RectF>>& region);
    const std::optional<std::vector<RectF>>& boundingRegion() const { return m_bounding; }

    // Lets the panel take the keyboard (the edit mode's Escape, Return and Enter), activating it with
    // `view` focused; or gives the keyboard up again. The panel normally never takes focus.
    void setTakesKeyboard(bool takes, QWidget* view = nullptr);

    // The root view the island's views go in.
    QWidget* root() const { return m_root; }
    // Fits the root view and the views in it to the panel's size.
    void fitContent();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<QRect> toPixels(const std::vector<RectF>& region) const;
    void applyShapes();

    QWidget* m_root = nullptr;
    std::vector<RectF> m_input;
    std::optional<std::vector<RectF>> m_bounding;
    bool m_configured = false;
};
