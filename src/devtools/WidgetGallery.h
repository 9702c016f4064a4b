#pragma once

#include "widgets/WidgetKind.h"

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

class IslandController;
class IslandWidget;

// Every widget kind in each of its sizes on one sheet, so all faces can be looked at together. Rows from
// the top, 204 points apart: the title at the left, then small, medium and large cells at x 116, 224 and
// 428; a size the widget lacks shows a dashed outline. 632 points wide at 2 pixels per point. Main thread.
namespace WidgetGallery {

// The kinds handed in, repeats included; none means every kind but the terminals.
std::vector<WidgetKind> rowsOf(const std::vector<WidgetKind>& kinds);

// The sheet as it looks now; `widget` gives each kind's object (the registry's in the program).
QImage render(
    IslandController& c, const std::vector<WidgetKind>& kinds, const std::function<IslandWidget&(WidgetKind)>& widget);

// Renders the registry's widgets and writes the PNG; a failed write leaves nothing and says nothing.
void renderTo(IslandController& c, const QString& path, const std::vector<WidgetKind>& kinds);

// Makes every widget but the mirror and the terminals load its data, renders 8 s later (while the island
// lives) and hides again the ones the island does not show.
void renderWhenReady(IslandController& c, const QString& path, const std::vector<WidgetKind>& kinds);

}
