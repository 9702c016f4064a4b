#pragma once

#include "platform/AppIconSource.h"

#include <QHash>

// Icons handed in by a test.
class FakeAppIcons final : public AppIconSource {
public:
    QHash<QString, QImage> icons;
    int requests = 0;

    QImage icon(const QString& desktopId) override
    {
        ++requests;
        return icons.value(desktopId);
    }
};
