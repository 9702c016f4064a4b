#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Linux has no system symbol font: each symbol name the island uses maps to an SVG of one
// permissively licensed icon set (Tabler Icons, MIT), compiled in from resources/symbols/.
// An unknown name draws nothing, so the foundation tests scan the sources for every name drawn as a
// literal (passed to a call named like drawSymbol, returned from a function named like stepSymbol,
// stored in a field named symbol, or written as "symbol:<name>") and require an entry for each.

// The resource path of the symbol's SVG, or nothing for a name the table does not know.
std::optional<QString> symbolResource(QStringView name);

// Outline icons are strokes whose width follows the requested weight; filled icons keep their shape.
bool symbolIsOutline(QStringView name);

// Every name of the table, sorted.
std::vector<QString> knownSymbols();
