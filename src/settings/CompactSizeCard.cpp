/*
 * Two sliders edit the offsets of the collapsed island, with the user defaults as their only
 * store. Moving a slider goes through store(), which writes the key and refreshes the preview. The
 * defaults' change signal leads back to fill(), which reloads both sliders, their texts and the
 * reset button. A change to either key made elsewhere takes the same way in, so the card keeps no
 * copy of the values.
 */
#include "settings/CompactSizeCard.h"

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "settings/CardNumbers.h"
#include "settings/CardRows.h"
#include "settings/SettingsModel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"

#include <QSignalBlocker>
#include <nlohmann/json.hpp>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const std::string widthKey = "compact.widthOffset";
const std::string heightKey = "compact.heightOffset";
constexpr SliderRange widthRange { -40, 160 };
constexpr SliderRange heightRange { -8, 24 };

// The stored offset as the closed island uses it: a missing, wrong-typed or non-finite value is 0, and
// one outside the range is clamped.
double offset(const UserDefaults& defaults, const std::string& key, SliderRange range)
{
    double value = defaults.number(key).value_or(0);
    // Has to come before the clamp: NaN compares false with both bounds and would pass through it,
    // and an infinity would turn into a bound instead of 0.
    if (!std::isfinite(value))
        return 0;
    // With the width's range a stored 200 is read as 160, with the height's a stored -12 as -8.
    // The stored value itself stays as it is.
    return std::clamp(value, range.lower, range.upper);
}

}

CompactSizeCard::CompactSizeCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // The leading :: reaches the free function; inside this class the plain name finds the
    // accessor resetButton() first.
    m_reset = ::resetButton(QStringLiteral("恢复默认尺寸"), [this] { reset(); });
    auto* card = new SettingsCard({ L(QStringLiteral("收起尺寸")), QStringLiteral("arrow.up.left.and.arrow.down.right"),
        L(QStringLiteral("偏移加在收起尺寸上，实际大小受刘海和屏幕边缘限制。")), m_reset });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    ValueSlider::Fields width;
    width.range = widthRange;
    width.step = 1;
    width.label = L(QStringLiteral("宽度偏移"));
    width.onChange = [this](double x) { store(widthKey, x); };
    m_width = new ValueSlider(std::move(width));
    card->addRow(CardRows::labeled(QStringLiteral("宽度偏移"), m_width));
    card->addRow(new RowDivider);

    ValueSlider::Fields height;
    height.range = heightRange;
    height.step = 0.5;
    height.label = L(QStringLiteral("高度偏移"));
    height.onChange = [this](double x) { store(heightKey, x); };
    m_height = new ValueSlider(std::move(height));
    card->addRow(CardRows::labeled(QStringLiteral("高度偏移"), m_height));

    // The signal names the changed key, so changes to other settings cause no reload. With the
    // card as context object, the connection ends when the card is destroyed.
    connect(&m_model.defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(widthKey.c_str()) || key == QLatin1String(heightKey.c_str()))
            fill();
    });
    // The signal reports changes only, so the first values are loaded here, once both sliders and
    // the reset button exist.
    fill();
}

QString CompactSizeCard::offsetText(double offset)
{
    // One decimal shows each step exactly: the width moves by 1, the height by 0.5.
    return CardNumbers::signedFixed(offset, 1) + QStringLiteral(" pt");
}

void CompactSizeCard::fill()
{
    const UserDefaults& d = m_model.defaults();
    double width = offset(d, widthKey, widthRange);
    double height = offset(d, heightKey, heightRange);
    // Until fill() returns the sliders emit no Qt signals, so loading stored values doesn't look
    // like an edit to whatever is connected to them.
    QSignalBlocker w(m_width);
    QSignalBlocker h(m_height);
    m_width->setValue(width);
    m_width->setText(offsetText(width));
    m_height->setValue(height);
    m_height->setText(offsetText(height));
    m_reset->setEnabled(width != 0 || height != 0);
}

void CompactSizeCard::store(const std::string& key, double offset)
{
    // Stored before the refresh, so the new offset is in place when the preview is updated.
    m_model.defaults().setNumber(key, offset);
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}

void CompactSizeCard::reset()
{
    // Both at their default of 0, which leaves no key behind.
    m_model.defaults().setValues({}, { widthKey, heightKey });
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}
