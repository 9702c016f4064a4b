#pragma once

#include "devtools/PictureWork.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetKind.h"

#include <QFont>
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

// The sheet, drawn a row at a time, from the widget context of the moment it was made.
class Sheet {
public:
    Sheet(IslandController& c, const std::vector<WidgetKind>& kinds);

    const std::vector<WidgetKind>& rows() const { return m_rows; }
    // Draws row `j` from `widget`; nothing when the sheet could not be made.
    void drawRow(std::size_t j, IslandWidget& widget);
    // Null when it could not be made (too tall for a picture).
    const QImage& image() const { return m_image; }

private:
    std::vector<WidgetKind> m_rows;
    QImage m_image;
    QImage m_strip;
    WidgetContext m_ctx;
    QFont m_titleFont;
};

// The sheet as it looks now; `widget` gives each kind's object (the registry's in the program).
QImage render(
    IslandController& c, const std::vector<WidgetKind>& kinds, const std::function<IslandWidget&(WidgetKind)>& widget);

// Renders the registry's widgets a row per step of `work` and writes the PNG (0600) on its worker; a
// failed write leaves nothing and says nothing.
void renderTo(IslandController& c, const QString& path, const std::vector<WidgetKind>& kinds, PictureWork& work);

// Makes every widget but the mirror and the terminals load its data, renders 8 s later (while the island
// lives) and hides again the ones the island does not show.
void renderWhenReady(IslandController& c, const QString& path, const std::vector<WidgetKind>& kinds, PictureWork& work);
}
