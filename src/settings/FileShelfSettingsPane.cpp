/*
 * Builds three cards of controls over the shelf's preferences and keeps them in step with what is
 * stored. A user's choice is written to the preferences; their change signals, like those of the
 * store, lead to refresh(), which reads the stored values back into the controls, so no handler
 * updates a control itself. Choices the running shelf must act on are followed by apply(), after
 * the value is stored, because that call carries no values. The cards must be built before the
 * first refresh(), which uses their widgets without null checks. Both runtime callbacks and the
 * shortcut source may be empty, and each is tested before it is called.
 */
#include "settings/FileShelfSettingsPane.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/CardRows.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/Chip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Each value has to be one FileShelfRetentions::fromRaw accepts: the picker's handler ignores a
// choice it cannot convert. 0 is the choice titled as never.
constexpr int retentionDays[] = { 0, 1, 7, 30 };
constexpr double pickerRadius = 7;

// Draws a combo box as the kit's chips are drawn (the well, its rim, the text, a chevron), in the
// appearance of the page at paint time: Qt's own combo box follows the desktop's style, which knows
// nothing of the settings' colours. The popup stays Qt's.
class KitPickerLook final : public QObject {
public:
    using QObject::QObject;

protected:
    // One filter object serves every picker, so it keeps no state and reads everything from the
    // watched box. It returns true for a paint event only; all other events go on to the box.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QComboBox*>(watched);
        if (!box)
            return false;
        // The fill depends on the pointer being over the box, so entering and leaving must both
        // ask for a repaint. Qt sends these events only to widgets with WA_Hover, which picker()
        // sets.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            box->update();
            return false;
        }
        if (event->type() != QEvent::Paint)
            return false;
        QPainter painter(box);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = settingsContext(box).scheme;
        const bool enabled = box->isEnabled();
        // The last argument is 1 only for an enabled box under the pointer, so a disabled picker
        // shows no hover.
        const Chip::Look look = Chip::look(scheme, false, enabled, enabled && box->underMouse() ? 1 : 0);
        const QRectF r = box->rect();
        painter.fillPath(roundedPath(r, pickerRadius), look.fill);
        // A stroke is centred on its path, half of it on either side. The last argument of
        // roundedPath is that half: 0.25 for this 0.5 pen, 0.75 for the 1.5 focus ring below.
        painter.setPen(QPen(look.border, 0.5));
        painter.drawPath(roundedPath(r, pickerRadius, 0.25));

        // These numbers and the gap of 6 use up 10 + 10 + 9 + 6 = 35, one less than pickerRoom. A
        // box 112 wide leaves 77 for its text. Change them together with pickerRoom, or
        // fitToChoices() gives widths that cut the longest choice.
        constexpr double pad = 10;
        constexpr double chevron = 9;
        // Padding at both ends, the chevron and its gap: FileShelfSettingsPane::pickerRoom.
        const QRectF text(r.left() + pad, r.top(), r.width() - 2 * pad - chevron - 6, r.height());
        painter.setFont(box->font());
        painter.setPen(look.text);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(box->font()).elidedText(box->currentText(), Qt::ElideRight, text.width()));
        if (auto glyph
            = SymbolCache::image(QStringLiteral("chevron.up.chevron.down"), chevron, FontWeight::semibold, look.text)) {
            // The image's size is in device pixels and the painter works in logical ones: an image
            // 18 pixels wide with a ratio of 2 is drawn 9 wide.
            const QSizeF size = QSizeF(glyph->size()) / glyph->devicePixelRatio();
            painter.drawImage(
                QRectF(QPointF(r.right() - pad - size.width(), r.center().y() - size.height() / 2), size), *glyph);
        }
        // Qt's own focus mark is not drawn, since its painting is replaced, so keyboard focus has
        // to be shown here. The ring comes last to lie over the rim.
        if (box->hasFocus()) {
            painter.setPen(QPen(Brand::orange(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(roundedPath(r, pickerRadius, 0.75));
        }
        // Ends the event here; otherwise the box's own paintEvent would run next and draw Qt's
        // look over this one.
        return true;
    }
};

// The same string is an item's data, the key refresh() selects by and what fromName() turns back
// into a value, so all three must come from this function.
QString sensitivityRaw(FileShelfSensitivity sensitivity)
{
    return QString::fromStdString(FileShelfSensitivities::name(sensitivity));
}

// Every choice's value, in order.
QStringList values(const QComboBox& box)
{
    // Reads the items' data and not their texts: the "none" choice has a translated title but an
    // empty value, which is what fillShortcutChoices() compares.
    QStringList list;
    for (int i = 0; i < box.count(); ++i)
        list << box.itemData(i).toString();
    return list;
}

}

