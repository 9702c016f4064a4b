#pragma once

#include "agents/RowFacts.h"
#include "foundation/Geometry.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class IslandController;

// The geometry report's session lines and the value of its music line. Both only read and return
// text; the report writes it.
namespace SessionGeometry {

// A view point of the island as report text: "X,Y" from the left edge of the desktop and the top of
// the island's screen.
using ScreenPoint = std::function<std::string(PointF viewPoint)>;

// What the row facts read besides the island (the hosting terminals, the Grok log, the home folder) and
// the wall clock in seconds since 1970.
struct Sources {
    RowFactSources facts;
    std::function<double()> wallNow;
};

// The sessions, the approval configuration, the terminal map and its denial; then, while the terminals
// widget is placed, its rows, the approval card and the detail page.
std::vector<std::string> lines(IslandController& c, const ScreenPoint& point, const Sources& sources);

// What the music line reads.
struct MusicFacts {
    std::optional<QString> current; // the current player's raw value
    std::optional<QString> state; // its record's play state
    std::optional<QString> source;
    bool hasTitle = false;
    bool art = false;
    bool playing = false;
    std::vector<QString> installed; // raw values
    bool browser = false;
    bool keys = false;
    bool screen = false;
    std::map<QString, QString> automation; // player raw value → status raw value
};

std::string music(const MusicFacts& facts);
// The program's music centre and permissions as they stand.
MusicFacts programMusic();

}
