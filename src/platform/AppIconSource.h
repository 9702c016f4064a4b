#pragma once

#include <QImage>
#include <QString>

// Icons of installed applications by desktop file id ("org.kde.konsole", "kitty"). A source hands out
// the same QImage object for an id every time, so the icon caches, which key by image identity, keep
// one entry per application.
class AppIconSource {
public:
    virtual ~AppIconSource() = default;

    // The application's icon, or a null image when it has none or is not installed.
    virtual QImage icon(const QString& desktopId) = 0;
};
