/*
 * Lets the user scale the hover band with one slider and a reset button, both of which go through
 * set(). That limits the value to what the current modules allow, stores it, updates the controls
 * through follow() and refreshes the live preview. The upper limit is computed from the band's
 * list when needed, not cached, so it follows modules being added or removed.
 */
#include "settings/BandSizeCard.h"

#include "foundation/L10n.h"
#include "island/Band.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double lowest = 0.8;

// The band clamps what it stores; a value that is not a finite number still reads as the default size.
double shownScale()
{
    const double scale = Band::scale();
    return std::isfinite(scale) ? scale : 1;
}

QString percent(double scale)
{
    // Rounds instead of cutting off: 1.15 × 100 is slightly under 115 in floating point and would
    // otherwise read 114%.
    return QString::number(static_cast<long long>(std::round(scale * 100))) + QLatin1Char('%');
}

} // namespace

BandSizeCard::BandSizeCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_scale(shownScale())
{
    m_reset = new PillButton(L(QStringLiteral("恢复默认尺寸")), PillButton::Form::plain);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { set(1); });
    auto* card = new SettingsCard({ L(QStringLiteral("悬停带大小")), QStringLiteral("arrow.up.left.and.arrow.down.right"),
        L(QStringLiteral("整排一起放大或缩小，包括文字、图标和放进来的组件。放得太多时，最大值会变小。")), m_reset });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    m_slider = new ValueSlider({ m_scale, { lowest, std::max(lowest, upper()) }, 0.05, percent(m_scale),
        [this](double v) { set(v); }, {}, std::nullopt });
    m_slider->setObjectName(QStringLiteral("bandScaleSlider"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new KitLabel(L(QStringLiteral("大小")), TextStyle::body(), TextRole::primary));
    layout->addWidget(m_slider, 1);
    card->addRow(row);
    follow();
}

// Takes the gaps off the maximum length and divides the rest by the unscaled widths: three modules
// totalling 700 give (860 - 32) / 700, about 1.18. A result under 1 is raised to 1, so the default
// size stays reachable.
double BandSizeCard::upper()
{
    const std::vector<BandItem> items = Band::items();
    double sum = 0;
    for (const BandItem& item : items)
        sum += item.baseWidth();
    if (items.empty() || !(sum > 0))
        return 1.5;
    const double fit = (860 - 16.0 * double(items.size() - 1)) / sum;
    return std::clamp(fit, 1.0, 1.5);
}

void BandSizeCard::set(double scale)
{
    // A stored scale above the top stays until the user moves the slider; a move never passes it.
    m_scale = std::min(scale, upper());
    Band::setScale(m_scale);
    follow();
    m_model.refreshLivePreview(IslandPreviewState::hover);
}

void BandSizeCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The scale and the modules may both have changed while the card was hidden.
    m_scale = shownScale();
    follow();
}

void BandSizeCard::follow()
{
    m_slider->setRange({ lowest, std::max(lowest, upper()) });
    m_slider->setValue(m_scale);
    m_slider->setText(percent(m_scale));
    // The tolerance absorbs floating-point residue from the slider's 0.05 steps, so 100% counts as
    // the default.
    m_reset->setEnabled(std::abs(m_scale - 1) >= 0.001);
}
