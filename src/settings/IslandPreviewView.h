#pragma once

#include "settings/PreviewGeometry.h"
#include "settings/PreviewLook.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>

class SettingsModel;
class UserDefaults;
enum class CompactSide;

// The island inside the settings preview. It never draws the island: it draws the images the island
// rendered of itself, placed by the preview geometry, cross-faded by the drawn progress the stage feeds
// it, and adds what an image alone cannot show here: the material, shadow and rim behind the expanded
// island and the glow of the hover band. On the collapsed island at rest two transparent buttons lie
// beside the notch; a click chooses the side the compact settings edit.
class IslandPreviewView : public QWidget {
public:
    IslandPreviewView(SettingsModel& model, UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

    // The drawn progress; a value that is not a number counts as 0.
    void setProgress(double progress);
    double progress() const { return m_progress; }
    void setScales(double expandedScale, double hoverScale);

    PreviewGeometry::Frames frames() const;
    // The box's top-left corner in the view.
    PointF origin(const PreviewGeometry::Frames& frames) const;
    const PreviewLook& look() const { return m_look; }
    bool capsule() const { return m_capsule; }
    // The side buttons; hidden unless the collapsed island rests.
    QAbstractButton* sideButton(CompactSide side) const;

    // One layer of a box of `size` points at `scale` pixels per point: background, image and edge light.
    QImage layerImage(const PreviewGeometry::Layer& layer, SizeF size, double scale) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readKeys();
    void placeSides();

    SettingsModel& m_model;
    UserDefaults* m_defaults;
    double m_progress = 0;
    double m_expandedScale = 0.8;
    double m_hoverScale = 1;
    PreviewLook m_look;
    bool m_capsule = false;
    std::array<QAbstractButton*, 2> m_sides {};
    // The last glow, blurred once per box, island rectangle, shape and scale.
    mutable QString m_glowKey;
    mutable QImage m_glow;
};
