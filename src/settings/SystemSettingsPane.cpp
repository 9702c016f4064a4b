/*
 * Builds the system monitor's settings page: a placement card, one switch row per metric with its
 * present value, and a picker for the reading interval. The switches and the picker write to the
 * SystemStats passed in, and refresh() reads it back into the controls. Sampler notifications and
 * the page's own edits both go through SystemSettingsModel::bump(), whose callback is refresh().
 * Show and hide events add and remove one viewer on the sampler, with m_viewing keeping the two
 * calls paired.
 */
#include "settings/SystemSettingsPane.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "settings/CardRows.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/system/SystemStats.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The symbol points at a string literal, so nothing has to free it and the struct can be copied
// freely.
struct MetricLook {
    const char* symbol;
    QColor tint;
};

// The return after the switch serves a value that no case names: the CPU symbol with an invalid
// colour.
MetricLook look(SystemMetric metric)
{
    switch (metric) {
    case SystemMetric::cpu:
        return { "cpu", QColor::fromRgbF(0.37f, 0.62f, 1.0f) };
    case SystemMetric::memory:
        return { "memorychip", QColor::fromRgbF(0.75f, 0.52f, 1.0f) };
    case SystemMetric::disk:
        return { "internaldrive", QColor::fromRgbF(1.0f, 0.7f, 0.3f) };
    case SystemMetric::network:
        return { "arrow.up.arrow.down", QColor::fromRgbF(0.35f, 0.85f, 0.62f) };
    }
    return { "cpu", QColor() };
}

QString title(SystemMetric metric)
{
    switch (metric) {
    case SystemMetric::cpu:
        return QStringLiteral("CPU");
    case SystemMetric::memory:
        return L(QStringLiteral("内存"));
    case SystemMetric::disk:
        return L(QStringLiteral("磁盘"));
    case SystemMetric::network:
        return L(QStringLiteral("网络"));
    }
    return {};
}

bool contains(const std::vector<SystemMetric>& metrics, SystemMetric metric)
{
    return std::find(metrics.begin(), metrics.end(), metric) != metrics.end();
}

} // namespace

// MARK: model

SystemSettingsModel::SystemSettingsModel(NotificationCenter& center, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // The notification's content is ignored: it only says that there is something new to read.
    center.addObserver(QString::fromLatin1(SystemStats::didChange), this, [this](const Notification&) { bump(); });
}

// Counts before calling out, so a callback that reads tick() sees the new number.
void SystemSettingsModel::bump()
{
    ++m_tick;
    if (m_changed)
        m_changed();
}

// MARK: page

QString SystemSettingsPane::detailLine(const SystemStats& stats, SystemMetric metric)
{
    const QString now = L(QStringLiteral("现在"));
    // Network has two rates and no share, so it returns before percent() is asked.
    if (metric == SystemMetric::network)
        return now + QStringLiteral(" ↓ ") + SystemStats::speed(stats.down(), false) + QStringLiteral("  ↑ ")
            + SystemStats::speed(stats.up(), false);
    // A metric without a reading shows a dash. Otherwise the fraction is scaled to a percentage:
    // 0.375 becomes 37.5 and shows as "38%".
    std::optional<double> share = stats.percent(metric);
    // Halves away from zero, as std::lround rounds.
    const QString value = share ? QString::number(std::lround(*share * 100)) + u'%' : QStringLiteral("—");
    return now + u' ' + value + QStringLiteral(" · ") + stats.detail(metric);
}

