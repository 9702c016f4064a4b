/*
 * Builds the notifications tab of the settings window: a card of pop-up notice switches stacked
 * above a page of sound settings. The switches hold closures that read and write the settings
 * model or the sound centre, so a change goes to that store first. The stores' change signals then
 * lead back to update() on the card or the pane, and SoundPane passes the call on to its event
 * rows. Each constructor makes its controls before its first update(), which uses them unchecked.
 * install() registers a factory that builds the tab through make().
 */
#include "settings/NotifyTab.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/SoundCenter.h"
#include "foundation/SystemFont.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/ValueSlider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The symbol pointer is not owned: look() fills it with string literals, which live as long as the
// program, so copies of the struct stay valid.
struct EventLook {
    const char* symbol;
    QColor tint;
};

// The system colours of those names.
EventLook look(SoundEvent event)
{
    const QColor green(52, 199, 89), orange(255, 149, 0), teal(48, 176, 199), red(255, 59, 48),
        blue(0, 122, 255), yellow(255, 204, 0), brown(162, 132, 94);
    switch (event.kind()) {
    case SoundEvent::message:
        return { "message.fill", green };
    case SoundEvent::waiting:
        return { "hand.raised.fill", orange };
    case SoundEvent::done:
        return { "checkmark", teal };
    case SoundEvent::error:
        return { "exclamationmark.triangle.fill", red };
    case SoundEvent::quota:
        return { "arrow.clockwise", blue };
    case SoundEvent::battery:
        return { "battery.25", yellow };
    case SoundEvent::pomodoro:
        return { "timer", red };
    case SoundEvent::reminder:
        return { "bell.fill", orange };
    case SoundEvent::cat:
        return { "pawprint.fill", brown };
    }
    // A kind with no case above lands here and gets the same orange bell as a reminder.
    return { "bell.fill", orange };
}

// Returns a bare row and hands its layout back through the second argument, which is written
// unconditionally and so must not be null. The row starts without a parent; whoever adds it to a
// card or layout adopts it.
QWidget* hbox(int spacing, QHBoxLayout** layout)
{
    auto* row = new QWidget;
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return row;
}

// The vertical counterpart of hbox(). The parent may be null, as in SoundEventRow, where adding
// the column to the row's layout gives it one.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

// Gets its layout from NotifyTab's constructor, which reaches it through content() once the base
// class has been built.
class NotifyColumn : public WideContent {
public:
    using WideContent::WideContent;
    // The tab keeps one column at every width.
    void setWide(bool) override { }
};

}

NoticeCard::NoticeCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Made ahead of the card because the card's constructor takes the button as part of its
    // header.
    m_preview = new PillButton(L(QStringLiteral("预览通知")), PillButton::Form::prominent);
    m_preview->setObjectName(QStringLiteral("previewNotice"));
    m_preview->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
    // The island is asked for at each click rather than kept, so a click while there is none does
    // nothing.
    connect(m_preview, &QAbstractButton::clicked, this, [this] {
        if (SettingsIsland* island = m_model.island())
            island->demoNotice();
    });
    // The nullopt stands where the sound cards pass their explanatory text; this card has none.
    auto* card = new SettingsCard(
        { L(QStringLiteral("通知")), QStringLiteral("bell.badge.fill"), std::nullopt, m_preview }, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    auto* notices = new RowToggle(new RowText(L(QStringLiteral("弹出通知")),
                                      L(QStringLiteral("会话等你批准、做完或出错时，从刘海下面弹出一条提示，边缘泛起一圈光。"))),
        { [this] { return m_model.notices(); },
            [this](bool on) {
                // The value is written to the preferences while the getter above asks the model,
                // so refresh() has to come after the write.
                m_model.prefs().setNotices(on);
                m_model.refresh();
                m_model.cheer();
            } });
    m_notices = notices->toggle();
    m_notices->setObjectName(QStringLiteral("noticesSwitch"));
    card->addRow(notices);
    card->addRow(new RowDivider);
    auto* chat = new RowToggle(new RowText(L(QStringLiteral("聊天新消息")),
                                   L(QStringLiteral("聊天未读数变多时也弹一条，点一下打开那个 App。只读它们 Dock "
                                                    "图标上的数字，不读消息内容。"))),
        { [this] { return m_model.wechatNotices(); },
            [this](bool on) {
                // Same order as for the notices switch: store, refresh the model, then cheer.
                m_model.prefs().setWechatNotices(on);
                m_model.refresh();
                m_model.cheer();
            } });
    m_chat = chat->toggle();
    m_chat->setObjectName(QStringLiteral("chatSwitch"));
    card->addRow(chat);

    // NoticeCard::update hides QWidget::update(), so these signals bring the switches up to date
    // instead of merely asking for a repaint.
    connect(&m_model, &SettingsModel::noticesChanged, this, &NoticeCard::update);
    connect(&m_model, &SettingsModel::wechatNoticesChanged, this, &NoticeCard::update);
    update();
}

