/*
 * Builds the pomodoro settings page: the live timer with its buttons, the focus presets, the break
 * lengths and the statistics. The buttons act on the Pomodoro object directly, while chips, spin
 * boxes and switches change its file through update(). Pomodoro::didChange comes back through
 * PomodoroSettingsModel to refresh(), which fills the whole page from the timer. The page keeps no
 * copy of the settings between refreshes, and the constructor creates the controls before the
 * model and the first refresh() because both need them.
 */
#include "settings/PomodoroSettingsPane.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "platform/NotificationCenter.h"
#include "settings/CardRows.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/Chip.h"
#include "settings/kit/FlowLayout.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/StatTile.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

// MARK: model

PomodoroSettingsModel::PomodoroSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // The observer is registered with the model as its owner, since the function uses the model's
    // members. An empty `changed` is allowed: the model then only counts.
    NotificationCenter::defaultCenter().addObserver(Pomodoro::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

// MARK: ring

PomodoroRing::PomodoroRing(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(44, 44);
}

// refresh() passes a look on every notification, so an equal one is dropped here to save a
// repaint.
void PomodoroRing::setLook(const Look& look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void PomodoroRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = 4;
    // A pen draws half its width on either side of the path. Insetting the 44 px square by 2 on
    // each side gives a 40 px circle whose 4 px stroke just fits the widget.
    QRectF circle = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    ColorScheme scheme = settingsContext(this).scheme;
    painter.setPen(QPen(withAlpha(Foreground::primary(scheme), 0.12), line));
    painter.drawEllipse(circle);
    // Clamped so that progress outside 0 to 1 can draw neither a backward arc nor more than a full
    // turn. The arc starts at the top, and its negative span runs clockwise: a share of 0.25 gives
    // 0.25 * 360 * 16 = 1440 sixteenths, or 90 degrees, ending at three o'clock.
    double share = std::clamp(m_look.progress, 0.0, 1.0);
    // Nothing is drawn at zero, where the round caps could leave a dot at the top.
    if (share > 0) {
        QPen pen(m_look.tint, line);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
        painter.drawArc(circle, 90 * 16, -int(std::lround(share * 360 * 16)));
    }
    // When the cache has no image for the symbol, the ring is drawn without one.
    if (auto image = SymbolCache::image(m_look.symbol, 15, FontWeight::semibold, m_look.tint)) {
        // The image's size is in device pixels, the painter's in logical ones. A 30 px image at
        // ratio 2 is drawn 15 wide, starting at (44 - 15) / 2 = 14.5, so it stays centred on any
        // screen.
        QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
        painter.drawImage(QRectF(QPointF(width() - s.width(), height() - s.height()) / 2, s), *image);
    }
}

// MARK: page

namespace {

// Wraps a layout in a widget, because a card's row is a widget. QWidget::setLayout refuses a
// layout that already has another parent, so that is cleared first. The margins are set to zero
// because a widget's top layout otherwise takes the style's default ones.
QWidget* row(QBoxLayout* layout)
{
    auto* widget = new QWidget;
    layout->setParent(nullptr);
    widget->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

} // namespace

// The switch has no default, so a compiler can warn when a new preset lacks a symbol. The return
// after it serves only a value outside the enumerators, which gets the focus symbol.
QString PomodoroSettingsPane::symbol(PomodoroPreset preset)
{
    switch (preset) {
    case PomodoroPreset::focus:
        return QStringLiteral("scope");
    case PomodoroPreset::study:
        return QStringLiteral("graduationcap.fill");
    case PomodoroPreset::reading:
        return QStringLiteral("book.fill");
    case PomodoroPreset::exercise:
        return QStringLiteral("figure.run");
    case PomodoroPreset::writing:
        return QStringLiteral("pencil.line");
    case PomodoroPreset::custom:
        return QStringLiteral("slider.horizontal.3");
    }
    return QStringLiteral("scope");
}

QString PomodoroSettingsPane::minuteText(int minutes)
{
    return L10n::format(QStringLiteral("%d 分钟"), { minutes });
}

// An idle timer shows the chosen preset with its focus length; a started one shows its phase, and
// a focus phase also its preset and number.
QString PomodoroSettingsPane::statusLine(const Pomodoro& pomodoro)
{
    const PomodoroFile& file = pomodoro.file();
    const QString dot = QStringLiteral(" · ");
    const QString preset = PomodoroPresets::title(file.preset);
    if (file.phase == PomodoroPhase::idle)
        return L(QStringLiteral("没在计时")) + dot + preset + u' ' + minuteText(pomodoro.focusMinutes());
    // Past the idle case, a missing endAt means the timer is paused, and the line then opens with
    // that word. The stored round counts from zero: paused in focus with round 2, the line reads
    // "已暂停", the preset's title, then "第 3 个".
    QString line = file.endAt ? QString() : L(QStringLiteral("已暂停")) + dot;
    switch (file.phase) {
    case PomodoroPhase::focus:
        return line + preset + dot + L10n::format(QStringLiteral("第 %d 个"), { int(file.round) + 1 });
    case PomodoroPhase::shortBreak:
        return line + L(QStringLiteral("短休息"));
    case PomodoroPhase::longBreak:
        return line + L(QStringLiteral("长休息"));
    case PomodoroPhase::idle:
        break;
    }
    return line;
}

// Makes a spin box whose edits go to the timer's file through `write`, which sets the one field
// this box stands for. The value is not set here; refresh() fills it in later. The box has no
// parent until a row takes it.
QSpinBox* PomodoroSettingsPane::stepper(
    int low, int high, int step, bool minutes, std::function<void(PomodoroFile&, int)> write)
{
    auto* box = new QSpinBox;
    box->setRange(low, high);
    box->setSingleStep(step);
    if (minutes) {
        // The minute text around the number, as the localised "%d minutes" lays it out.
        QString pattern = L(QStringLiteral("%d 分钟"));
        // Splits the pattern around the two characters of "%d". In "%d 分钟" it is found at 0, so
        // the prefix is empty and the suffix is " 分钟"; a language that puts words first gets a
        // prefix too. A pattern without "%d" leaves the bare number.
        qsizetype at = pattern.indexOf(QStringLiteral("%d"));
        if (at >= 0) {
            box->setPrefix(pattern.left(at));
            box->setSuffix(pattern.mid(at + 2));
        }
    }
    // Connected only after setRange: a new spin box holds 0, and a range starting at 1 lifts it to
    // 1, which would otherwise be written over the stored setting. The inner function refers to
    // `value` and `write` by reference, so it must run before update() returns.
    connect(box, &QSpinBox::valueChanged, this, [this, write = std::move(write)](int value) {
        m_pomodoro.update([&](PomodoroFile& file) { write(file, value); });
    });
    return box;
}

PomodoroSettingsPane::PomodoroSettingsPane(SettingsModel& model, Pomodoro& pomodoro, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_pomodoro(pomodoro)
{
    setObjectName(QStringLiteral("pomodoroSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. Where the widget sits.
    column->addWidget(new WidgetPlacementCard(model, WidgetKind::pomodoro));

    // 2. The timer now.
    auto* now = new SettingsCard({ L(QStringLiteral("现在")), QStringLiteral("timer"), std::nullopt, nullptr });
    auto* nowLine = new QHBoxLayout;
    nowLine->setSpacing(14);
    m_ring = new PomodoroRing;
    nowLine->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont clockFont = systemFont(24, FontWeight::semibold);
    m_clock = new KitLabel(QString(), clockFont, TextRole::primary);
    // Sized for the widest clock, so the pills do not move as the digits change.
    m_clock->setMinimumWidth(int(std::ceil(QFontMetricsF(clockFont).horizontalAdvance(QStringLiteral("888:88")))));
    m_status = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary);
    texts->addWidget(m_clock);
    texts->addWidget(m_status);
    nowLine->addLayout(texts);
    nowLine->addStretch(1);
    // This text is only the first one; refresh() renames the button to match what toggle() will do
    // next.
    m_main = new PillButton(L(QStringLiteral("开始")), PillButton::Form::prominent);
    connect(m_main, &QAbstractButton::clicked, this, [this] { m_pomodoro.toggle(); });
    m_skip = new PillButton(L(QStringLiteral("跳过")), PillButton::Form::plain);
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        // The phase is read at the moment of the click, not when the page was made. An idle timer
        // has nothing to skip, and a skipped phase is passed on as not counted, in line with the
        // statistics card, which promises finished sessions only.
        PomodoroPhase phase = m_pomodoro.phase();
        if (phase != PomodoroPhase::idle)
            m_pomodoro.next(phase, Pomodoro::Counted::no);
    });
    m_reset = new PillButton(L(QStringLiteral("重来")), PillButton::Form::plain);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_pomodoro.reset(); });
    for (PillButton* button : { m_main, m_skip, m_reset })
        nowLine->addWidget(button, 0, Qt::AlignVCenter);
    now->addRow(row(nowLine));
    column->addWidget(now);

    // 3. The focus length.
    auto* length = new SettingsCard({ L(QStringLiteral("专注时长")), QStringLiteral("scope"),
        L(QStringLiteral("在灵动岛上点卡片里的「专注 · 25 分钟」也能换预设（没在计时的时候）。")), nullptr });
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(8, chips);
    // One chip per preset, in the order of allCases. refresh() pairs m_chips[i] with allCases[i],
    // so nothing else may be added to m_chips and its order must not change. The titles start
    // empty because they contain minutes that can change.
    for (PomodoroPreset preset : PomodoroPresets::allCases) {
        auto* chip = new Chip(QString(), symbol(preset), false, true,
            [this, preset] { m_pomodoro.update([preset](PomodoroFile& file) { file.preset = preset; }); });
        flow->addWidget(chip);
        m_chips.push_back(chip);
    }
    length->addRow(chips);
    // The divider is kept beside the row because refresh() hides both unless the custom preset is
    // chosen; hiding the row alone would leave a stray line at the card's end.
    m_customDivider = new RowDivider;
    length->addRow(m_customDivider);
    m_custom = stepper(1, 180, 5, true, [](PomodoroFile& file, int value) { file.customMinutes = value; });
    m_customRow = CardRows::labeled(QStringLiteral("自定义时长"), m_custom);
    length->addRow(m_customRow);
    column->addWidget(length);

    // 4. Breaks.
    auto* breaks = new SettingsCard({ L(QStringLiteral("休息")), QStringLiteral("cup.and.saucer.fill"),
        L(QStringLiteral("专注做完自动进休息；每做完几个专注来一次长休息。休息结束后默认停下来，等你点开始。")),
        nullptr });
    m_short = stepper(1, 60, 1, true, [](PomodoroFile& file, int value) { file.shortBreak = value; });
    m_long = stepper(1, 90, 5, true, [](PomodoroFile& file, int value) { file.longBreak = value; });
    // A count of focus sessions, not a length of time, so it is made without the minute text.
    m_interval = stepper(2, 12, 1, false, [](PomodoroFile& file, int value) { file.longEvery = value; });
    breaks->addRow(CardRows::labeled(QStringLiteral("短休息"), m_short));
    breaks->addRow(new RowDivider);
    breaks->addRow(CardRows::labeled(QStringLiteral("长休息"), m_long));
    breaks->addRow(new RowDivider);
    breaks->addRow(CardRows::labeled(QStringLiteral("几个专注后长休息"), m_interval));
    breaks->addRow(new RowDivider);
    // The getter reads the file each time the switch is refreshed, and the setter changes only
    // this field, so the switch cannot overwrite other settings.
    m_autoBreak = CardRows::toggle(QStringLiteral("专注结束自动开始休息"), std::nullopt,
        { [this] { return m_pomodoro.file().autoBreak; },
            [this](bool on) { m_pomodoro.update([on](PomodoroFile& file) { file.autoBreak = on; }); } });
    breaks->addRow(m_autoBreak);
    breaks->addRow(new RowDivider);
    m_autoFocus = CardRows::toggle(QStringLiteral("休息结束自动开始下一个专注"), std::nullopt,
        { [this] { return m_pomodoro.file().autoFocus; },
            [this](bool on) { m_pomodoro.update([on](PomodoroFile& file) { file.autoFocus = on; }); } });
    breaks->addRow(m_autoFocus);
    column->addWidget(breaks);

    // 5. Stats.
    auto* stats = new SettingsCard({ L(QStringLiteral("统计")), QStringLiteral("chart.bar.fill"),
        L(QStringLiteral("只算做完的专注（跳过的不算）。结束时的提示音可以在「声音 › 番茄钟结束」里换或关掉。")),
        nullptr });
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // The zeros are placeholders; refresh() writes the real numbers through the tiles' value and
    // caption labels.
    m_today = new StatTile(L(QStringLiteral("今天")), QStringLiteral("0"), minuteText(0),
        QStringLiteral("sun.max.fill"), QColor::fromRgbF(1.0f, 0.58f, 0.0f), {});
    m_total = new StatTile(L(QStringLiteral("累计")), QStringLiteral("0"), minuteText(0), QStringLiteral("sum"),
        QColor::fromRgbF(1.0f, 0.23f, 0.19f), {});
    tiles->addWidget(m_today, 1, Qt::AlignVCenter);
    tiles->addWidget(m_total, 1, Qt::AlignVCenter);
    stats->addRow(row(tiles));
    m_sound = new PillButton(L(QStringLiteral("打开声音设置")), PillButton::Form::plain);
    connect(m_sound, &QAbstractButton::clicked, this, [this] { m_model.setPane(SettingsPane::sound); });
    auto* soundLine = new QHBoxLayout;
    soundLine->addWidget(m_sound);
    soundLine->addStretch(1);
    stats->addRow(row(soundLine));
    column->addWidget(stats);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::pomodoro, nullptr, content, this));

    // Comes last because a notification may run refresh() from here on, and that uses the pointers
    // to the controls made above.
    m_live = new PomodoroSettingsModel([this] { refresh(); }, this);
    refresh();
}

