#pragma once

#include "foundation/ProviderID.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// A quota provider's icon on a square badge: the icon of its desktop application, rounded, or the
// "sparkle" symbol when it has none. Used at 26 points on the AI tools page, 16 on the quota board and
// 13 in the token chart's legend.
class ProviderBadgeIcon : public QWidget {
public:
    // Where the badges find a provider's icon.
    using IconSource = std::function<std::optional<QImage>(ProviderID)>;

    ProviderBadgeIcon(ProviderID provider, double size, QWidget* parent = nullptr);

    ProviderID provider() const { return m_provider; }
    double badgeSize() const { return m_size; }
    // Whether the badge draws the application's icon rather than the fallback symbol.
    bool showsIcon() const { return m_icon.has_value(); }
    QSize sizeHint() const override;

    // The provider's icon from the current source: the provider detector's, unless a test set another.
    static std::optional<QImage> icon(ProviderID provider);
    // Replaces the icon source of every badge made afterwards; an empty function restores the detector's.
    static void setIconSource(IconSource source);

    // Draws a badge of `size` with its top-left corner at `origin`, for painters that keep the icon
    // themselves (the token chart's legend). `symbolColor` is the fallback symbol's ink.
    static void paint(QPainter& painter, QPointF origin, double size, const std::optional<QImage>& icon,
        const QColor& symbolColor);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ProviderID m_provider;
    double m_size;
    // Looked up once: the detector works the icon out anew from the desktop entries on every ask.
    std::optional<QImage> m_icon;
};
