/*
 * Builds the settings card for the expanded island's width mode, width limit and height ratio, and
 * keeps it in step with the model. The mode is stored as text in the user defaults, while the two
 * limits are committed as part of the island behavior. Changes from either side lead back to
 * fill(), which rewrites the controls from the stored values and decides whether the reset button
 * is enabled.
 */
#include "settings/SizeCard.h"

#include "foundation/IslandBehavior.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "settings/CardNumbers.h"
#include "settings/CardRows.h"
#include "settings/IslandBehaviorCommit.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const std::string widthModeKey = "island.widthMode";
const QString fitContent = QStringLiteral("fitContent");

// A limit this close to the available width is no limit: the slider's right end means "to the edges".
constexpr double edgeSlack = 5;

}

// The available width and the screen height are read once, here; the slider range, the no-limit
// test and the texts in fill() all work from these two values.
SizeCard::SizeCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_available(availableWidth(model))
    , m_screenHeight(screenHeight(model))
{
    auto* card = new SettingsCard({ L(QStringLiteral("尺寸")), QStringLiteral("arrow.up.left.and.arrow.down.right"),
        L(QStringLiteral("固定宽度时，悬停带和展开内容可横向滚动；高度按上限显示。")), nullptr });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    m_mode = CardRows::picker(QStringLiteral("展开宽度"),
        { { QStringLiteral("固定宽度"), QStringLiteral("fixed") }, { QStringLiteral("跟内容走"), fitContent } });
    // Qt emits activated only for a choice by the user, so the selection made in fill() does not
    // come back through chooseMode().
    connect(m_mode, &QComboBox::activated, this, [this](int index) { chooseMode(m_mode->itemData(index).toString()); });
    card->addRow(CardRows::labeled(QStringLiteral("展开宽度"), m_mode));
    card->addRow(new RowDivider);

    ValueSlider::Fields width;
    // The upper end is at least 530 even when the screen offers less, so the range keeps some
    // length on a narrow screen.
    width.range = { IslandBehavior::minimumMaxWidth, std::max(m_available, 530.0) };
    width.step = 10;
    width.label = L(QStringLiteral("最宽"));
    width.onChange = [this](double x) {
        m_model.setPreviewState(IslandPreviewState::expanded);
        std::optional<double> limit;
        // With 1492 available, 1486 is stored as a limit, while 1487 and above leave the limit
        // empty.
        if (x < m_available - edgeSlack)
            limit = x;
        commitIslandBehavior(m_model, [limit](IslandBehavior& b) { b.maxWidth = limit; }, Cheer::no);
    };
    m_width = new ValueSlider(std::move(width));
    card->addRow(CardRows::labeled(QStringLiteral("最宽"), m_width));
    card->addRow(new RowDivider);

    ValueSlider::Fields height;
    height.range = { 0.3, 0.92 };
    height.step = 0.01;
    height.label = L(QStringLiteral("最高"));
    height.onChange = [this](double ratio) {
        m_model.setPreviewState(IslandPreviewState::expanded);
        // Only the ratio is changed, so the width limit stays as it is; the slider passes a
        // fraction of the screen height, not points.
        commitIslandBehavior(m_model, [ratio](IslandBehavior& b) { b.maxHeightRatio = ratio; }, Cheer::no);
    };
    m_height = new ValueSlider(std::move(height));
    card->addRow(CardRows::labeled(QStringLiteral("最高"), m_height));

    m_reset = ::resetButton(QStringLiteral("恢复默认尺寸"), [this] { reset(); });
    card->addRow(CardRows::spread(nullptr, m_reset));

    connect(&m_model, &SettingsModel::behaviorChanged, this, &SizeCard::fill);
    // The mode is bound to its key: a change from elsewhere shows too.
    connect(&m_model.defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(widthModeKey.c_str()))
            fill();
    });
    fill();
}

double SizeCard::availableWidth(const SettingsModel& model)
{
    SettingsIsland* island = model.island();
    std::optional<RectF> screen = island ? island->screenFrame() : std::nullopt;
    // The screen width less 20 points, so a screen 1512 wide gives 1492, the same figure used when
    // there is no island or it reports no screen.
    return screen ? screen->width - 20 : 1492;
}

double SizeCard::screenHeight(const SettingsModel& model)
{
    SettingsIsland* island = model.island();
    std::optional<RectF> screen = island ? island->screenFrame() : std::nullopt;
    return screen ? screen->height : 982;
}

QString SizeCard::widthText(std::optional<double> maxWidth)
{
    return maxWidth ? CardNumbers::cutPoints(*maxWidth) : L(QStringLiteral("到屏幕两边"));
}

QString SizeCard::heightText(double ratio, double screenHeight)
{
    // Halves away from zero, as std::lround does.
    int percent = int(std::lround(ratio * 100));
    // The points come from the unrounded ratio: 0.875 of a 982 point screen reads as 88%, but its
    // height is worked out as 859.25 before cutPoints formats it.
    return L10n::format(QStringLiteral("屏幕的 %d%%"), { percent }) + QStringLiteral(" · ")
        + CardNumbers::cutPoints(screenHeight * ratio);
}

QString SizeCard::storedMode() const
{
    // A value of another type reads as the default, as the binding would; an unknown text stays.
    return QString::fromStdString(m_model.defaults().string(widthModeKey).value_or(fitContent.toStdString()));
}

void SizeCard::fill()
{
    const IslandBehavior& b = m_model.behavior();
    QString mode = storedMode();
    CardRows::select(m_mode, mode);
    // Both sliders' signals stay blocked until the function returns, so writing stored values into
    // them is not announced as a change.
    QSignalBlocker width(m_width);
    QSignalBlocker height(m_height);
    // Without a limit the slider stands at the available width, and the text says so in words
    // instead of points.
    m_width->setValue(b.maxWidth.value_or(m_available));
    m_width->setText(widthText(b.maxWidth));
    m_height->setValue(b.maxHeightRatio);
    m_height->setText(heightText(b.maxHeightRatio, m_screenHeight));
    // The ratio is a floating-point number, so it is compared with a tolerance; one slider step
    // away, such as 0.87, already enables the reset.
    bool atDefaults = mode == fitContent && !b.maxWidth && std::abs(b.maxHeightRatio - 0.88) <= 0.001;
    m_reset->setEnabled(!atDefaults);
}

void SizeCard::chooseMode(const QString& raw)
{
    m_model.defaults().setString(widthModeKey, raw.toStdString());
    m_model.refreshLivePreview(IslandPreviewState::expanded);
    fill();
}

void SizeCard::reset()
{
    // The mode lives outside the island behavior, so a full reset takes this write as well as the
    // commit below.
    m_model.defaults().setString(widthModeKey, fitContent.toStdString());
    commitIslandBehavior(
        m_model,
        [](IslandBehavior& b) {
            b.maxWidth.reset();
            b.maxHeightRatio = 0.88;
        },
        Cheer::yes);
    fill();
}
