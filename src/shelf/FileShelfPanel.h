#pragma once

#include "shelf/FileShelfRuntime.h"

#include <QWidget>
#include <functional>
#include <memory>

// The shelf's floating window: frameless, never focused, kept above the island's panel on every
// desktop, 358 × 258 points. It is placed in screen points (y up) and converted to Qt's coordinates only
// here. Without a compositing manager its bounding shape is its rounded rectangle, so no black corners
// show. What it holds comes from the content factory.
class FileShelfPanel : public QWidget, public FileShelfPanelWindow {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 22;
    using ContentFactory = std::function<QWidget*(FileShelfRuntime&, QWidget* parent)>;

    // What the shelf's panels show over their drop view from now on; set once at start-up, by the layer
    // that holds the settings kit's colours and fonts.
    static void setContentFactory(ContentFactory factory);
    static std::unique_ptr<FileShelfPanelWindow> create(FileShelfRuntime& runtime);

    explicit FileShelfPanel(QWidget* content = nullptr);
    ~FileShelfPanel() override;

    QWidget* content() const { return m_content; }

    void setOrigin(PointF origin) override;
    RectF frame() const override;
    bool isShown() const override { return isVisible(); }
    void orderFront() override;
    void orderOut() override { hide(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyShape();

    QWidget* m_content = nullptr;
};
