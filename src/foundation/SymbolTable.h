#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Linux has no system symbol font: each symbol name the island uses maps to an SVG of one
// permissively licensed icon set (Tabler Icons, MIT), compiled in from resources/symbols/.

// The resource path of the symbol's SVG, or nothing for a name the table does not know.
std::optional<QString> symbolResource(QStringView name);

// Outline icons are strokes whose width follows the requested weight; filled icons keep their shape.
bool symbolIsOutline(QStringView name);

// Every name of the table, sorted.
std::vector<QString> knownSymbols();
