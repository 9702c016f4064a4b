#pragma once

#include "widgets/IslandWidget.h"
#include "widgets/WidgetOverlay.h"

#include <QString>
#include <functional>

class MirrorCamera;

// The card that is a mirror: while its camera runs, the island's overlay shows the mirrored picture
// over the whole card with rounded corners; otherwise a placeholder says what a click does. The camera
// follows the card's visibility. Keeps nothing: every call reads the camera. Main thread only.
class MirrorWidget final : public IslandWidget, public WidgetOverlayProvider {
public:
    explicit MirrorWidget(const WidgetFields& fields, std::function<MirrorCamera&()> camera = {});

    // Makes the registry build this widget for the mirror kind; false once the registry is built.
    static bool install();

    struct Placeholder {
        QString title;
        QString hint;

        bool operator==(const Placeholder&) const = default;
    };
    // What the card shows while the camera is off.
    Placeholder placeholder() const;

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    void setVisible(bool visible) override;
    WidgetOverlayProvider* overlayProvider() override { return this; }

    RectF overlayRect(SizeF size) const override;
    double overlayRadius() const override { return 18; }
    OverlayPicture* overlayPicture() override;

private:
    MirrorCamera& camera() const { return m_camera(); }

    std::function<MirrorCamera&()> m_camera;
};
