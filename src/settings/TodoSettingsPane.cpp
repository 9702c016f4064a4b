#include "settings/TodoSettingsPane.h"

#include "foundation/DateFormatter.h"
#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/reminders/ReminderStore.h"
#include "platform/reminders/VdirReminderStore.h"
#include "settings/GeneralPane.h"
#include "settings/PhotosSettingsPane.h"
#include "settings/NotesSettingsPane.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetListCard.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/todo/TodoWidget.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// A priority outside 1 to 3 reads as none, the same as 0.
QString levelName(int priority)
{
    switch (priority) {
    case 1:
        return L(QStringLiteral("低"));
    case 2:
        return L(QStringLiteral("中"));
    case 3:
        return L(QStringLiteral("高"));
    default:
        return L(QStringLiteral("无"));
    }
}

// A stored due far outside any calendar still formats: held to the years a date can name.
double displayable(double seconds)
{
    constexpr double first = -62135596800.0; // year 1
    constexpr double last = 253402300799.0; // the end of 9999
    // The finite check comes first because clamping does not catch NaN, and converting NaN to an
    // integer is undefined. Such a value becomes 0, the start of 1970. The upper bound times 1000
    // is about 2.5e14, which still fits the 64-bit milliseconds in dateText().
    return std::isfinite(seconds) ? std::clamp(seconds, first, last) : 0.0;
}

// Without a due date the button invites the user to add one. Otherwise the stored seconds are
// turned into the milliseconds the formatter takes, so 86400 is passed as 86400000.
QString dateText(const std::optional<double>& due)
{
    if (!due)
        return L(QStringLiteral("加日期"));
    return L10n::formatter(QStringLiteral("MMMd"), L10n::DayPeriod::keep)->format(qint64(displayable(*due) * 1000));
}

// The menu belongs to the button and starts empty; the row fills it just before it opens.
// InstantPopup opens it on the press itself, with no separate click action.
QToolButton* menuButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(systemFont(11));
    button->setMenu(new QMenu(button));
    return button;
}

} // namespace

// MARK: model

TodoSettingsModel::TodoSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // The count goes up before the callback runs, and an empty callback is allowed.
    NotificationCenter::defaultCenter().addObserver(TodoStore::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

// MARK: row

TodoRow::TodoRow(TodoStore& store, const TodoItem& item, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_item(item)
{
    // The widgets are made once and without the item's content. The show() call at the end fills
    // them, and the list card uses the same call later to put another item into this row.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(11);
    m_divider = new RowDivider;
    outer->addWidget(m_divider);

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    ColorScheme scheme = settingsContext(parent).scheme;
    m_check = new SymbolButton(QStringLiteral("circle"), TodoPriority::color(0));
    // The id is read from m_item at the moment of the click, so a row that was given another item
    // acts on the one it shows now.
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_store.toggle(m_item.id); });
    line->addWidget(m_check, 0, Qt::AlignVCenter);
    m_title = new KitLabel(QString(), TextStyle::body(), TextRole::primary);
    m_title->setTextFormat(Qt::PlainText);
    line->addWidget(m_title, 1, Qt::AlignVCenter);

    m_priority = menuButton(this);
    // Filled on each opening, so the entries belong to the item the row holds at that time.
    connect(m_priority->menu(), &QMenu::aboutToShow, this, [this] { fillPriorityMenu(); });
    line->addWidget(m_priority, 0, Qt::AlignVCenter);
    m_date = menuButton(this);
    m_date->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The symbol may be unavailable; the button then shows the date text alone.
    if (auto calendar
        = SymbolCache::image(QStringLiteral("calendar"), 11, FontWeight::regular, Foreground::secondary(scheme))) {
        m_date->setIcon(QIcon(QPixmap::fromImage(*calendar)));
    }
    connect(m_date->menu(), &QMenu::aboutToShow, this, [this] { fillDateMenu(); });
    line->addWidget(m_date, 0, Qt::AlignVCenter);

    m_delete = new SymbolButton(QStringLiteral("trash"), Foreground::secondary(scheme));
    m_delete->setToolTip(L(QStringLiteral("删除")));
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_store.remove(m_item.id); });
    line->addWidget(m_delete, 0, Qt::AlignVCenter);
    outer->addLayout(line);
    show(item);
}

