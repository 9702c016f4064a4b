#pragma once

#include <QWidget>
#include <vector>

class CatPreview;
class KitLabel;
class SettingsModel;
class SettingsTabButton;

// The settings window's left rail, 92 points wide: the model's cat, the product's name and one button
// per tab. The selected button follows the model's page; a press of another tab's button opens that
// tab's first page through the model's page setter, a press of the shown tab's only sounds.
class SettingsRail : public QWidget {
public:
    static constexpr int railWidth = 92;

    SettingsRail(SettingsModel& model, QWidget* parent = nullptr);

    const std::vector<SettingsTabButton*>& buttons() const { return m_buttons; }
    // Empty when the cat could not be made.
    QWidget* cat() const { return m_cat; }
    // The titles in the language of the moment.
    void retitle();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void followCat();

    SettingsModel& m_model;
    QWidget* m_cat = nullptr;
    QWidget* m_name = nullptr;
    std::vector<SettingsTabButton*> m_buttons;
};
