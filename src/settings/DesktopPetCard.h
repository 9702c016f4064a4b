#pragma once

#include "settings/kit/SettingsCard.h"

#include <QObject>
#include <functional>

class BrandSwitch;
class DesktopPet;
class PillPicker;

// Turns the desktop pet's "DesktopPetDidChange" into a call of `changed`, counting them. The observer is
// owned by the model, so a notification after the model is gone reaches nothing.
class DesktopPetSettingsModel : public QObject {
public:
    explicit DesktopPetSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// The cat page's card of the desktop pet: on or off, and while on its size and click-through. It keeps
// no copy of the pet's settings: it reads the pet's file on every change the pet announces, whether it
// came from the card, the pet's own menu or developer tooling, and changes them only through the pet.
class DesktopPetCard : public SettingsCard {
public:
    explicit DesktopPetCard(DesktopPet& pet, QWidget* parent = nullptr);

    // Reads the pet's file again into every control.
    void refresh();

    DesktopPetSettingsModel* live() const { return m_live; }
    BrandSwitch* enabledSwitch() const { return m_enabled; }
    // The rows shown only while the pet is on: a divider, the size, a divider, click-through.
    QWidget* optionRows() const { return m_options; }
    PillPicker* sizePicker() const { return m_size; }
    BrandSwitch* clickThroughSwitch() const { return m_clickThrough; }

private:
    DesktopPet& m_pet;
    DesktopPetSettingsModel* m_live;
    BrandSwitch* m_enabled;
    QWidget* m_options;
    PillPicker* m_size;
    BrandSwitch* m_clickThrough;
};