SystemSettingsPane::SystemSettingsPane(
    SettingsModel& model, SystemStats& stats, NotificationCenter& center, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_stats(stats)
{
    setObjectName(QStringLiteral("systemSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. Where the widget sits.
    column->addWidget(new WidgetPlacementCard(model, WidgetKind::system));

    // 2. Which metrics, each with its value now.
    auto* metrics = new SettingsCard({ L(QStringLiteral("显示哪些")), QStringLiteral("slider.horizontal.3"),
        L(QStringLiteral("至少留一项。卡片大小在上面「尺寸」里选；刘海旁每项是一个小图标加数字。")), nullptr });
    for (SystemMetric metric : SystemMetrics::allCases) {
        // The divider goes above each row but the CPU one, so cpu has to come first in allCases
        // for the card to start without a line.
        if (metric != SystemMetric::cpu)
            metrics->addRow(new RowDivider);
        auto* label = new QWidget;
        auto* line = new QHBoxLayout(label);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        const MetricLook l = look(metric);
        line->addWidget(new IconTile(QString::fromLatin1(l.symbol), l.tint, 26, true), 0, Qt::AlignVCenter);
        auto* text = new RowText(title(metric), QString());
        // The enumerator's number is the index into m_details and m_toggles. Both arrays have four
        // slots, so the values must stay within 0 to 3.
        m_details[std::size_t(metric)] = text->detailLabel();
        line->addWidget(text, 1, Qt::AlignVCenter);
        auto* toggle = new RowToggle(label,
            { [this, metric] { return contains(m_stats.metrics(), metric); },
                [this, metric](bool on) { setMetric(metric, on); } });
        toggle->toggle()->setAccessibleName(title(metric));
        m_toggles[std::size_t(metric)] = toggle;
        metrics->addRow(toggle);
    }
    column->addWidget(metrics);

    // 3. How often.
    auto* refreshCard = new SettingsCard({ L(QStringLiteral("刷新")), QStringLiteral("timer"),
        L(QStringLiteral("只在灵动岛展开、能看到这个组件时（或这一页开着时）才读；收起后完全不读。磁盘 30 秒读一次。全部用系统接口，不需要任何权限。")),
        nullptr });
    // The callback uses m_live, which is created only at the end of the constructor, so nothing
    // may trigger it before then.
    m_interval = new PillPicker(
        { { 1.5, L(QStringLiteral("1.5 秒")) }, { 3.0, L(QStringLiteral("3 秒")) } }, m_stats.interval(),
        [this](const QVariant& value) {
            m_stats.setInterval(value.toDouble());
            m_live->bump();
        });
    refreshCard->addRow(CardRows::labeled(QStringLiteral("多久刷新一次"), m_interval));
    column->addWidget(refreshCard);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::system, nullptr, content, this));

    // Comes after the controls because refresh() dereferences every label, switch and the picker.
    // The call that follows fills the detail lines, which were built empty.
    m_live = new SystemSettingsModel(center, [this] { refresh(); }, this);
    refresh();
}

SystemSettingsPane::~SystemSettingsPane()
{
    // A page dropped while on screen (the widget detail rebuilds) gets no hide event.
    if (m_viewing)
        m_stats.removeViewer();
}

QWidget* SystemSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new SystemSettingsPane(model, SystemStats::shared(), NotificationCenter::defaultCenter(), &staging);
    pane->setParent(nullptr);
    return pane;
}

void SystemSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the step from not viewing to viewing adds a viewer, so a repeated show event cannot
    // count this page twice.
    if (m_viewing)
        return;
    m_viewing = true;
    m_stats.addViewer();
}

void SystemSettingsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_viewing)
        return;
    m_viewing = false;
    m_stats.removeViewer();
}

// Works on a copy of the chosen list and hands it back whole. From CPU and memory, switching CPU
// off leaves memory; switching memory off after that leaves the list as it was.
void SystemSettingsPane::setMetric(SystemMetric metric, bool on)
{
    std::vector<SystemMetric> chosen = m_stats.metrics();
    if (on) {
        chosen.push_back(metric);
    } else if (chosen.size() > 1) {
        // The last one stays: the widget always shows something.
        std::erase(chosen, metric);
    }
    // Assigned also when nothing changed: the sampler saves and announces, and the switch reads back.
    m_stats.setMetrics(chosen);
    // Runs refresh(), so the switch of a refused change is read again from the sampler.
    m_live->bump();
    m_model.cheer();
}

// Writes into the widgets made by the constructor and creates none, so it is cheap enough to run
// after each sample. The interval is set too, in case it was changed elsewhere.
void SystemSettingsPane::refresh()
{
    for (SystemMetric metric : SystemMetrics::allCases) {
        std::size_t i = std::size_t(metric);
        m_details[i]->setText(detailLine(m_stats, metric));
        m_toggles[i]->toggle()->refresh();
    }
    m_interval->setSelection(m_stats.interval());
}
