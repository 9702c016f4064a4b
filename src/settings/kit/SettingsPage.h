#pragma once

#include "settings/kit/KitContext.h"

#include <QWidget>

class QScrollArea;
class KitLabel;
class IconTile;

// Answers the model's scroll request for a scroll area whose content ends with `bottomMarker`: "bottom"
// puts the marker's lower edge at the viewport's lower edge, any other text scrolls to the start, none
// does nothing. Not animated; the request is consumed. A scroll area out of sight leaves it be.
void answerScrollRequest(PageModel& model, QScrollArea& scroll, const QWidget& bottomMarker);

// A page's header: its symbol tile, title and subtitle, and the page's trailing view at the right.
class PageHeader : public QWidget {
public:
    PageHeader(const PageSpec& spec, QWidget* trailing, QWidget* parent = nullptr);
    KitLabel* title() const { return m_title; }
    KitLabel* subtitle() const { return m_subtitle; }
    IconTile* tile() const { return m_tile; }

private:
    IconTile* m_tile;
    KitLabel* m_title;
    KitLabel* m_subtitle;
};

// The frame of a settings page. Below a context with `embedded` set (the window's tabs) it is a plain
// column: the trailing view right-aligned on a row of its own when there is one, then the content.
// Anywhere else it scrolls by itself: header, content and a bottom marker in a column 900 points wide
// at most, centred, and it follows the model's scroll requests ("bottom" scrolls to the end, any other
// text to the start), consuming each. The layout is chosen from the context the parent has when the
// page is made. A null trailing view stands for the empty view.
class SettingsPage : public QWidget {
public:
    static constexpr int maxColumnWidth = 900;

    SettingsPane pane() const { return m_pane; }
    SettingsPage(SettingsPane pane, QWidget* trailing, QWidget* content, QWidget* parent);

    bool embedded() const { return m_embedded; }
    PageHeader* header() const { return m_header; }
    // The row holding the trailing view in the embedded layout; none without one.
    QWidget* trailingRow() const { return m_trailingRow; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The standalone page's column (header, content, bottom marker).
    QWidget* column() const { return m_column; }
    QWidget* bottomMarker() const { return m_bottom; }

private:
    void buildStandalone(QWidget* trailing, QWidget* content);
    void followScrollRequest();

    SettingsPane m_pane;
    bool m_embedded;
    PageModel* m_model = nullptr;
    PageHeader* m_header = nullptr;
    QWidget* m_trailingRow = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_bottom = nullptr;
};