// The chat switch depends on the notices switch. With notices off it still shows its own stored
// value but cannot be changed, and the preview button is disabled with it; turning notices on
// enables both again.
void NoticeCard::update()
{
    bool on = m_model.notices();
    m_notices->refresh();
    m_chat->refresh();
    m_preview->setEnabled(on);
    m_chat->setEnabled(on);
}

// Lays out icon, texts, picker, preview and switch from left to right. The picker stays empty
// until the closing update() fills it.
SoundEventRow::SoundEventRow(SoundCenter& sound, SoundEvent event, QWidget* parent)
    : QWidget(parent)
    , m_sound(sound)
    , m_event(event)
{
    // The event's id tells the rows apart. The child names soundPicker, soundPreview and
    // soundSwitch repeat in every row, so a lookup by name has to start from the row.
    setObjectName(QStringLiteral("soundRow.") + event.id());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    EventLook eventLook = look(event);
    layout->addWidget(new SettingsIcon(QString::fromLatin1(eventLook.symbol), eventLook.tint, 28), 0, Qt::AlignVCenter);
    QVBoxLayout* texts;
    auto* textColumn = column(nullptr, 2, &texts);
    texts->addWidget(new KitLabel(event.title(), TextStyle::body(), TextRole::primary));
    texts->addWidget(new KitLabel(event.detail(), TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap));
    // The only item with a stretch factor: the texts take the spare width, which keeps the
    // controls at the right edge aligned from row to row.
    layout->addWidget(textColumn, 1, Qt::AlignVCenter);
    layout->addSpacing(8);

    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("soundPicker"));
    m_picker->setFixedWidth(128);
    m_picker->setAccessibleName(event.title());
    // activated is sent for a user's choice and not for setCurrentIndex(), so update() can move
    // the selection without storing a sound or playing one.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        QString id = m_picker->itemData(index).toString();
        // An entry without data, such as a separator, yields an empty id and must not be stored.
        if (id.isEmpty())
            return;
        // preview() is given the event and not the sound, so the choice has to be stored before it
        // to be the one heard.
        m_sound.setSound(m_event, id);
        m_sound.preview(m_event);
    });
    layout->addWidget(m_picker, 0, Qt::AlignVCenter);

    // A pill draws its text and no icon: without the word the button would be an empty pill.
    m_preview = new PillButton(L(QStringLiteral("试听")), PillButton::Form::plain);
    m_preview->setObjectName(QStringLiteral("soundPreview"));
    m_preview->setAccessibleName(L(QStringLiteral("试听")));
    connect(m_preview, &QAbstractButton::clicked, this, [this] { m_sound.preview(m_event); });
    layout->addWidget(m_preview, 0, Qt::AlignVCenter);

    // The setter only writes to the centre. A row has no connection to the notifier; SoundPane
    // hears the change and calls update() on the rows.
    m_switch = new BrandSwitch(
        { [this] { return m_sound.isOn(m_event); }, [this](bool on) { m_sound.setOn(m_event, on); } });
    m_switch->setObjectName(QStringLiteral("soundSwitch"));
    m_switch->setAccessibleName(event.title());
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    update();
}