FileShelfSettingsPane::Runtime FileShelfSettingsPane::Runtime::shared()
{
    // Both functions look the shared runtime up when they are called, so making this struct does
    // not reach for it yet.
    return { [] { FileShelfRuntime::shared().applyPreferences(); },
        [](FileShelfIsland* island) { FileShelfRuntime::shared().open(island); } };
}

// The model, the preferences and the store are kept as references and must outlive the pane's use
// of them. The runtime and the shortcut source are taken over by move.
FileShelfSettingsPane::FileShelfSettingsPane(SettingsModel& model, FileShelfPrefs& prefs, FileShelfStore& store,
    Runtime runtime, Shortcuts shortcuts, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_prefs(prefs)
    , m_store(store)
    , m_runtime(std::move(runtime))
    , m_source(std::move(shortcuts))
{
    setObjectName(QStringLiteral("fileShelfSettingsPane"));
    // Has to exist before the cards are built, because picker() installs it on each combo box. The
    // pane owns it as its parent.
    m_pickerLook = new KitPickerLook(this);
    // Without a source the list stays empty, and the shortcut picker offers "none" and a saved
    // name, if there is one.
    if (m_source)
        m_shortcuts = m_source();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(buildShelfCard());
    column->addWidget(buildActionsCard());
    column->addWidget(buildCleanupCard());

    // Whoever changes them (this pane, the shelf panel, a reset), the controls show the stored values.
    for (auto signal : { &FileShelfPrefs::enabledChanged, &FileShelfPrefs::removeAfterDragChanged,
             &FileShelfPrefs::shakeChanged, &FileShelfPrefs::actionsChanged })
        connect(&m_prefs, signal, this, [this] { refresh(); });
    connect(&m_prefs, &FileShelfPrefs::sensitivityChanged, this, [this] { refresh(); });
    connect(&m_prefs, &FileShelfPrefs::shortcutChanged, this, [this] { refresh(); });
    connect(&m_prefs, &FileShelfPrefs::retentionChanged, this, [this] { refresh(); });
    connect(&m_store, &FileShelfStore::itemsChanged, this, [this] { refresh(); });
    connect(&m_store, &FileShelfStore::messageChanged, this, [this] { refresh(); });
    // refresh() works from the names held in m_shortcuts and does not ask the source, so a change
    // in the widget has to come through reloadShortcuts().
    NotificationCenter::defaultCenter().addObserver(
        ShortcutsStore::didChange, this, [this](const Notification&) { reloadShortcuts(); });
    // The signals above report later changes only; this call shows the present state. It also
    // gives the shortcut picker its first items.
    refresh();
}

QWidget* FileShelfSettingsPane::make(SettingsModel& model, QWidget* parent)
{
    // Compares addresses: only a model holding the standard defaults object itself gets the shared
    // preferences and runtime.
    if (&model.defaults() == &UserDefaults::standard()) {
        return new FileShelfSettingsPane(
            model, FileShelfPrefs::shared(), FileShelfStore::shared(), Runtime::shared(),
            [] { return ShortcutsStore::shared().file().picked; }, parent);
    }
    // A model over other defaults (a settings window of its own, a test) must not touch the program's
    // shelf: its preferences live in those defaults and no runtime acts on them.
    auto* prefs = new FileShelfPrefs(model.defaults());
    // The store is the shared one here too, but the pane only reads its items and message. The
    // empty Runtime makes apply() and the open button do nothing.
    auto* pane = new FileShelfSettingsPane(model, *prefs, FileShelfStore::shared(), Runtime {}, Shortcuts {}, parent);
    // The pane's constructor needs the preferences first, so they can be given their parent only
    // now. From here they are deleted with the pane.
    prefs->setParent(pane);
    return pane;
}

QString FileShelfSettingsPane::retentionTitle(int days)
{
    // 0 days gives the word for never; 7 fills the number into the "%d 天" pattern.
    return days == 0 ? L(QStringLiteral("从不")) : L10n::format(QStringLiteral("%d 天"), { days });
}

QComboBox* FileShelfSettingsPane::picker(const QString& labelKey)
{
    QComboBox* box = CardRows::picker(labelKey, {});
    box->setMinimumWidth(pickerMinimumWidth);
    // Qt sizes a combo box for its longest choice, however long; the label beside it comes first.
    box->setMaximumWidth(pickerMaximumWidth);
    // Set before any choices are measured: fitToChoices() takes its metrics from the box's font,
    // the one the filter also paints with.
    box->setFont(TextStyle::callout());
    box->setAttribute(Qt::WA_Hover);
    box->installEventFilter(m_pickerLook);
    return box;
}

QWidget* FileShelfSettingsPane::buildShelfCard()
{
    // The leading :: is needed because the class has a member named resetButton that would hide
    // the free function. The switches and pickers follow through the preferences' signals, and the
    // runtime is asked once, after all values are back.
    m_reset = ::resetButton(QStringLiteral("恢复默认"), [this] {
        m_prefs.reset();
        apply();
    });
    m_shelfCard = new SettingsCard({ L(QStringLiteral("文件暂存")), QStringLiteral("tray.fill"),
        L(QStringLiteral("暂存只保留文件引用。")), m_reset });
    m_shelfCard->setObjectName(QStringLiteral("fileShelfCard"));

    // The first function is read whenever the switch refreshes, the second runs when the user
    // flips it. Going through change() keeps an unchanged value from reaching the runtime.
    RowToggle* enabled
        = CardRows::toggle(QStringLiteral("启用文件暂存"), QStringLiteral("将 Finder 中的文件拖到灵动岛，即可暂存。"),
            { [this] { return m_prefs.enabled(); },
                [this](bool on) { change(m_prefs.enabled(), on, [this](bool v) { m_prefs.setEnabled(v); }); } });
    m_enabled = enabled->toggle();
    m_shelfCard->addRow(enabled);
    m_shelfCard->addRow(new RowDivider);

    // Kept as one widget so that refresh() can disable the label and the button together when the
    // shelf is off.
    m_itemsRow = new QWidget;
    m_itemsRow->setObjectName(QStringLiteral("fileShelfItemsRow"));
    auto* items = new QHBoxLayout(m_itemsRow);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(12);
    // The count is filled in by refresh().
    auto* itemsText = new RowText(L(QStringLiteral("暂存中的文件")), QString());
    m_itemsLabel = itemsText->detailLabel();
    items->addWidget(itemsText, 1, Qt::AlignVCenter);
    m_open = new PillButton(L(QStringLiteral("打开暂存井")), PillButton::Form::plain);
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        // A pane over other defaults has no open function, and calling an empty std::function
        // would throw.
        if (!m_runtime.open)
            return;
        // The settings model holds its island weakly: once it is gone the runtime picks an island itself.
        SettingsIsland* island = m_model.island();
        m_runtime.open(island ? island->shelfIsland() : nullptr);
    });
    items->addWidget(m_open, 0, Qt::AlignVCenter);
    m_shelfCard->addRow(m_itemsRow);

    // Plain text: a failure names files and system errors, never markup.
    m_message = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap);
    m_message->setObjectName(QStringLiteral("fileShelfMessage"));
    m_shelfCard->addRow(m_message);
    return m_shelfCard;
}

