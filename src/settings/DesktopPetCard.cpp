/*
 * Shows the desktop pet's settings and passes edits on to the pet. A control calls a setter of the
 * pet, the pet's change notification reaches DesktopPetSettingsModel, and its callback runs the
 * card's refresh(), which reads the pet's file again. Changes made outside the card come in by the
 * same notification.
 */
#include "settings/DesktopPetCard.h"

#include "cat/DesktopPet.h"
#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "settings/CardRows.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"

#include <QVBoxLayout>

// MARK: model

DesktopPetSettingsModel::DesktopPetSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    NotificationCenter::defaultCenter().addObserver(DesktopPet::didChange, this, [this](const Notification&) {
        // Counted before the callback runs, so a callback that reads tick() finds the current
        // notification included.
        ++m_tick;
        // Calling an empty std::function throws, so a model built without a callback only counts.
        if (m_changed)
            m_changed();
    });
}

// MARK: card

DesktopPetCard::DesktopPetCard(DesktopPet& pet, QWidget* parent)
    : SettingsCard({ L(QStringLiteral("悬浮桌宠")), QStringLiteral("macwindow.on.rectangle"),
                       L(QStringLiteral("一只浮在所有窗口上面的小猫，和刘海旁的小猫同一个状态。拖到哪就停在哪（每块屏幕分别记）；右键可以换尺寸、点击穿透、隐藏。被挡住、锁屏时暂停，不耗电。")),
                       nullptr },
        parent)
    , m_pet(pet)
{
    setObjectName(QStringLiteral("desktopPetCard"));

    RowToggle* enabled = CardRows::toggle(QStringLiteral("在桌面上显示小猫"),
        QStringLiteral("不抢焦点，不出现在 Dock 和 ⌘Tab 里，所有桌面都在"),
        { [this] { return m_pet.file().enabled; }, [this](bool on) { m_pet.setEnabled(on); } });
    m_enabled = enabled->toggle();
    addRow(enabled);

    // One container holds all the rows that depend on the pet being on, so refresh() shows or
    // hides them with a single call.
    m_options = new QWidget;
    m_options->setObjectName(QStringLiteral("desktopPetOptions"));
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    // The card's own gap between rows.
    options->setSpacing(11);
    options->addWidget(new RowDivider);
    std::vector<PillPicker::Option> sizes;
    for (DesktopPetSize size : DesktopPetSizes::allCases) {
        const QString key = size == DesktopPetSize::small ? QStringLiteral("小")
            : size == DesktopPetSize::medium              ? QStringLiteral("中")
                                                          : QStringLiteral("大");
        // The raw value identifies the option and the translated text is only its label, so
        // selecting and storing a size don't depend on the interface language.
        sizes.push_back({ DesktopPetSizes::rawValue(size), L(key) });
    }
    // A raw value that names no size leaves the pet untouched, but the refresh still runs and puts
    // the picker back on the stored size.
    m_size
        = new PillPicker(std::move(sizes), DesktopPetSizes::rawValue(m_pet.file().size), [this](const QVariant& raw) {
              // The pet itself ignores its current size: nothing is saved or announced then.
              if (std::optional<DesktopPetSize> size = DesktopPetSizes::fromRawValue(raw.toString()))
                  m_pet.setSize(*size);
              // A pet whose window is on no known screen takes the size without announcing it; the picker
              // never moves by itself, so it reads the file here too.
              refresh();
          });
    m_size->setAccessibleName(L(QStringLiteral("尺寸")));
    options->addWidget(CardRows::labeled(QStringLiteral("尺寸"), m_size));
    options->addWidget(new RowDivider);
    RowToggle* clickThrough = CardRows::toggle(QStringLiteral("点击穿透"),
        QStringLiteral("开着时点击会落到下面的窗口；按住 ⌥ 再指向小猫就能拖动或右键"),
        { [this] { return m_pet.file().clickThrough; }, [this](bool on) { m_pet.setClickThrough(on); } });
    m_clickThrough = clickThrough->toggle();
    options->addWidget(clickThrough);
    addRow(m_options);

    // Created after the controls, since its callback refreshes all of them. As a child of the card
    // it is deleted along with it.
    m_live = new DesktopPetSettingsModel([this] { refresh(); }, this);
    // Notifications tell of later changes only; this call sets the initial state, including hidden
    // option rows when the pet is off.
    refresh();
}

void DesktopPetCard::refresh()
{
    const DesktopPetFile& file = m_pet.file();
    m_enabled->refresh();
    m_options->setVisible(file.enabled);
    m_size->setSelection(DesktopPetSizes::rawValue(file.size));
    m_clickThrough->refresh();
}
