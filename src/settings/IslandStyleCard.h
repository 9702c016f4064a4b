#pragma once

#include <QWidget>
#include <vector>

class BrandSwitch;
class KitLabel;
class SettingsModel;
class StyleCard;
enum class IslandStyle;

// The row of four style cards, one per island style, the line describing the chosen one and, where the
// desktop blurs nothing behind a window, a line saying what Frosted and Glass do instead. A press is the
// model's setStyle(); the row follows the model's style.
class StylePicker : public QWidget {
public:
    explicit StylePicker(SettingsModel& model, QWidget* parent = nullptr);

    const std::vector<StyleCard*>& cards() const { return m_cards; }
    KitLabel* descriptionLabel() const { return m_description; }
    KitLabel* blurNoteLabel() const { return m_blurNote; }
    static QString description(IslandStyle style);
    static QString blurNote();

private:
    void follow();

    SettingsModel& m_model;
    std::vector<StyleCard*> m_cards;
    KitLabel* m_description;
    KitLabel* m_blurNote;
};

// The "look" section's style card: the style picker and the hover glow switch of the closed island.
// Filling it from the model writes and posts nothing.
class IslandStyleCard : public QWidget {
public:
    explicit IslandStyleCard(SettingsModel& model, QWidget* parent = nullptr);

    StylePicker* picker() const { return m_picker; }
    BrandSwitch* hoverGlowSwitch() const { return m_glow; }

private:
    SettingsModel& m_model;
    StylePicker* m_picker;
    BrandSwitch* m_glow;
};
