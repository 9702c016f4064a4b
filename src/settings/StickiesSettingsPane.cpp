#include "settings/StickiesSettingsPane.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "settings/NotesSettingsPane.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetListCard.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/stickies/StickiesWidget.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// MARK: model

StickiesSettingsModel::StickiesSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    NotificationCenter::defaultCenter().addObserver(StickyBoard::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

// MARK: row

StickySettingsRow::StickySettingsRow(
    StickyBoard& board, std::function<double()> now, const StickyItem& item, QWidget* parent)
    : QWidget(parent)
    , m_board(board)
    , m_now(std::move(now))
    , m_item(item)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    outer->addWidget(new RowDivider);

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    ColorScheme scheme = settingsContext(parent).scheme;
    m_check = new SymbolButton(QStringLiteral("circle"), StickiesWidget::accent());
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_board.toggle(m_item.id); });
    line->addWidget(m_check, 0, Qt::AlignVCenter);
    m_title = new KitLabel(QString(), TextStyle::body(), TextRole::primary);
    m_title->setTextFormat(Qt::PlainText);
    line->addWidget(m_title, 1, Qt::AlignVCenter);
    m_delete = new SymbolButton(QStringLiteral("trash"), Foreground::secondary(scheme));
    m_delete->setToolTip(L(QStringLiteral("删除")));
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_board.remove(m_item.id); });
    line->addWidget(m_delete, 0, Qt::AlignVCenter);
    outer->addLayout(line);

    m_dueLine = new QWidget;
    auto* due = new QHBoxLayout(m_dueLine);
    due->setContentsMargins(0, 0, 0, 0);
    due->setSpacing(8);
    m_setTime = new PillButton(L(QStringLiteral("设个时间")), PillButton::Form::plain);
    connect(m_setTime, &QAbstractButton::clicked, this, [this] {
        double at = m_now() + 3600;
        m_board.edit(m_item.id, [at](StickyItem& note) { note.due = at; });
    });
    due->addWidget(m_setTime);
    m_picker = new QDateTimeEdit;
    m_picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_picker->setAccessibleName(L(QStringLiteral("提醒时间")));
    // A time typed digit by digit is written once it is finished, not at each digit: a passing
    // "1" on the way to "13" would otherwise be a due time of its own.
    m_picker->setKeyboardTracking(false);
    connect(m_picker, &QDateTimeEdit::dateTimeChanged, this, [this] { picked(); });
    due->addWidget(m_picker);
    m_noTime = new PillButton(L(QStringLiteral("不设时间")), PillButton::Form::plain);
    connect(m_noTime, &QAbstractButton::clicked, this,
        [this] { m_board.edit(m_item.id, [](StickyItem& note) { note.due.reset(); }); });
    due->addWidget(m_noTime);
    due->addStretch(1);
    outer->addWidget(m_dueLine);
    show(item);
}

void StickySettingsRow::show(const StickyItem& item)
{
    bool dueChanged = item.due != m_item.due;
    m_item = item;
    m_check->setSymbol(
        item.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), StickiesWidget::accent());
    showListTitle(m_title, item.title, item.done);
    m_dueLine->setVisible(!item.done);
    m_setTime->setVisible(!item.due);
    m_picker->setVisible(bool(item.due));
    m_noTime->setVisible(bool(item.due));
    // Only a due time the picker does not show yet is put into it: the minute post then costs nothing,
    // and a time being edited is left alone unless the note's due time itself changed elsewhere.
    if (!item.due || item.due == m_pickerDue)
        return;
    if (m_picker->hasFocus() && !dueChanged)
        return;
    // Held to the picker's range: a due far outside it still shows, and is written back only when the
    // user picks a time.
    double lowest = double(m_picker->minimumDateTime().toSecsSinceEpoch());
    double highest = double(m_picker->maximumDateTime().toSecsSinceEpoch());
    double seconds = std::isfinite(*item.due) ? std::clamp(*item.due, lowest, highest) : m_now();
    QDateTime shown = QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::systemTimeZone());
    if (m_picker->dateTime() != shown) {
        QSignalBlocker blocker(m_picker);
        m_picker->setDateTime(shown);
    }
    m_pickerDue = item.due;
}

void StickySettingsRow::picked()
{
    double at = double(m_picker->dateTime().toSecsSinceEpoch());
    m_pickerDue = at;
    m_board.edit(m_item.id, [at](StickyItem& note) { note.due = at; });
}

// MARK: page

StickiesSettingsPane::StickiesSettingsPane(
    SettingsModel& model, StickyBoard& board, std::function<double()> now, QWidget* parent)
    : QWidget(parent)
    , m_board(board)
    , m_now(std::move(now))
{
    setObjectName(QStringLiteral("stickiesSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(new WidgetPlacementCard(model, WidgetKind::stickies));

    m_list = new WidgetListCard(
        { L(QStringLiteral("便利贴")), QStringLiteral("bell.fill"),
            L(QStringLiteral("在灵动岛上点 + 打字，回车添加。末尾写 15:30、明天 9:00 或下午 3 "
                             "点，到点就提醒。点圆圈表示做完。到点时刘海下面弹出一条提醒，光晕和微信来消息一样。小卡片"
                             "是四个格子，大卡片排六张便利贴。没开着终端时，终端那一条不会占位置。")),
            nullptr },
        L(QStringLiteral("要做什么，末尾写 15:30")), [this](const QString& text) { m_board.add(text); },
        [this] { m_board.clearDone(); });
    column->addWidget(m_list);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::stickies, nullptr, content, this));

    m_live = new StickiesSettingsModel([this] { refresh(); }, this);
    refresh();
}

QWidget* StickiesSettingsPane::make(SettingsModel& model)
{
    // Made under a stand-in that carries the embedded flag, as the page table parents it afterwards.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new StickiesSettingsPane(
        model, StickyBoard::shared(), [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }, &staging);
    pane->setParent(nullptr);
    return pane;
}

void StickiesSettingsPane::refresh()
{
    const StickiesFile& file = m_board.file();
    m_list->place(m_rows, WidgetListCard::sorted(file.items), [this](const StickyItem& item, QWidget* parent) {
        return new StickySettingsRow(m_board, m_now, item, parent);
    });
    m_list->setClearShown(
        std::any_of(file.items.begin(), file.items.end(), [](const StickyItem& i) { return i.done; }));
}
