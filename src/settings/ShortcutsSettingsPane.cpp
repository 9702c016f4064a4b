#include "settings/ShortcutsSettingsPane.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "settings/OrderArrows.h"
#include "settings/SettingsModel.h"
#include "settings/ShortcutsFilter.h"
#include "settings/StatusDotLine.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/Spinner.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/shortcuts/ShortcutsStore.h"
#include "widgets/shortcuts/ShortcutsWidget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace {

template <typename View> void setText(View* view, const QString& text)
{
    if (view->text() != text)
        view->setText(text);
}

// Names stay on one line, cut at the end: a long one never widens or deepens its row.
KitLabel* oneLine(const QString& text, const QFont& font, TextRole role)
{
    auto* label = new KitLabel(text, font, role);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Brings `rows` (kept by name from the last call) in line with `names`: rows of names still there are
// moved only when out of place, new ones made, the others go. Nothing is rebuilt, so a switch being
// pressed keeps its press. Two scripts can list under one name ("x" and "x " trim alike): each row is
// reused at most once, and every row not reused goes.
template <typename Row, typename Make>
void placeRows(std::vector<Row*>& rows, const QStringList& names, QVBoxLayout* layout, Make make)
{
    std::multimap<QString, Row*> kept;
    for (Row* row : rows)
        kept.emplace(row->name(), row);
    std::vector<Row*> next;
    next.reserve(std::size_t(names.size()));
    for (const QString& name : names) {
        Row* row;
        if (auto found = kept.lower_bound(name); found != kept.end() && found->first == name) {
            row = found->second;
            kept.erase(found);
        } else {
            row = make(name);
        }
        int at = int(next.size());
        if (layout->indexOf(row) != at) {
            layout->removeWidget(row);
            layout->insertWidget(at, row);
        }
        next.push_back(row);
    }
    // Later, as the press that removed the name may still be running in its row.
    for (auto& [name, row] : kept) {
        layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows = std::move(next);
}

QStringList listOf(const std::vector<QString>& names)
{
    QStringList list;
    list.reserve(qsizetype(names.size()));
    for (const QString& name : names) {
        // A name picked twice in a hand-edited file shows once.
        if (!list.contains(name))
            list.push_back(name);
    }
    return list;
}

} // namespace

// MARK: model

ShortcutsSettingsModel::ShortcutsSettingsModel(
    std::function<void()> changed, std::function<void()> filtered, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
    , m_filtered(std::move(filtered))
{
    NotificationCenter::defaultCenter().addObserver(ShortcutsStore::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

void ShortcutsSettingsModel::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    if (m_filtered)
        m_filtered();
}

// MARK: picked row

ShortcutPickedRow::ShortcutPickedRow(ShortcutsStore& store, QString name, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_name(std::move(name))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(11);
    m_divider = new RowDivider;
    outer->addWidget(m_divider);

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(
        new IconTile(QStringLiteral("play.fill"), ShortcutsWidget::accent(), 24, true), 0, Qt::AlignVCenter);
    auto* text = new QWidget;
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = oneLine(m_name, TextStyle::body(), TextRole::primary);
    m_error = oneLine(QString(), TextStyle::caption(), TextRole::secondary);
    column->addWidget(m_title);
    column->addWidget(m_error);
    line->addWidget(text, 1, Qt::AlignVCenter);
    m_arrows = new OrderArrows([this](int step) { m_store.move(m_name, step); }, parent);
    line->addWidget(m_arrows, 0, Qt::AlignVCenter);
    m_run = new PillButton(L(QStringLiteral("运行")), PillButton::Form::plain);
    connect(m_run, &QAbstractButton::clicked, this, [this] { m_store.runShortcut(m_name); });
    line->addWidget(m_run, 0, Qt::AlignVCenter);
    outer->addLayout(line);
}

void ShortcutPickedRow::show(int index, int count)
{
    m_divider->setVisible(index > 0);
    auto error = m_store.lastError().constFind(m_name);
    bool failed = error != m_store.lastError().constEnd();
    setText(m_error, failed ? *error : QString());
    m_error->setVisible(failed);
    m_arrows->place(index, count);
    // Stays pressable while running: the store ignores a second run of the same shortcut.
    bool running = m_store.runs().value(m_name) == ShortcutsStore::running;
    QString title = running ? L(QStringLiteral("运行中…")) : L(QStringLiteral("运行"));
    if (m_run->text() != title) {
        m_run->setText(title);
        m_run->updateGeometry();
    }
}

// MARK: list row

namespace {

// The row's measures, as the kit's toggle rows have them: 11 points from the divider to the line, the
// switch 12 points clear of the name.
constexpr int dividerGap = 11;
constexpr int switchGap = 12;

}

ShortcutListRow::ShortcutListRow(ShortcutsStore& store, QString name, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
{
    m_divider = new RowDivider(this);
    m_label = oneLine(m_name, TextStyle::body(), TextRole::primary);
    m_label->setParent(this);
    QString shortcut = m_name;
    m_switch
        = new BrandSwitch(BoolBinding { [&store, shortcut] {
                                           const std::vector<QString>& picked = store.file().picked;
                                           return std::find(picked.begin(), picked.end(), shortcut) != picked.end();
                                       },
                              [&store, shortcut](bool on) { store.setPicked(shortcut, on); } },
            this);
    m_switch->setAccessibleName(m_name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShortcutListRow::setFirst(bool first)
{
    if (first == m_first)
        return;
    m_first = first;
    m_divider->setVisible(!first);
    updateGeometry();
    place();
}

QSize ShortcutListRow::sizeHint() const
{
    QSize label = m_label->sizeHint();
    QSize toggle = m_switch->sizeHint();
    int line = std::max(label.height(), toggle.height());
    int top = m_first ? 0 : m_divider->minimumHeight() + dividerGap;
    return { label.width() + switchGap + toggle.width(), top + line };
}

QSize ShortcutListRow::minimumSizeHint() const
{
    QSize hint = sizeHint();
    return { m_switch->sizeHint().width() + switchGap + 1, hint.height() };
}

void ShortcutListRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ShortcutListRow::place()
{
    const int w = width();
    int top = 0;
    if (!m_first) {
        int h = m_divider->minimumHeight();
        m_divider->setGeometry(0, 0, w, h);
        top = h + dividerGap;
    }
    QSize toggle = m_switch->sizeHint();
    int line = std::max(m_label->sizeHint().height(), toggle.height());
    m_switch->setGeometry(w - toggle.width(), top + (line - toggle.height()) / 2, toggle.width(), toggle.height());
    int labelHeight = m_label->sizeHint().height();
    m_label->setGeometry(0, top + (line - labelHeight) / 2, std::max(1, w - toggle.width() - switchGap), labelHeight);
}

// MARK: page

ShortcutsSettingsPane::ShortcutsSettingsPane(SettingsModel& model, ShortcutsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("shortcutsSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(new WidgetPlacementCard(model, WidgetKind::shortcuts));

    auto* picked
        = new SettingsCard({ L(QStringLiteral("灵动岛上的快捷指令")), QStringLiteral("square.stack.3d.up.fill"),
            L(QStringLiteral(
                "在灵动岛上点一下就在后台运行（和在「快捷指令」App 里点运行一样，需要的权限由快捷指令自己问）。用 "
                "‹ › 调整顺序。")),
            nullptr });
    m_tip = new CatTip(L(QStringLiteral("还没选：在下面的列表里打开几个。")), CatState::fishing, std::nullopt);
    picked->addRow(m_tip);
    m_pickedArea = new QWidget;
    m_pickedLayout = new QVBoxLayout(m_pickedArea);
    m_pickedLayout->setContentsMargins(0, 0, 0, 0);
    m_pickedLayout->setSpacing(11);
    picked->addRow(m_pickedArea);
    column->addWidget(picked);

    m_refresh = new PillButton(L(QStringLiteral("刷新")), PillButton::Form::plain);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_store.refreshList(); });
    auto* all = new SettingsCard(
        { L(QStringLiteral("我的快捷指令")), QStringLiteral("list.bullet"), std::nullopt, m_refresh });
    m_spinner = new Spinner(16);
    all->addRow(m_spinner);
    m_errorLine = new StatusDotLine(QString(), false);
    all->addRow(m_errorLine);
    m_empty = new KitLabel(L(QStringLiteral("没有找到快捷指令。可以在「快捷指令」App 里新建。")), TextStyle::callout(),
        TextRole::secondary, KitLabel::Lines::wrap);
    all->addRow(m_empty);
    m_filterField = new QLineEdit;
    m_filterField->setPlaceholderText(L(QStringLiteral("筛选")));
    m_filterField->setClearButtonEnabled(true);
    connect(m_filterField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_live)
            m_live->setFilter(text);
    });
    all->addRow(m_filterField);
    m_listArea = new QWidget;
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(11);
    all->addRow(m_listArea);
    column->addWidget(all);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::shortcuts, nullptr, content, this));

    // Typing in the filter only shows and hides rows; nothing else is read again.
    m_live = new ShortcutsSettingsModel([this] { refresh(); }, [this] { applyFilter(); }, this);
    refresh();
}

ShortcutsSettingsPane::~ShortcutsSettingsPane() = default;

QWidget* ShortcutsSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new ShortcutsSettingsPane(model, ShortcutsStore::shared(), &staging);
    pane->setParent(nullptr);
    return pane;
}

void ShortcutsSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_store.all().isEmpty())
        m_store.refreshList();
}

void ShortcutsSettingsPane::refresh()
{
    placePicked();

    const bool listing = m_store.listing();
    const std::optional<QString>& error = m_store.listError();
    m_refresh->setEnabled(!listing);
    m_spinner->setVisible(listing);
    if (error)
        m_errorLine->set(*error, false);
    m_errorLine->setVisible(error.has_value());
    m_empty->setVisible(!listing && !error && m_store.all().isEmpty());
    m_filterField->setVisible(m_store.all().size() >= filterFrom);
    {
        QSignalBlocker quiet(m_filterField);
        setText(m_filterField, m_live ? m_live->filter() : QString());
    }
    placeList();
    applyFilter();
}

void ShortcutsSettingsPane::placePicked()
{
    QStringList names = listOf(m_store.file().picked);
    placeRows(m_pickedRows, names, m_pickedLayout,
        [this](const QString& name) { return new ShortcutPickedRow(m_store, name, m_pickedArea); });
    const int count = int(m_pickedRows.size());
    for (int i = 0; i < count; ++i)
        m_pickedRows[std::size_t(i)]->show(i, count);
    m_tip->setVisible(m_pickedRows.empty());
    m_pickedArea->setVisible(!m_pickedRows.empty());
}

