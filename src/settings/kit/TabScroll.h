#pragma once

#include <QWidget>

class QScrollArea;
class PageModel;

// What a tab's scrolled content does with the width it is given: one column, or two side by side.
class WideContent : public QWidget {
public:
    using QWidget::QWidget;
    // Columns move between layouts; they are never rebuilt.
    virtual void setWide(bool wide) = 0;
};

// The scrolling body of a whole tab: the content padded 28 across, 14 above and 24 below, in a column at
// most `maxWidth` wide and centred, between a top and a bottom marker. The content is wide exactly while
// the tab is at least `splitAt` wide. It answers the model's scroll requests like a page does; the model
// is the context's, as the tab finds it when it is made.
class TabScroll : public QWidget {
public:
    TabScroll(double maxWidth, double splitAt, WideContent* content, QWidget* parent);

    bool wide() const { return m_wide; }
    QScrollArea* scrollArea() const { return m_scroll; }
    WideContent* content() const { return m_content; }
    QWidget* bottomMarker() const { return m_bottom; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followScrollRequest();

    double m_splitAt;
    WideContent* m_content;
    QScrollArea* m_scroll;
    QWidget* m_bottom = nullptr;
    PageModel* m_model = nullptr;
    bool m_wide = false;
    bool m_wideKnown = false;
};