// Puts an item into the row, replacing the one before. It hides QWidget::show(), so showing the
// widget itself needs the qualified call.
void TodoRow::show(const TodoItem& item)
{
    m_item = item;
    // A finished to-do without priority still shows its mark in a colour.
    int level = item.done ? std::max(item.priority, 1) : item.priority;
    // A done item with priority 0 takes the colour of level 1, while the priority button below
    // still reads none because it uses the item's own value.
    m_check->setSymbol(
        item.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), TodoPriority::color(level));
    showListTitle(m_title, item.title, item.done);
    QString priority = L(QStringLiteral("优先级")) + QLatin1Char(' ') + levelName(item.priority);
    if (m_priority->text() != priority)
        m_priority->setText(priority);
    QString date = dateText(item.due);
    if (m_date->text() != date)
        m_date->setText(date);
}

// Fills the menu and returns it without opening it, so the caller finds current entries even
// though aboutToShow was not sent.
QMenu* TodoRow::priorityMenu()
{
    fillPriorityMenu();
    return m_priority->menu();
}

QMenu* TodoRow::dateMenu()
{
    fillDateMenu();
    return m_date->menu();
}

void TodoRow::fillPriorityMenu()
{
    // Clearing deletes the actions the menu owns, so a pointer to an action from an earlier
    // filling must not be kept.
    QMenu* menu = m_priority->menu();
    menu->clear();
    for (int level : { 3, 2, 1, 0 }) {
        // Copied into the action, so the choice goes to the to-do the menu was opened for even if
        // the row has been given another item meanwhile.
        QString id = m_item.id;
        menu->addAction(levelName(level), this,
            [this, id, level] { m_store.edit(id, [level](TodoItem& item) { item.priority = level; }); });
    }
}

void TodoRow::fillDateMenu()
{
    QMenu* menu = m_date->menu();
    menu->clear();
    // The number is the count of days from today that setDue() adds. The texts are UTF-8 keys,
    // translated by L() when the menu is filled.
    const std::pair<const char*, int> choices[] = { { "今天", 0 }, { "明天", 1 }, { "后天", 2 }, { "一周后", 7 } };
    for (auto [text, days] : choices)
        menu->addAction(L(QString::fromUtf8(text)), this, [this, days] { setDue(days); });
    // Removing the date is offered only when there is one.
    if (m_item.due) {
        menu->addSeparator();
        QString id = m_item.id;
        menu->addAction(L(QStringLiteral("去掉日期")), this,
            [this, id] { m_store.edit(id, [](TodoItem& item) { item.due.reset(); }); });
    }
}

// Today is taken from the store rather than from the system clock, so the offsets count from the
// day the store is using.
void TodoRow::setDue(int days)
{
    // Midnight of the chosen day, counted in calendar days so a clock change on the way costs no hour.
    QDate today = QDateTime::fromSecsSinceEpoch(qint64(m_store.today().start), QTimeZone::systemTimeZone()).date();
    // On 28 January, 7 days gives 4 February at 00:00 local time. Adding 7 times 86400 seconds
    // instead would miss midnight by an hour if the clocks changed in between.
    double due = double(QDateTime(today.addDays(days), QTime(0, 0), QTimeZone::systemTimeZone()).toSecsSinceEpoch());
    m_store.edit(m_item.id, [due](TodoItem& item) { item.due = due; });
}

// MARK: page

TodoSettingsPane::Environment TodoSettingsPane::Environment::standard()
{
    // The versions used by the running app: the folder lives in the standard user defaults and is
    // read from there on each call.
    Environment env;
    env.folder = [] { return QString::fromStdString(VdirReminderStore::folderIn(UserDefaults::standard())); };
    env.setFolder = [](const QString& folder) {
        UserDefaults::standard().setString(VdirReminderStore::folderKey, folder.toStdString());
    };
    env.chooseFolder = [](QWidget* parent, const QString& start, std::function<void(const QString&)> chosen) {
        // Not run in a loop of its own: the settings window and the island go on while it is open.
        auto* dialog = new QFileDialog(parent);
        // open() returns at once and nobody keeps the pointer, so the dialog has to delete itself
        // when it closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        QDir at(start);
        while (!at.exists() && !at.isRoot() && at.cdUp()) { }
        // If no existing folder was found from the start path, the dialog begins in the home
        // folder.
        dialog->setDirectory(at.exists() ? at.absolutePath() : QDir::homePath());
        dialog->setLabelText(QFileDialog::Accept, L(QStringLiteral("选择")));
        // The signal comes only when a folder is accepted, so cancelling never calls chosen.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& folder) {
            if (!folder.isEmpty())
                chosen(folder);
        });
        dialog->open();
    };
    env.home = [] { return QDir::homePath(); };
    return env;
}

