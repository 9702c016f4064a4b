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
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <cmath>

namespace {

// The picker starts on the hour, whatever comes first in the language's form: an arrow or the wheel
// steps the section the caret is in, and one click on the year moved a note a whole year.
class DueTimeEdit : public QDateTimeEdit {
public:
    DueTimeEdit() { applyLocale(); }

    // The interface language's own form of the date and the time, in its names.
    void applyLocale()
    {
        if (m_revision == L10n::revision())
            return;
        m_revision = L10n::revision();
        setLocale(L10n::locale());
        setDisplayFormat(StickySettingsRow::pickerFormat(L10n::formatter(QStringLiteral("yMMMdjmm"))->pattern()));
        startOnTheHour();
    }

    void startOnTheHour()
    {
        if (displayedSections() & QDateTimeEdit::HourSection)
            setCurrentSection(QDateTimeEdit::HourSection);
    }

protected:
    // A step of the hour, the minute or the day carries into the next one, as a clock does: the up
    // arrow on the hour at 23:13 is 0:13 the next day, not an arrow that stops at 23.
    void stepBy(int steps) override
    {
        const std::optional<QDateTime> stepped = carried(steps);
        if (!stepped) {
            QDateTimeEdit::stepBy(steps);
            return;
        }
        const QDateTimeEdit::Section section = currentSection();
        setDateTime(std::clamp(*stepped, minimumDateTime(), maximumDateTime()));
        setSelectedSection(section);
    }

    StepEnabled stepEnabled() const override
    {
        if (!carried(1))
            return QDateTimeEdit::stepEnabled();
        StepEnabled enabled = StepNone;
        if (dateTime() < maximumDateTime())
            enabled |= StepUpEnabled;
        if (dateTime() > minimumDateTime())
            enabled |= StepDownEnabled;
        return enabled;
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QDateTimeEdit::focusInEvent(event);
        // Tabbing in selects the first section, the year or the day; the hour is the one people set.
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
            || event->reason() == Qt::ShortcutFocusReason)
            startOnTheHour();
    }

private:
    // The time `steps` of the current section away, for the sections that carry; none for the others.
    std::optional<QDateTime> carried(int steps) const
    {
        switch (currentSection()) {
        case QDateTimeEdit::HourSection:
            return dateTime().addSecs(3600LL * steps);
        case QDateTimeEdit::MinuteSection:
            return dateTime().addSecs(60LL * steps);
        case QDateTimeEdit::DaySection:
            return dateTime().addDays(steps);
        default:
            return std::nullopt;
        }
    }

    // None before the first form was set.
    std::optional<quint64> m_revision;
};

} // namespace

QString StickySettingsRow::pickerFormat(const QString& pattern)
{
    // ICU's pattern letters as the editor's: full years, month numbers or names, days, 12- or 24-hour
    // hours, minutes and the day period; fields the editor cannot step (era, weekday) are left out with
    // the literal text around them kept. Literal letters are quoted, as both forms quote them.
    QString out;
    QString literal;
    // A field left out takes its separator with it: the text between it and the field before, or at
    // the start the text after it.
    bool skipLiteral = false;
    auto flushLiteral = [&] {
        if (skipLiteral) {
            literal.clear();
            skipLiteral = false;
        }
        if (literal.isEmpty())
            return;
        bool letters
            = std::any_of(literal.begin(), literal.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
        if (letters || literal.contains(QLatin1Char('\''))) {
            QString quoted = literal;
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            out += QLatin1Char('\'') + quoted + QLatin1Char('\'');
        } else {
            out += literal;
        }
        literal.clear();
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // '' is a quote; '…' literal text, '' inside it a quote.
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            while (i < n) {
                if (pattern[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += pattern[i++];
            }
            continue;
        }
        if (!(c.unicode() < 128 && c.isLetter())) {
            literal += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern[i + run] == c)
            ++run;
        i += run;
        QString field;
        switch (c.unicode()) {
        case 'y':
        case 'u':
        case 'Y':
            field = QStringLiteral("yyyy");
            break;
        case 'M':
        case 'L':
            field = run >= 4 ? QStringLiteral("MMMM")
                : run == 3   ? QStringLiteral("MMM")
                : run == 2   ? QStringLiteral("MM")
                             : QStringLiteral("M");
            break;
        case 'd':
            field = run >= 2 ? QStringLiteral("dd") : QStringLiteral("d");
            break;
        case 'H':
        case 'k':
            field = run >= 2 ? QStringLiteral("HH") : QStringLiteral("H");
            break;
        case 'h':
        case 'K':
            field = run >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
            break;
        case 'm':
            field = QStringLiteral("mm");
            break;
        case 'a':
        case 'b':
        case 'B':
            field = QStringLiteral("AP");
            break;
        default:
            break;
        }
        if (field.isEmpty()) {
            if (out.isEmpty())
                skipLiteral = true;
            literal.clear();
            continue;
        }
        flushLiteral();
        out += field;
    }
    flushLiteral();
    return out.trimmed();
}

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
    m_picker = new DueTimeEdit;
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
    static_cast<DueTimeEdit*>(m_picker)->applyLocale();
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
    if (!m_picker->hasFocus())
        static_cast<DueTimeEdit*>(m_picker)->startOnTheHour();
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
    m_list->rowList()->setHooks({ [this](std::size_t index, QWidget* parent) {
                                     return new StickySettingsRow(m_board, m_now, m_listed[index], parent);
                                 },
        [this](QWidget* row, std::size_t index) { static_cast<StickySettingsRow*>(row)->show(m_listed[index]); } });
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

std::vector<StickySettingsRow*> StickiesSettingsPane::rows() const
{
    return m_list->rows<StickySettingsRow>();
}

void StickiesSettingsPane::refresh()
{
    const StickiesFile& file = m_board.file();
    m_listed = WidgetListCard::sorted(file.items);
    // A finished note shows its main line only; an open one its time line too, a picker or a button.
    m_list->place(m_listed, [](const StickyItem& item) { return item.done ? 0 : item.due ? 1 : 2; });
    m_list->setClearShown(
        std::any_of(file.items.begin(), file.items.end(), [](const StickyItem& i) { return i.done; }));
}
