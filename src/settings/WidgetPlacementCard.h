#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class BrandSwitch;
class IconTile;
class KitLabel;
class PillPicker;
class SettingsCard;
class SettingsModel;
enum class Placement;
enum class WidgetKind;

// The card "On the island" that heads every widget's settings page: whether the kind is in the island,
// beside the notch or below it, and at which size. It keeps no state of its own: every control calls
// one layout operation of the model, and the model's published layout (read again on each change)
// says what the card shows.
class WidgetPlacementCard : public QWidget {
public:
    // No footer gives the default one.
    WidgetPlacementCard(SettingsModel& model, WidgetKind kind, std::optional<QString> footer = std::nullopt,
        QWidget* parent = nullptr);

    WidgetKind kind() const { return m_kind; }
    // Where the kind sits in the model's layout; nothing when it is not in the island.
    std::optional<Placement> placement() const;

    SettingsCard* card() const { return m_card; }
    BrandSwitch* toggle() const { return m_toggle; }
    IconTile* icon() const { return m_icon; }
    KitLabel* detailLabel() const { return m_detail; }
    // The position and size rows show only where they apply.
    QWidget* positionRow() const { return m_positionRow; }
    QWidget* sizeRow() const { return m_sizeRow; }
    PillPicker* positionPicker() const { return m_position; }
    PillPicker* sizePicker() const { return m_size; }

private:
    void follow();

    SettingsModel& m_model;
    WidgetKind m_kind;
    SettingsCard* m_card;
    BrandSwitch* m_toggle;
    IconTile* m_icon;
    KitLabel* m_detail;
    QWidget* m_positionDivider;
    QWidget* m_positionRow;
    PillPicker* m_position;
    QWidget* m_sizeDivider = nullptr;
    QWidget* m_sizeRow = nullptr;
    PillPicker* m_size = nullptr;
};