QWidget* FileShelfSettingsPane::buildActionsCard()
{
    m_actionsCard = new SettingsCard(
        { L(QStringLiteral("拖放与快捷动作")), QStringLiteral("cursorarrow.motionlines"), std::nullopt, nullptr });
    m_actionsCard->setObjectName(QStringLiteral("fileShelfActionsCard"));

    // Set directly and not through change(): the runtime is not asked to apply this preference.
    RowToggle* remove = CardRows::toggle(QStringLiteral("拖出后移除"),
        QStringLiteral("投递成功才移除引用。按住 Option 可保留，或在一分钟内撤销。"),
        { [this] { return m_prefs.removeAfterDrag(); }, [this](bool on) { m_prefs.setRemoveAfterDrag(on); } });
    m_removeAfterDrag = remove->toggle();
    m_actionsCard->addRow(remove);
    m_actionsCard->addRow(new RowDivider);

    RowToggle* shake = CardRows::toggle(QStringLiteral("晃动唤出暂存井"), QStringLiteral("拖动时快速左右来回晃动。"),
        { [this] { return m_prefs.shake(); },
            [this](bool on) { change(m_prefs.shake(), on, [this](bool v) { m_prefs.setShake(v); }); } });
    m_shake = shake->toggle();
    m_actionsCard->addRow(shake);

    m_sensitivity = picker(QStringLiteral("晃动灵敏度"));
    // The text is translated, the data is the stored name. Handlers and refresh() use only the
    // data, so the language does not affect what is saved.
    m_sensitivity->addItem(L(QStringLiteral("低")), sensitivityRaw(FileShelfSensitivity::low));
    m_sensitivity->addItem(L(QStringLiteral("中")), sensitivityRaw(FileShelfSensitivity::medium));
    m_sensitivity->addItem(L(QStringLiteral("高")), sensitivityRaw(FileShelfSensitivity::high));
    fitToChoices(m_sensitivity);
    // activated comes from the user's choice only, not from code that sets the index, so the
    // selection made by refresh() does not write back. A name that fromName() does not know leaves
    // the preference as it was.
    connect(m_sensitivity, &QComboBox::activated, this, [this](int index) {
        // Read when the next shake is sampled: nothing to apply.
        if (auto sensitivity
            = FileShelfSensitivities::fromName(m_sensitivity->itemData(index).toString().toStdString()))
            m_prefs.setSensitivity(*sensitivity);
    });
    // The row is kept because refresh() disables it, label and picker together, while shaking is
    // off.
    m_sensitivityRow = CardRows::labeled(QStringLiteral("晃动灵敏度"), m_sensitivity);
    m_actionsCard->addRow(m_sensitivityRow);
    m_actionsCard->addRow(new RowDivider);

    RowToggle* actions = CardRows::toggle(QStringLiteral("拖入时显示快捷动作"),
        QStringLiteral("拖到指定动作可隔空投送、压缩或运行所选快捷指令。"),
        { [this] { return m_prefs.actions(); },
            [this](bool on) { change(m_prefs.actions(), on, [this](bool v) { m_prefs.setActions(v); }); } });
    m_actions = actions->toggle();
    m_actionsCard->addRow(actions);

    // Left empty here: its choices depend on the widget's names and the saved one, so
    // fillShortcutChoices() adds and measures them.
    m_shortcut = picker(QStringLiteral("自定义快捷动作"));
    connect(m_shortcut, &QComboBox::activated, this,
        [this](int index) { m_prefs.setShortcut(m_shortcut->itemData(index).toString()); });
    m_shortcutRow = CardRows::labeled(
        new RowText(L(QStringLiteral("自定义快捷动作")), L(QStringLiteral("可选择「快捷指令」组件中已添加的指令。"))),
        m_shortcut);
    m_actionsCard->addRow(m_shortcutRow);
    return m_actionsCard;
}

