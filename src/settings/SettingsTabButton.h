#pragma once

#include "settings/kit/KitButton.h"
#include "settings/kit/LayoutCheck.h"

#include <QFont>
#include <QString>
#include <QStringList>

class KitTween;

// One button of the settings window's rail: the tab's symbol on a 40 × 34 tile over its title. The
// selected button's tile is filled with the accent and casts an orange glow. A press plays "ui.tab" and
// then emits `clicked`. Hover changes take 0.16 s, selection changes 0.22 s, both ease-out; none with
// reduced motion. Its object name is the tab's raw value; it is checkable, so accessibility reports the
// selected one as checked.
class SettingsTabButton : public KitButton, public LayoutCheck::Drawn {
public:
    static constexpr double titleWidth = 80;
    static constexpr double titleSize = 11;
    // A title shrinks down to this share of its size, on two lines, before it is cut.
    static constexpr double smallestTitleScale = 0.85;

    SettingsTabButton(const QString& rawValue, const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    void setTitle(const QString& title);
    QString title() const { return text(); }

    // How the title is set in `width` points: its lines and the point size they are drawn at.
    struct TitleLayout {
        QStringList lines;
        double pointSize = titleSize;
        bool elided = false;
    };
    static TitleLayout layoutTitle(const QString& title, bool selected);
    // The title's lines, wrapped in the title's box.
    std::vector<LayoutCheck::DrawnText> drawnTexts() const override;
    const TitleLayout& titleLayout() const { return m_layout; }
    // 0 unselected, 1 selected, animated.
    double selectionAmount() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override { }

private:
    void relayout();

    QString m_symbol;
    KitTween* m_selection;
    TitleLayout m_layout;
};
