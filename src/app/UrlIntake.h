#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct ExternalNotice;

// The links of one open-URL event ("tarnlight://notify?..."), as the running copy receives them.
namespace UrlIntake {

// Only this many links of one event are handled; a flood of links must not become a flood of notices.
inline constexpr int maxPerEvent = 3;

// The primary island, as far as links need it.
struct Island {
    std::function<void(const ExternalNotice&)> noteExternal;
    std::function<void(const QString&)> logInput;
};

// Parses each of the first three links. An accepted notice goes to the island; a refused link leaves
// "url refused: <reason>" in its input log. Without an island (none mounted yet, or none left), links
// are dropped without a trace.
void open(const QStringList& urls, const Island* primary);

}