QWidget* FileShelfSettingsPane::buildCleanupCard()
{
    m_cleanupCard = new SettingsCard(
        { L(QStringLiteral("自动清理")), QStringLiteral("clock.arrow.circlepath"), std::nullopt, nullptr });
    m_cleanupCard->setObjectName(QStringLiteral("fileShelfCleanupCard"));
    m_retention = picker(QStringLiteral("自动清理"));
    // The days are stored as text, such as "7". refresh() builds the same text with
    // QString::number to find the item, and the handler below turns it back into a number.
    for (int days : retentionDays)
        m_retention->addItem(retentionTitle(days), QString::number(days));
    fitToChoices(m_retention);
    connect(m_retention, &QComboBox::activated, this, [this](int index) {
        auto retention = FileShelfRetentions::fromRaw(m_retention->itemData(index).toString().toLongLong());
        // activated is also sent when the current choice is picked again; stopping here spares the
        // runtime a needless clean-up request.
        if (!retention || *retention == m_prefs.retention())
            return;
        m_prefs.setRetention(*retention);
        apply();
    });
    m_cleanupCard->addRow(CardRows::labeled(new RowText(L(QStringLiteral("清理未固定的引用")),
                                                L(QStringLiteral("固定的引用会保留，原始文件始终留在原处。"))),
        m_retention));
    return m_cleanupCard;
}

