#pragma once

#include "island/IslandScreens.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <string>
#include <vector>

// The settings window's saved frame, and where it opens again on the screens of the day. Qt's global
// coordinates throughout.
namespace SettingsFrame {

struct Saved {
    QRect frame;
    // The available area of the screen the window lay on when it was saved; absent in a frame saved
    // without it.
    std::optional<QRect> screen;
};

// "x y width height", then the screen's area as four more numbers when it is known.
std::string text(const QRect& frame, const std::optional<QRect>& screen);
// Four numbers, or eight; nothing for any other text, or for a frame or area without size.
std::optional<Saved> parse(const QString& text);

// The available area of the screen that the frame overlaps most; nothing when it overlaps none.
std::optional<QRect> screenUnder(const QRect& frame, const std::vector<ScreenInfo>& screens);

// Where a saved frame opens. On the screen it overlaps most, wholly inside that screen's available area;
// when it overlaps none, centred on the primary screen's. When it was saved on an area that no screen has
// now (another layout, another scale), it keeps its relative place on the screen it opens on. Never
// larger than that area, never smaller than `minimum` unless the area is. The frame as saved when there
// is no screen.
QRect fit(const Saved& saved, const std::vector<ScreenInfo>& screens, QSize minimum);

}