QWidget* PomodoroSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    // Set before the page exists, as its parts read the context while they are being constructed.
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new PomodoroSettingsPane(model, Pomodoro::shared(), &staging);
    // Takes the page away from `staging`, which would delete it as a child when this function
    // returns. The caller then owns a page without a parent.
    pane->setParent(nullptr);
    return pane;
}

// Fills the whole page from the timer. The page has no clock of its own, so the digits and the
// ring move only when this runs. The day is rolled over before the file is copied; the other way
// round, the copy would still hold the old day's counts.
void PomodoroSettingsPane::refresh()
{
    // Yesterday's counts never show.
    m_pomodoro.rollDay();
    // Settings read a copy, the live part the timer itself.
    const PomodoroFile file = m_pomodoro.file();
    const PomodoroPhase phase = m_pomodoro.phase();
    const bool onBreak = PomodoroPhases::isBreak(phase);
    const QColor tint = onBreak ? Pomodoro::breakColor() : Pomodoro::focusColor();

    // A break shows the cup in the break colour whatever the preset; focus and idle show the
    // chosen preset's symbol in the focus colour.
    m_ring->setLook(
        { m_pomodoro.progress(), tint, onBreak ? QStringLiteral("cup.and.saucer.fill") : symbol(file.preset) });
    m_clock->setText(Pomodoro::clock(m_pomodoro.remaining()));
    m_status->setText(statusLine(m_pomodoro));
    // Running is tested first, so the last text is left for a timer that has been started but is
    // paused.
    m_main->setText(m_pomodoro.running()   ? L(QStringLiteral("暂停"))
            : phase == PomodoroPhase::idle ? L(QStringLiteral("开始"))
                                           : L(QStringLiteral("继续")));
    m_skip->setVisible(phase != PomodoroPhase::idle);
    m_reset->setVisible(phase != PomodoroPhase::idle);

    for (std::size_t i = 0; i < m_chips.size(); ++i) {
        PomodoroPreset preset = PomodoroPresets::allCases[i];
        // A preset without a length of its own takes the custom minutes: with customMinutes at 40,
        // the custom chip reads 40 even while another preset is selected.
        int minutes = PomodoroPresets::minutes(preset).value_or(file.customMinutes);
        m_chips[i]->setTitle(PomodoroPresets::title(preset) + u' ' + minuteText(minutes));
        m_chips[i]->setSelected(preset == file.preset);
    }
    const bool custom = file.preset == PomodoroPreset::custom;
    m_customDivider->setVisible(custom);
    m_customRow->setVisible(custom);

    // Values only where they differ: setting a spin box's value while it is edited would move its caret.
    auto show = [](QSpinBox* box, int value) {
        if (box->value() == value)
            return;
        // Keeps the fill from being written back as if the user had typed it. That matters when a
        // stored value lies outside the range: 200 custom minutes appear as 180, the box's upper
        // limit, and the file keeps its 200.
        QSignalBlocker blocker(box);
        box->setValue(value);
    };
    show(m_custom, file.customMinutes);
    show(m_short, file.shortBreak);
    show(m_long, file.longBreak);
    show(m_interval, file.longEvery);
    // The switches take no value here; they read the timer's file again through their own getters.
    m_autoBreak->toggle()->refresh();
    m_autoFocus->toggle()->refresh();

    m_today->valueLabel()->setText(QString::number(file.today));
    m_today->captionLabel()->setText(minuteText(file.todayMinutes));
    m_total->valueLabel()->setText(QString::number(file.total));
    m_total->captionLabel()->setText(minuteText(file.totalMinutes));
}
