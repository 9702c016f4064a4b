#pragma once

#include "settings/kit/LayoutCheck.h"
#include "support/Tools.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>

// A shown page as a user would see it at `width`: saved as "<name>-<width>.png" among the test
// artefacts (to look at), and what the layout check finds broken in it (to fail on).
inline QStringList pageLook(QWidget& window, QWidget& page, const QString& name, int width)
{
    // As tall as the page needs at that width: the widgets tab scrolls it as a whole.
    for (int pass = 0; pass < 2; ++pass) {
        int height = std::max(900, page.hasHeightForWidth() ? page.heightForWidth(width) : 0);
        height = std::max(height, page.minimumSizeHint().height());
        page.resize(width, height);
        window.resize(width, height);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0xF2, 0xF0, 0xEB));
    window.render(&image);
    image.save(dir.filePath(QStringLiteral("%1-%2.png").arg(name).arg(width)));
    return LayoutCheck::faults(&window);
}