void FileShelfSettingsPane::fitToChoices(QComboBox* box)
{
    // Measures the texts as the picker draws them. A widest text of 60.2 gives 61 + 36 = 97,
    // raised to 112; 150.3 gives 187 and is kept; 250 gives 286, held to 240, and the filter then
    // cuts the text. A box without items gets 112.
    const QFontMetricsF metrics(box->font());
    double widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    const int wanted = int(std::ceil(widest)) + pickerRoom;
    box->setMinimumWidth(std::clamp(wanted, pickerMinimumWidth, pickerMaximumWidth));
}

// The caller passes the stored value as now, read before set runs. Equal values return without
// storing or applying.
void FileShelfSettingsPane::change(bool now, bool wanted, const std::function<void(bool)>& set)
{
    if (now == wanted)
        return;
    set(wanted);
    apply();
}

void FileShelfSettingsPane::apply()
{
    // Empty for a pane whose preferences no runtime acts on.
    if (m_runtime.applyPreferences)
        m_runtime.applyPreferences();
}

void FileShelfSettingsPane::reloadShortcuts()
{
    if (!m_source)
        return;
    // The comparison includes the order, so names that were only rearranged rebuild the choices
    // too.
    std::vector<QString> names = m_source();
    if (names == m_shortcuts)
        return;
    m_shortcuts = std::move(names);
    fillShortcutChoices();
}

void FileShelfSettingsPane::fillShortcutChoices()
{
    // "None", the widget's shortcuts, and a saved one the widget no longer has, so it stays shown.
    const QString& saved = m_prefs.shortcut();
    // The leading empty string stands for "none". With A and B in the widget and C saved, the list
    // becomes "", A, B, C; once another choice is saved, C is left out of the next fill.
    QStringList wanted { QString() };
    for (const QString& name : m_shortcuts)
        wanted << name;
    if (!saved.isEmpty() && !wanted.contains(saved))
        wanted << saved;
    // Clearing and refilling moves the current index several times. Listeners to the picker must
    // not see those passing states.
    QSignalBlocker blocker(m_shortcut);
    // refresh() comes here for changes that have nothing to do with shortcuts; equal lists leave
    // the items and the width alone.
    if (values(*m_shortcut) != wanted) {
        m_shortcut->clear();
        m_shortcut->addItem(L(QStringLiteral("无")), QString());
        // Starts at 1 because entry 0 was just added with its translated title.
        for (qsizetype i = 1; i < wanted.size(); ++i)
            m_shortcut->addItem(wanted[i], wanted[i]);
        fitToChoices(m_shortcut);
    }
    // Runs even when the items stayed, since the saved name may have changed. The search finds an
    // item because wanted holds the saved name or, for none, the empty entry.
    m_shortcut->setCurrentIndex(m_shortcut->findData(saved));
}

// Safe to call at any time after the cards are built, as it only reads stored values and sets
// controls.
void FileShelfSettingsPane::refresh()
{
    const bool enabled = m_prefs.enabled();
    m_enabled->refresh();
    m_removeAfterDrag->refresh();
    m_shake->refresh();
    m_actions->refresh();
    m_itemsLabel->setText(L10n::format(QStringLiteral("已暂存 %d 项"), { int(m_store.items().size()) }));
    m_itemsRow->setEnabled(enabled);
    const std::optional<QString>& message = m_store.message();
    // Without a message the old text is cleared as well as hidden.
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    // The first card stays enabled, or the switch that turns the shelf on again could not be
    // reached.
    m_actionsCard->setEnabled(enabled);
    m_cleanupCard->setEnabled(enabled);
    // Qt keeps a child disabled while its parent is. With the shelf off and shaking on, this row
    // still looks disabled and comes back together with its card.
    m_sensitivityRow->setEnabled(m_prefs.shake());
    m_shortcutRow->setEnabled(m_prefs.actions());
    CardRows::select(m_sensitivity, sensitivityRaw(m_prefs.sensitivity()));
    CardRows::select(m_retention, QString::number(int(m_prefs.retention())));
    fillShortcutChoices();
}