void ShortcutsSettingsPane::placeList()
{
    // The previous names stay while a listing runs: the store keeps them until the new ones arrive.
    placeRows(m_listRows, m_store.all(), m_listLayout,
        [this](const QString& name) { return new ShortcutListRow(m_store, name, m_listArea); });
    for (ShortcutListRow* row : m_listRows)
        row->toggle()->refresh();
}

void ShortcutsSettingsPane::applyFilter()
{
    const QString text = m_live ? m_live->filter() : QString();
    // One search per filter text, reused for every name; made again only when the text or the
    // interface locale changed.
    const QString locale = L10n::localeName();
    if (!m_filter || m_filter->text() != text || m_filterLocale != locale) {
        m_filter = std::make_unique<ShortcutsFilter>(text, locale);
        m_filterLocale = locale;
    }
    std::vector<bool> passes;
    passes.reserve(m_listRows.size());
    bool any = false;
    int changes = 0;
    for (ShortcutListRow* row : m_listRows) {
        passes.push_back(m_filter->passes(row->name()));
        any = any || passes.back();
        changes += row->isHidden() == passes.back();
    }
    // Showing a row of a visible list activates every layout up the tree, once per row; with the list
    // hidden meanwhile, a keystroke that shows hundreds of rows lays the page out once.
    const bool batch = changes > 1 && m_listArea->isVisible();
    if (batch)
        m_listArea->hide();
    bool first = true;
    for (std::size_t i = 0; i < m_listRows.size(); ++i) {
        ShortcutListRow* row = m_listRows[i];
        if (passes[i]) {
            row->setFirst(first);
            first = false;
        }
        if (row->isHidden() == passes[i])
            row->setVisible(passes[i]);
    }
    m_listArea->setVisible(any);
}

std::vector<ShortcutListRow*> ShortcutsSettingsPane::shownListRows() const
{
    std::vector<ShortcutListRow*> shown;
    for (ShortcutListRow* row : m_listRows) {
        if (!row->isHidden())
            shown.push_back(row);
    }
    return shown;
}
