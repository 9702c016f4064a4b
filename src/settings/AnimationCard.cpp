#include "settings/AnimationCard.h"

#include "foundation/IslandBehavior.h"
#include "foundation/L10n.h"
#include "settings/IslandBehaviorCommit.h"
#include "settings/SettingsModel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString speedTitle(ExpandSpeed speed)
{
    switch (speed) {
    case ExpandSpeed::verySlow:
        return L(QStringLiteral("非常慢"));
    case ExpandSpeed::slow:
        return L(QStringLiteral("慢"));
    case ExpandSpeed::medium:
        return L(QStringLiteral("适中"));
    case ExpandSpeed::fast:
        return L(QStringLiteral("快"));
    case ExpandSpeed::veryFast:
        return L(QStringLiteral("非常快"));
    }
    return {};
}

void commitSpeed(SettingsModel& model, ExpandSpeed speed)
{
    commitIslandBehavior(model, [speed](IslandBehavior& b) { b.speed = speed; }, Cheer::yes);
}

}

AnimationCard::AnimationCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_reset = ::resetButton(QStringLiteral("恢复默认"), [this] { commitSpeed(m_model, ExpandSpeed::medium); });
    auto* card = new SettingsCard({ L(QStringLiteral("动画")), QStringLiteral("speedometer"),
        L(QStringLiteral("速度同时影响展开和收起，收起会稍快一些。")), m_reset });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new RowText(L(QStringLiteral("展开速度")), std::nullopt));
    std::vector<PillPicker::Option> options;
    for (ExpandSpeed speed : ExpandSpeeds::allCases)
        options.push_back({ int(speed), speedTitle(speed) });
    m_speed = new PillPicker(std::move(options), int(m_model.behavior().speed),
        [this](const QVariant& value) { commitSpeed(m_model, ExpandSpeed(value.toInt())); });
    m_speed->setAccessibleName(L(QStringLiteral("展开速度")));
    layout->addWidget(m_speed, 0, Qt::AlignLeft);
    card->addRow(column);

    connect(&m_model, &SettingsModel::behaviorChanged, this, &AnimationCard::fill);
    fill();
}

void AnimationCard::fill()
{
    QSignalBlocker blocker(m_speed);
    m_speed->setSelection(int(m_model.behavior().speed));
}
