#include "settings/WidgetsTab.h"

#include "foundation/L10n.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/WidgetDetail.h"
#include "settings/WidgetRow.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "widgets/LayoutModel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <set>

WidgetsTab::WidgetsTab(SettingsModel& model, QWidget* parent)
    : WideContent(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("widgetsTabContent"));
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(16);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(16);
    m_detail = new WidgetDetail(m_model);
    m_columns->addWidget(m_list, 0, Qt::AlignTop | Qt::AlignLeft);
    m_columns->addWidget(m_detail, 1, Qt::AlignTop);
    setWide(false);

    connect(&m_model, &SettingsModel::layoutChanged, this, [this] { scheduleRebuild(); });
    connect(&m_model, &SettingsModel::providerChanged, this, [this] { scheduleRebuild(); });
    connect(&m_model, &SettingsModel::selectedWidgetChanged, this, [this] {
        for (WidgetRow* row : m_rows)
            row->followSelection();
    });
    rebuildList();
}

WidgetsTab::~WidgetsTab()
{
    if (m_dialog)
        delete m_dialog.data();
}

QMessageBox* WidgetsTab::resetDialog() const
{
    return m_dialog.data();
}

TabScroll* WidgetsTab::make(SettingsModel& model)
{
    // The tab scroll answers the model's scroll requests; it finds the model in its parent's context.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* tab = new TabScroll(maxWidth, splitWidth, new WidgetsTab(model), &staging);
    tab->setParent(nullptr);
    return tab;
}

void WidgetsTab::install()
{
    SettingsTabContent::setFactory(SettingsTab::widgets, [](SettingsModel& model) { return make(model); });
}

void WidgetsTab::setWide(bool wide)
{
    m_wide = wide;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        m_list->setFixedWidth(int(listWidth));
        m_columns->setAlignment(m_list, Qt::AlignTop | Qt::AlignLeft);
    } else {
        m_list->setMinimumWidth(0);
        m_list->setMaximumWidth(QWIDGETSIZE_MAX);
        m_columns->setAlignment(m_list, Qt::Alignment());
    }
}

WidgetRow* WidgetsTab::row(WidgetKind kind) const
{
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [kind](WidgetRow* r) { return r->kind() == kind; });
    return it == m_rows.end() ? nullptr : *it;
}

void WidgetsTab::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuildList();
    });
}

void WidgetsTab::rebuildList()
{
    m_rebuildPending = false;
    // The row whose switch or arrow made the change is still on the stack: old rows go later.
    std::optional<WidgetKind> focused;
    for (WidgetRow* r : m_rows) {
        if (r->hasFocus() || r->isAncestorOf(QApplication::focusWidget()))
            focused = r->kind();
    }
    for (QWidget* card : m_cards) {
        m_listLayout->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    m_rows.clear();
    m_earCard = m_bodyCard = m_offCard = nullptr;
    m_catTip = nullptr;

    const LayoutModel& layout = m_model.layout();
    // A hand-edited layout may name a kind twice; each is listed once, where it first shows.
    std::set<WidgetKind> seen;
    auto firstTime = [&seen](WidgetKind kind) { return seen.insert(kind).second; };

    auto addRow = [this](SettingsCard* card, WidgetRow* row, bool first) {
        if (!first)
            card->addRow(new RowDivider);
        card->addRow(row);
        m_rows.push_back(row);
    };

    // 1. Beside the notch.
    std::vector<std::pair<WidgetKind, Placement>> ears;
    for (const auto& entry : m_model.earWidgets()) {
        if (firstTime(entry.first))
            ears.push_back(entry);
    }
    if (!ears.empty()) {
        m_earCard = new SettingsCard({ L(QStringLiteral("刘海两边")), QStringLiteral("rectangle.split.3x1"),
            std::nullopt, nullptr });
        bool first = true;
        for (const auto& [kind, placement] : ears) {
            addRow(m_earCard, new WidgetRow(m_model, kind, placement, std::nullopt), first);
            first = false;
        }
        m_cards.push_back(m_earCard);
    }

    // 2. Below the notch, always.
    m_reset = new PillButton(L(QStringLiteral("恢复默认布局…")), PillButton::Form::plain);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { confirmReset(); });
    m_bodyCard = new SettingsCard({ L(QStringLiteral("刘海下面（从左到右，一行放满了岛会往两边变宽）")),
        QStringLiteral("square.grid.3x2"),
        L(QStringLiteral("用 ‹ › 调整顺序；也可以在灵动岛上按住小组件直接拖，两边是同步的。")), m_reset });
    std::vector<WidgetKind> body;
    // The terminals strip first: it spans the body and keeps its place.
    if (std::find(layout.body.begin(), layout.body.end(), WidgetKind::terminals) != layout.body.end()
        && firstTime(WidgetKind::terminals))
        body.push_back(WidgetKind::terminals);
    std::vector<WidgetKind> movable;
    for (WidgetKind kind : SettingsModel::bodyOrder(layout)) {
        if (firstTime(kind))
            movable.push_back(kind);
    }
    body.insert(body.end(), movable.begin(), movable.end());
    if (body.empty()) {
        m_catTip = new CatTip(L(QStringLiteral("刘海下面还没有小组件。打开下面的开关，或在灵动岛上右键「编辑小组件…」拖进来。")),
            CatState::sleeping, std::nullopt);
        m_bodyCard->addRow(m_catTip);
    }
    bool first = true;
    for (WidgetKind kind : body) {
        WidgetRow::Moves moves;
        if (kind != WidgetKind::terminals) {
            const auto at = std::find(movable.begin(), movable.end(), kind) - movable.begin();
            moves.earlier = at > 0;
            moves.later = at + 1 < long(movable.size());
        }
        addRow(m_bodyCard, new WidgetRow(m_model, kind, Placement::body, moves), first);
        first = false;
    }
    m_cards.push_back(m_bodyCard);

    // 3. Not in the island.
    std::vector<WidgetKind> off;
    for (WidgetKind kind : m_model.offWidgets()) {
        if (firstTime(kind))
            off.push_back(kind);
    }
    if (!off.empty()) {
        m_offCard = new SettingsCard({ L(QStringLiteral("没放进灵动岛")), QStringLiteral("tray"), std::nullopt, nullptr });
        first = true;
        for (WidgetKind kind : off) {
            addRow(m_offCard, new WidgetRow(m_model, kind, std::nullopt, std::nullopt), first);
            first = false;
        }
        m_cards.push_back(m_offCard);
    }

    for (QWidget* card : m_cards)
        m_listLayout->addWidget(card);
    if (focused) {
        if (WidgetRow* again = row(*focused))
            again->setFocus();
    }
}

void WidgetsTab::confirmReset()
{
    if (m_dialog)
        return;
    auto* dialog = new QMessageBox(this);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(L(QStringLiteral("恢复默认布局？")));
    dialog->setText(L(QStringLiteral("恢复默认布局？")));
    QPushButton* restore = dialog->addButton(L(QStringLiteral("恢复默认布局")), QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(L(QStringLiteral("取消")), QMessageBox::RejectRole);
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, restore](QAbstractButton* button) {
        if (button == restore)
            m_model.apply(LayoutModel::standard(), QStringLiteral("reset"));
    });
    m_dialog = dialog;
    dialog->open();
}
