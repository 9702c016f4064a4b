#pragma once

#include <QWidget>
#include <functional>

class SettingsAppearance;
class SettingsModel;
class SettingsRail;
class SettingsTabContent;

// The settings window's root view, over the window's backdrop: the rail, and a right-hand column with
// the live preview (on the tabs that show it) above the tab content. The column hosts the hover panels.
// A language change replaces the whole view (the window does that on the next turn of the loop).
class SettingsView : public QWidget {
public:
    using PreviewFactory = std::function<QWidget*(SettingsModel& model)>;
    // The live preview for views made later; none leaves the place empty.
    static void setPreviewFactory(PreviewFactory factory);

    SettingsView(SettingsModel& model, SettingsAppearance& appearance, QWidget* parent = nullptr);

    SettingsRail* rail() const { return m_rail; }
    QWidget* column() const { return m_column; }
    QWidget* preview() const { return m_preview; }
    SettingsTabContent* content() const { return m_content; }

private:
    void applyContext();
    void follow();

    SettingsModel& m_model;
    SettingsAppearance& m_appearance;
    SettingsRail* m_rail = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_preview = nullptr;
    SettingsTabContent* m_content = nullptr;
};
