#pragma once

#include "settings/kit/KitContext.h"

#include <QImage>
#include <QSize>
#include <QWidget>

// The settings window's decorative background: a diagonal gradient and four soft coloured blobs. It is
// rendered once per size, scale and scheme and then only drawn; it takes no pointer input and is left
// out of accessibility. The scheme is the kit's, read from the widget tree.
class SettingsBackdrop : public QWidget {
public:
    enum class Layers { gradientOnly, all };

    explicit SettingsBackdrop(QWidget* parent = nullptr);

    // The backdrop of w × h points at `scale` pixels per point; a null image for an empty size.
    static QImage image(QSizeF size, double scale, ColorScheme scheme, Layers layers = Layers::all);

    // How many times the image was rendered anew.
    int renders() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_cache;
    ColorScheme m_cachedScheme = ColorScheme::light;
    int m_renders = 0;
};
