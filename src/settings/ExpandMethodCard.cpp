/*
 * Builds a settings card with a hover switch, a delay slider, a click switch and a reset button
 * over one shared settings model. Edits go out through commitIslandBehavior, and the model's
 * behaviorChanged signal runs fill, which copies the stored values back into the controls. What
 * they show therefore follows the model, even when a commit stores something other than what was
 * asked.
 */
#include "settings/ExpandMethodCard.h"

#include "foundation/IslandBehavior.h"
#include "foundation/L10n.h"
#include "settings/CardNumbers.h"
#include "settings/CardRows.h"
#include "settings/IslandBehaviorCommit.h"
#include "settings/SettingsModel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

ExpandMethodCard::ExpandMethodCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Made before the card, whose fields take the button.
    m_reset = ::resetButton(QStringLiteral("恢复默认"), [this] {
        commitIslandBehavior(
            m_model,
            [](IslandBehavior& b) {
                b.hoverExpand = false;
                b.hoverDelay = 0.25;
                b.clickExpand = true;
            },
            Cheer::yes);
    });
    auto* card = new SettingsCard({ L(QStringLiteral("展开方式")), QStringLiteral("cursorarrow.motionlines"),
        L(QStringLiteral("两种可以同时开；至少要留一种，不然灵动岛就打不开了。")), m_reset });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    RowToggle* hover = CardRows::toggle(QStringLiteral("悬停展开"),
        QStringLiteral("鼠标停在收起的灵动岛上一会儿就展开，移开就收起。"),
        { [this] { return m_model.behavior().hoverExpand; },
            [this](bool on) {
                commitIslandBehavior(m_model, [on](IslandBehavior& b) { b.hoverExpand = on; }, Cheer::yes);
            } });
    m_hover = hover->toggle();
    card->addRow(hover);

    ValueSlider::Fields delay;
    // Nineteen steps separate the two ends; the reset value 0.25 lies four steps above the lower
    // one.
    delay.range = { 0.05, 1 };
    delay.step = 0.05;
    delay.label = L(QStringLiteral("停多久才展开"));
    delay.onChange = [this](double seconds) {
        commitIslandBehavior(m_model, [seconds](IslandBehavior& b) { b.hoverDelay = seconds; }, Cheer::no);
    };
    m_delay = new ValueSlider(std::move(delay));
    m_delayRow = CardRows::labeled(QStringLiteral("停多久才展开"), m_delay);
    card->addRow(m_delayRow);
    card->addRow(new RowDivider);

    RowToggle* click = CardRows::toggle(QStringLiteral("点击展开"),
        QStringLiteral("点一下收起的灵动岛立刻展开，不用等。"),
        { [this] { return m_model.behavior().clickExpand; },
            [this](bool on) {
                commitIslandBehavior(m_model, [on](IslandBehavior& b) { b.clickExpand = on; }, Cheer::yes);
            } });
    m_click = click->toggle();
    card->addRow(click);

    // The slider got no value or text above, so this first fill supplies them.
    connect(&m_model, &SettingsModel::behaviorChanged, this, &ExpandMethodCard::fill);
    fill();
}

QString ExpandMethodCard::delayText(double delay)
{
    return L10n::format(QStringLiteral("%@ 秒"), { CardNumbers::fixed(delay, 2) });
}

void ExpandMethodCard::fill()
{
    const IslandBehavior& b = m_model.behavior();
    // Signals stay blocked until fill returns, so loading the model's values isn't announced as a
    // user's edit.
    QSignalBlocker hover(m_hover);
    QSignalBlocker click(m_click);
    QSignalBlocker delay(m_delay);
    m_hover->refresh();
    m_click->refresh();
    // The slider is still updated while its row is hidden, so it is current when hover is switched
    // on.
    m_delayRow->setVisible(b.hoverExpand);
    m_delay->setValue(b.hoverDelay);
    m_delay->setText(delayText(b.hoverDelay));
}