TodoSettingsPane::TodoSettingsPane(SettingsModel& model, TodoStore& store, QWidget* parent)
    : TodoSettingsPane(model, store, Environment::standard(), parent)
{
}

// Each function in the environment may be empty, since the callers here test them before use.
TodoSettingsPane::TodoSettingsPane(SettingsModel& model, TodoStore& store, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_env(std::move(environment))
{
    setObjectName(QStringLiteral("todoSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(new WidgetPlacementCard(model, WidgetKind::todo));

    m_list = new WidgetListCard(
        { L(QStringLiteral("待办")), QStringLiteral("checklist"),
            L(QStringLiteral("在灵动岛上：点 + 直接打字，回车添加；开头加 ! / !! / !!! 是低 / 中 / "
                             "高优先级。点圆圈勾掉，鼠标停在一行上点 × 删除。灵动岛里最多显示 4 "
                             "条（先显示没做完的）。")),
            nullptr },
        L(QStringLiteral("新待办")), [this](const QString& text) { m_store.add(text); }, [this] { clearDone(); });
    m_list->rowList()->setHooks(
        { [this](std::size_t index, QWidget* parent) { return new TodoRow(m_store, m_listed[index], parent); },
            [this](QWidget* row, std::size_t index) { static_cast<TodoRow*>(row)->show(m_listed[index]); } });
    column->addWidget(m_list);

    auto* sync = new SettingsCard({ L(QStringLiteral("和「提醒事项」同步")),
        QStringLiteral("arrow.triangle.2.circlepath"),
        L(QStringLiteral("打开后和「提醒事项」的默认列表双向同步（新增、勾掉、删除、改名、优先级、日期）。只有打开这"
                         "个开关时 macOS 才会问一次提醒事项权限；不打开就完全不碰提醒事项。")),
        nullptr });
    m_syncText = new RowText(L(QStringLiteral("双向同步")), QString());
    auto* toggle = new RowToggle(m_syncText,
        BoolBinding { [this] { return m_store.file().syncReminders; }, [this](bool on) { m_store.setSync(on); } });
    m_switch = toggle->toggle();
    sync->addRow(toggle);
    m_syncDivider = new RowDivider;
    sync->addRow(m_syncDivider);
    m_syncNow = new PillButton(L(QStringLiteral("现在同步")), PillButton::Form::plain);
    connect(m_syncNow, &QAbstractButton::clicked, this, [this] { m_store.sync(); });
    // The button gets a row widget of its own because refresh() hides it through parentWidget().
    // Putting the button straight into a larger container would hide that container too.
    auto* syncLine = new QWidget;
    auto* line = new QHBoxLayout(syncLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(m_syncNow);
    line->addStretch(1);
    sync->addRow(syncLine);

    // The folder the footer talks about, and another one to choose.
    auto* folderLine = new QWidget;
    auto* folderRow = new QHBoxLayout(folderLine);
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->setSpacing(8);
    folderRow->addWidget(new KitLabel(L(QStringLiteral("文件夹")), TextStyle::caption(), TextRole::secondary), 0,
        Qt::AlignVCenter);
    // Shortened in the middle, so the start of a long path and the folder's own name both stay
    // readable.
    m_folder = new MiddleElidedLabel(TextStyle::caption(), TextRole::secondary);
    m_folder->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    folderRow->addWidget(m_folder, 1, Qt::AlignVCenter);
    m_chooseFolder = new PillButton(L(QStringLiteral("换一个文件夹…")), PillButton::Form::plain);
    connect(m_chooseFolder, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
    folderRow->addWidget(m_chooseFolder, 0, Qt::AlignVCenter);
    sync->addFooterView(folderLine);
    column->addWidget(sync);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::todo, nullptr, content, this));

    // Comes after every control exists, because refresh() touches the list, the switch, the sync
    // row and the folder label.
    m_live = new TodoSettingsModel([this] { refresh(); }, this);
    refresh();
}

QWidget* TodoSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new TodoSettingsPane(model, TodoStore::shared(), &staging);
    pane->setParent(nullptr);
    return pane;
}

std::vector<TodoRow*> TodoSettingsPane::rows() const
{
    return m_list->rows<TodoRow>();
}

KitLabel* TodoSettingsPane::syncDetail() const
{
    return m_syncText->detailLabel();
}

void TodoSettingsPane::refresh()
{
    // A reference into the store, so nothing in this method may edit the store while it is in use.
    // The sorted list below is a copy that stays valid for the row hooks.
    const TodoFile& file = m_store.file();
    m_listed = WidgetListCard::sorted(file.items);
    // Every to-do row is one line high.
    m_list->place(m_listed, [](const TodoItem&) { return 0; });
    // The clear button shows as soon as one item is done, and goes when the last done item is
    // removed.
    m_list->setClearShown(std::any_of(file.items.begin(), file.items.end(), [](const TodoItem& i) { return i.done; }));

    m_switch->refresh();
    KitLabel* detail = m_syncText->detailLabel();
    detail->setTextFormat(Qt::PlainText);
    if (detail->text() != m_store.syncStatus())
        detail->setText(m_store.syncStatus());
    detail->setVisible(!m_store.syncStatus().isEmpty());
    // Read each time: access can be granted or withdrawn while the page shows.
    ReminderStore* reminders = m_store.eventStore();
    // No reminder store counts as no access. The sync button's row needs both the switch and full
    // access: with the switch on but access refused, only the status text can show.
    bool access = reminders && reminders->authorizationStatus() == ReminderAuthorization::FullAccess;
    m_syncShown = file.syncReminders && access;
    m_syncDivider->setVisible(m_syncShown);
    m_syncNow->parentWidget()->setVisible(m_syncShown);
    showFolder();
}

void TodoSettingsPane::showFolder()
{
    // Read each time: the folder is a user default that more than this page can change.
    const QString folder = m_env.folder ? m_env.folder() : QString();
    const QString shown = GeneralPane::abbreviateHome(folder, m_env.home ? m_env.home() : QString());
    if (m_folder->text() != shown) {
        m_folder->setText(shown);
        m_folder->update();
    }
    // The tooltip carries the full path, as the label has the home folder abbreviated and may be
    // elided too.
    m_folder->setToolTip(folder);
}

void TodoSettingsPane::chooseFolder()
{
    if (!m_env.chooseFolder)
        return;
    // The dialog is parented to the window, not to this page, so the page can be destroyed while
    // it is open. The QPointer is then null and the choice is dropped.
    QPointer<TodoSettingsPane> page(this);
    m_env.chooseFolder(window(), m_env.folder ? m_env.folder() : QString(), [page](const QString& chosen) {
        if (!page || !page->m_env.setFolder)
            return;
        const QString before = page->m_env.folder ? page->m_env.folder() : QString();
        // Compared in cleaned form, so "/home/u/lists/" and "/home/u/lists" count as the same
        // folder. Choosing the current folder again thus does not announce a new list.
        if (QDir::cleanPath(chosen) == QDir::cleanPath(before))
            return;
        // Saved before listChanged() is called, so whatever reads the folder in response finds the
        // new one.
        page->m_env.setFolder(QDir::cleanPath(chosen));
        // The list is another one now; the store takes it as newly chosen and renders this page again.
        page->m_store.listChanged();
        page->showFolder();
    });
}

void TodoSettingsPane::clearDone()
{
    // A copy: each deletion changes the list and renders the page again.
    std::vector<TodoItem> items = m_store.file().items;
    // Removal goes by id, so it does not matter that positions in the store shift. Of A done, B
    // open and C done, the calls remove A and then C, and B stays.
    for (const TodoItem& item : items) {
        if (item.done)
            m_store.remove(item.id);
    }
}
