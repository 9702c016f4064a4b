#pragma once

#include "foundation/Geometry.h"

#include <QRegion>
#include <functional>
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

    // The bounding shape: outside it the window shows nothing, so neither black pixels (without a
    // compositing manager) nor a compositor's shadow or blur reach beyond what the island draws. It is
    // set while a paint draws `painted` (the part of the window being drawn now), and it never shows
    // what no paint has drawn: it takes in at once what the shape shown now and the paints since cover,
    // ahead of their pixels (the server drops pixels sent beyond a window's shape), the rest once paints
    // have covered it; what they have not is asked of the repaint handler. None lifts the shape.
    void setBoundingRegion(const std::optional<std::vector<RectF>>& region, const std::optional<RectF>& painted = {});
    // Asked to repaint view rectangles the shape is to take in but no paint has drawn yet.
    void setRepaintHandler(std::function<void(const std::vector<RectF>&)> handler) { m_repaint = std::move(handler); }
    const std::optional<std::vector<RectF>>& boundingRegion() const { return m_bounding; }

    // Lets the panel take the keyboard (the edit mode's Escape, Return and Enter), activating it with
    // `view` focused; or gives the keyboard up again. The panel normally never takes focus.
    void setTakesKeyboard(bool takes, QWidget* view = nullptr);

    // The root view the island's views go in.
    QWidget* root() const { return m_root; }
    // Fits the root view and the views in it to the panel's size.
    void fitContent();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<QRect> toPixels(const std::vector<RectF>& region) const;
    void applyShapes();
    // The bounding shape as asked, sent whole: once the window's pixels are out.
    void sendBounding();
    // The bounding shape asked for, in window pixels, within the window.
    QRegion askedRegion() const;

    QWidget* m_root = nullptr;
    std::vector<RectF> m_input;
    std::optional<std::vector<RectF>> m_bounding;
    // What the server holds (none: the whole window), what paints have drawn whose pixels are not out
    // yet (window pixels), and whether the shape asked for is still to go.
    std::optional<QRegion> m_sentBounding;
    QRegion m_paintedSince;
    bool m_boundingPending = false;
    std::function<void(const std::vector<RectF>&)> m_repaint;
    bool m_configured = false;
};