// The menu is filled before the selection is looked up, since findData() can only find entries
// already in the picker.
void SoundEventRow::update()
{
    // The menu: the synthesised sounds, then the theme's, each in the centre's order.
    QList<SoundChoice> choices = m_sound.choices();
    // The menu is refilled when the number of choices differs from the last fill. m_choiceCount
    // starts at 0, so the first non-empty list fills it.
    if (choices.size() != m_choiceCount) {
        // Clearing and refilling move the current index; the blocker keeps the picker from
        // announcing those passing states.
        QSignalBlocker blocker(m_picker);
        m_picker->clear();
        for (const QString& prefix : { QStringLiteral("synth."), QStringLiteral("system.") }) {
            // The separator is skipped while the menu is empty, so it never comes first. With
            // three synth. and two system. choices, entries 0 to 2 are followed by a separator at
            // 3 and the others at 4 and 5. A choice with neither prefix is not listed, though it
            // counts in m_choiceCount.
            if (m_picker->count() > 0)
                m_picker->insertSeparator(m_picker->count());
            for (const SoundChoice& choice : choices)
                if (choice.id.startsWith(prefix))
                    m_picker->addItem(choice.title, choice.id);
        }
        m_choiceCount = int(choices.size());
    }
    // A stored sound no longer offered shows as the built-in one: sound() answers that.
    int index = m_picker->findData(m_sound.sound(m_event));
    // findData() returns -1 for an id that is not in the menu, and setting -1 leaves the picker
    // with nothing selected.
    if (m_picker->currentIndex() != index) {
        QSignalBlocker blocker(m_picker);
        m_picker->setCurrentIndex(index);
    }
    bool on = m_sound.isOn(m_event);
    bool enabled = m_sound.enabled();
    // Picking a sound needs both the main switch and this event's switch. Preview and the event's
    // switch need only the main one, so an event that is off can still be heard and turned back
    // on.
    m_picker->setEnabled(on && enabled);
    m_preview->setEnabled(enabled);
    m_switch->setEnabled(enabled);
    if (m_switch->isOn() != on)
        m_switch->refresh();
}

