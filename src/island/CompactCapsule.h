#pragma once

#include "island/CompactStyle.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;
struct BatteryStatus;

// The live preview of one readout in the settings' readout pickers: the readout drawn by the compact
// art on a black capsule, as it would look beside the notch, redrawn every 3 seconds while shown.
class CompactCapsule : public QWidget {
    Q_OBJECT
public:
    // Reads the battery now; nothing on a machine without one.
    using BatteryReader = std::function<std::optional<BatteryStatus>()>;

    CompactCapsule(
        CompactStyle style, CompactVariant variant, QSize size, BatteryReader battery = {}, QWidget* parent = nullptr);

    // The readout at `now` with `battery` on its capsule, `size` points at `scale` device pixels each.
    static QImage image(CompactStyle style, CompactVariant variant, QSize size, const QDateTime& now,
        const std::optional<BatteryStatus>& battery, double scale = 2);

    const QImage& current() const { return m_image; }
    bool refreshing() const;
    // Draws the image afresh for now; what the 3-second timer does.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CompactStyle m_style;
    CompactVariant m_variant;
    BatteryReader m_battery;
    QImage m_image;
    QTimer* m_timer = nullptr;
};
