#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class PillButton;
class PillPicker;
class QComboBox;
class SettingsModel;

// The first card of the Island tab's "look" section: the island's outline ("island.shape") and the
// material of the open island ("island.background"). Both keys are written straight into the user
// defaults, so nothing is announced; the card asks the islands and the preview to show the change.
// Filling the controls from the stored keys writes nothing, and a stored value of the wrong type or an
// unknown one selects nothing until the user picks.
class IslandLookCard : public QWidget {
public:
    explicit IslandLookCard(SettingsModel& model, QWidget* parent = nullptr);

    void chooseShape(const QString& shape);
    void chooseMaterial(const QString& material);
    // Both keys back to "classic"; the preview keeps its state.
    void reset();
    bool resetEnabled() const;

    PillPicker* shapePicker() const { return m_shape; }
    QComboBox* materialMenu() const { return m_material; }
    PillButton* resetButton() const { return m_reset; }

private:
    // The stored text; nothing for a value of another type. An absent key reads as "classic".
    std::optional<QString> stored(const char* key) const;
    void follow();

    SettingsModel& m_model;
    PillPicker* m_shape;
    QComboBox* m_material;
    PillButton* m_reset;
};