// Builds three cards from top to bottom: alert sounds, interface sounds and the per-event list.
// Controls that update() has to reach later are kept as members; the rest is left to the widget
// tree.
SoundPane::SoundPane(SoundCenter& sound, QWidget* parent)
    : QWidget(parent)
    , m_sound(sound)
{
    setObjectName(QStringLiteral("soundPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* page = new SettingsPage(SettingsPane::sound, nullptr, content, this);
    outer->addWidget(page);
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);

    // 1. Alert sounds.
    auto* alerts = new SettingsCard({ L(QStringLiteral("提示音")), QStringLiteral("speaker.wave.2.fill"),
                                        L(QStringLiteral("锁屏或屏幕睡眠时不响。macOS 不让普通应用读「专注模式 / "
                                                         "勿扰」的状态（要苹果特批的权限），所以开专注模式时请用「夜间静音」或关掉提示音。系统静音时自然也听不到。")) },
        content);
    auto* enabled = new RowToggle(new RowText(L(QStringLiteral("提示音")),
                                      L(QStringLiteral("有组件提醒你时响一声：聊天、审批、会话完成或出错、额度重置、电量低。鼠标悬停不会响。"))),
        { [this] { return m_sound.enabled(); }, [this](bool on) { m_sound.setEnabled(on); } });
    m_enabled = enabled->toggle();
    m_enabled->setObjectName(QStringLiteral("alertsSwitch"));
    alerts->addRow(enabled);
    alerts->addRow(new RowDivider);

    QHBoxLayout* volumeLayout;
    // Kept as a member so that update() can disable label, slider and percentage in one call:
    // disabling a QWidget disables its children.
    m_volumeRow = hbox(0, &volumeLayout);
    m_volumeRow->setObjectName(QStringLiteral("volumeRow"));
    volumeLayout->addWidget(new KitLabel(L(QStringLiteral("音量")), TextStyle::body(), TextRole::primary));
    volumeLayout->addSpacing(12);
    volumeLayout->addStretch(1);
    QHBoxLayout* valueLayout;
    auto* value = hbox(8, &valueLayout);
    // The scheme is read once, at construction; update() does not recolour the two speaker
    // symbols.
    QColor secondary = Foreground::secondary(settingsContext(content).scheme);
    valueLayout->addWidget(new SymbolView(QStringLiteral("speaker.fill"), 11, QFont::Normal, secondary), 0,
        Qt::AlignVCenter);
    ValueSlider::Fields fields;
    fields.value = m_sound.volume();
    fields.range = { 0, 1 };
    // update() is called directly, so the percentage follows the handle without relying on the
    // centre's changed signal.
    fields.onChange = [this](double volume) {
        m_sound.setVolume(volume);
        update();
    };
    // Plays the sound now chosen for done, with that event's own gain, as a sample of the new
    // volume. onChange plays nothing itself, so a drag does not set off an alert at each step.
    fields.onCommit = [this] {
        m_sound.play(m_sound.sound(SoundEvent::done), SoundEvent(SoundEvent::done).gain(),
            QStringLiteral("preview done"));
    };
    fields.label = L(QStringLiteral("音量"));
    m_volume = new ValueSlider(std::move(fields));
    m_volume->setObjectName(QStringLiteral("volumeSlider"));
    m_volume->setFixedWidth(200);
    valueLayout->addWidget(m_volume, 0, Qt::AlignVCenter);
    valueLayout->addWidget(new SymbolView(QStringLiteral("speaker.wave.3.fill"), 11, QFont::Normal, secondary), 0,
        Qt::AlignVCenter);
    // Monospaced so the text does not jitter while the handle moves.
    m_volumeText = new KitLabel(percentText(m_sound.volume()), monospacedSystemFont(12), TextRole::secondary);
    m_volumeText->setObjectName(QStringLiteral("volumeText"));
    // A fixed width with right alignment keeps the percent sign in place as the text goes from
    // "5%" to "100%".
    m_volumeText->setFixedWidth(40);
    m_volumeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLayout->addWidget(m_volumeText, 0, Qt::AlignVCenter);
    volumeLayout->addWidget(value);
    alerts->addRow(m_volumeRow);
    alerts->addRow(new RowDivider);

    auto* quiet = new RowToggle(
        new RowText(L(QStringLiteral("夜间静音")), L(QStringLiteral("23:00 到 08:00 不响。"))),
        { [this] { return m_sound.quietHours(); }, [this](bool on) { m_sound.setQuietHours(on); } });
    // Both are kept: update() disables the whole row but refreshes only the switch inside it.
    m_quietRow = quiet;
    m_quiet = quiet->toggle();
    m_quiet->setObjectName(QStringLiteral("quietSwitch"));
    alerts->addRow(quiet);
    cards->addWidget(alerts);

    // 2. Interface sounds: their own switch, never gated by the alert switch.
    auto* interface = new SettingsCard({ L(QStringLiteral("界面操作音")), QStringLiteral("hand.tap.fill"),
                                           L(QStringLiteral("点标签、开关、选组件时的「嗒」，和拖滑杆时每个刻度的齿轮声。全部是程序合成的，只在你点或拖的时候响，悬停不响。音量跟上面的一起。")) },
        content);
    interface->setObjectName(QStringLiteral("interfaceCard"));
    auto* ui = new RowToggle(new RowText(L(QStringLiteral("界面操作音")),
                                 L(QStringLiteral("设置窗口里点一下、拖一下的轻响。和上面的提示音分开开关。"))),
        { [this] { return m_sound.uiEnabled(); }, [this](bool on) { m_sound.setUiEnabled(on); } });
    m_ui = ui->toggle();
    m_ui->setObjectName(QStringLiteral("uiSwitch"));
    interface->addRow(ui);
    QHBoxLayout* buttons;
    auto* buttonRow = hbox(8, &buttons);
    buttons->addStretch(1);
    m_uiPreview = new PillButton(L(QStringLiteral("试听")), PillButton::Form::plain);
    m_uiPreview->setObjectName(QStringLiteral("uiPreview"));
    connect(m_uiPreview, &QAbstractButton::clicked, this, [this] { m_sound.ui(QStringLiteral("ui.on"), 0.8f, 0.02); });
    buttons->addWidget(m_uiPreview);
    m_ratchet = new PillButton(L(QStringLiteral("试听齿轮声")), PillButton::Form::plain);
    m_ratchet->setObjectName(QStringLiteral("ratchetButton"));
    connect(m_ratchet, &QAbstractButton::clicked, this, &SoundPane::playRatchet);
    buttons->addWidget(m_ratchet);
    interface->addRow(buttonRow);
    cards->addWidget(interface);

    // 3. One row per event.
    auto* events = new SettingsCard({ L(QStringLiteral("每种提醒")), QStringLiteral("bell.and.waves.left.and.right.fill"),
                                        L(QStringLiteral("同一种提醒几秒内只响一次，两种提醒挤在一起时只响先到的那个。自带的声音是程序里合成的短音；也可以选 macOS 自带的提示音。")) },
        content);
    m_eventCard = events;
    // Dividers go between rows only, so n events give n rows and n - 1 dividers. m_rows holds
    // plain pointers, in allCases() order, for update() to walk; it does not delete them.
    for (size_t i = 0; i < SoundEvent::allCases().size(); ++i) {
        if (i > 0)
            events->addRow(new RowDivider);
        auto* row = new SoundEventRow(m_sound, SoundEvent::allCases()[i]);
        m_rows.push_back(row);
        events->addRow(row);
    }
    cards->addWidget(events);

    // One connection serves the whole page. Qt drops it when the pane is destroyed, so the centre
    // may outlive the pane.
    connect(m_sound.notifier(), &SoundCenterNotifier::changed, this, &SoundPane::update);
    update();
}

SoundPane::~SoundPane()
{
    // The queued callbacks do not touch the pane; cancelling them keeps ticks from sounding after
    // the page is gone.
    for (auto& task : m_ratchetTasks)
        task->cancel();
}

// Rounds to the nearest whole percent, with halves going away from zero: 0.5 gives "50%" and
// 0.125, which is 12.5, gives "13%".
QString SoundPane::percentText(double volume)
{
    return QString::number(std::lround(volume * 100)) + QLatin1Char('%');
}

void SoundPane::playRatchet()
{
    // A second click during a replay drops what is left of the first, so the two never overlap.
    for (auto& task : m_ratchetTasks)
        task->cancel();
    m_ratchetTasks.clear();
    Scheduler* scheduler = KitServices::current().scheduler;
    // Without a scheduler there is no replay, but an earlier one has already been cancelled.
    if (!scheduler)
        return;
    // Dividing by 5.0 keeps the fraction: positions run 0, 0.2, 0.4, 0.6, 0.8, 1 at delays 0, 0.06
    // and so on up to 0.30. The end stop follows at 0.42, a gap twice as long as the one between
    // ticks.
    for (int i = 0; i <= 5; ++i) {
        double position = i / 5.0;
        m_ratchetTasks.push_back(scheduler->after(0.06 * i, [position] { UIFeedback::tick(position); }));
    }
    m_ratchetTasks.push_back(scheduler->after(0.42, [] { UIFeedback::limit(); }));
}

// Safe to call repeatedly, since values are written only where they differ from what is shown. The
// main switch governs the volume row, the quiet-hours row and the event rows; the interface switch
// governs just its two preview buttons.
void SoundPane::update()
{
    bool enabled = m_sound.enabled();
    if (m_enabled->isOn() != enabled)
        m_enabled->refresh();
    m_volumeRow->setEnabled(enabled);
    // During a drag the slider already shows the value onChange stored and is left alone; it moves
    // only if the centre holds a different one.
    if (m_volume->value() != m_sound.volume())
        m_volume->setValue(m_sound.volume());
    QString percent = percentText(m_sound.volume());
    if (m_volumeText->text() != percent)
        m_volumeText->setText(percent);
    m_quietRow->setEnabled(enabled);
    if (m_quiet->isOn() != m_sound.quietHours())
        m_quiet->refresh();
    bool ui = m_sound.uiEnabled();
    if (m_ui->isOn() != ui)
        m_ui->refresh();
    m_uiPreview->setEnabled(ui);
    m_ratchet->setEnabled(ui);
    for (SoundEventRow* row : m_rows)
        row->update();
}

// TabScroll needs its content as a constructor argument, so a lambda called on the spot makes it.
// It runs before the members of NotifyTab exist and must not use them.
NotifyTab::NotifyTab(SettingsModel& model, SoundCenter& sound, QWidget* parent)
    : TabScroll(maxWidth, splitWidth, [&] {
        auto* content = new NotifyColumn(parent);
        return content;
    }(), parent)
{
    QVBoxLayout* layout;
    auto* stack = content();
    layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_notices = new NoticeCard(model, stack);
    m_notices->setObjectName(QStringLiteral("noticeCard"));
    layout->addWidget(m_notices);
    m_sound = new SoundPane(sound, stack);
    layout->addWidget(m_sound);
    // Takes up spare height below the cards, so they stay at the top of a tall window.
    layout->addStretch(1);
    setObjectName(QStringLiteral("notifyTab"));
}

NotifyTab* NotifyTab::make(SettingsModel& model, SoundCenter& sound)
{
    // The kit reads the embedded flag and the model from a view's parent when the view is made; the
    // tab content parents its tabs only after making them, so the tab is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* tab = new NotifyTab(model, sound, &staging);
    // staging is destroyed on return, and a QWidget deletes its children, so the tab has to be
    // detached first. The caller receives a widget without a parent and has to adopt it.
    tab->setParent(nullptr);
    return tab;
}

void NotifyTab::install()
{
    // Nothing is built here: the tab is made, and the shared sound centre asked for, when the
    // factory is called.
    SettingsTabContent::setFactory(
        SettingsTab::notify, [](SettingsModel& model) -> QWidget* { return make(model, SoundCenter::shared()); });
}
