/*
 * Arranges provider tiles in a responsive grid and assembles the page that shows it above a card
 * with the chosen tools' details. The grid's width gives the column count and cell width, and each
 * tile is then asked how tall it is at that width. The height reported to the parent layout and
 * the placement of the tiles both use these row heights, so they agree. A resize or one of the
 * connected model signals places the tiles again.
 */
#include "settings/ProvidersPane.h"

#include "foundation/L10n.h"
#include "foundation/ProviderID.h"
#include "settings/ProviderDetail.h"
#include "settings/ProviderRow.h"
#include "settings/SettingsModel.h"
#include "settings/kit/AdaptiveColumns.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

ProviderGrid::ProviderGrid(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("providerGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (ProviderID provider : ProviderIDs::allCases)
        m_tiles.push_back(new ProviderRow(model, provider, this));
    // After the tiles' own handlers: a link that comes or goes may change how tall the tiles are.
    for (auto signal : { &SettingsModel::quotaProvidersChanged, &SettingsModel::installsChanged }) {
        // updateGeometry() lets the parent layout ask for the new height. place() is still needed,
        // because a grid whose size stays the same gets no resize event and its tiles would keep
        // their old heights.
        connect(&model, signal, this, [this] {
            updateGeometry();
            place();
        });
    }
}

double ProviderGrid::cellWidth(int width)
{
    const int cols = adaptiveColumns(width, minimumColumn, spacing);
    // There is one gap fewer than columns: 3 columns in 700 give (700 - 20) / 3 = 226.67. The
    // column count must be at least 1.
    return (width - spacing * (cols - 1)) / cols;
}

std::vector<int> ProviderGrid::rowHeights(int width) const
{
    // A row is as tall as its tallest tile: one whose badges wrap makes its neighbours match it.
    const int cols = adaptiveColumns(width, minimumColumn, spacing);
    // Rounded down because place() makes some tiles a pixel narrower than others (226 or 227 for
    // 226.67). A height measured at the narrowest width allows for the most wrapping.
    const int cell = int(std::floor(cellWidth(width)));
    std::vector<int> rows;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const int h = m_tiles[i]->heightForWidth(cell);
        // The first tile of a row opens its entry, so rows.back() exists for the tiles after it.
        if (i % size_t(cols) == 0)
            rows.push_back(h);
        else
            rows.back() = std::max(rows.back(), h);
    }
    return rows;
}

int ProviderGrid::heightForWidth(int width) const
{
    const std::vector<int> rows = rowHeights(width);
    int h = 0;
    // Gaps count only between rows: three rows of 90 give 290, and no tiles give 0.
    for (size_t i = 0; i < rows.size(); ++i)
        h += rows[i] + (i > 0 ? int(spacing) : 0);
    return h;
}

QSize ProviderGrid::sizeHint() const
{
    const int w = 3 * int(minimumColumn) + 2 * int(spacing);
    return QSize(w, heightForWidth(w));
}

QSize ProviderGrid::minimumSizeHint() const
{
    return QSize(int(minimumColumn), heightForWidth(int(minimumColumn)));
}

void ProviderGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ProviderGrid::place()
{
    const int cols = adaptiveColumns(width(), minimumColumn, spacing);
    const double cell = cellWidth(width());
    const std::vector<int> rows = rowHeights(width());
    int y = 0;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const int c = int(i % size_t(cols)), r = int(i / size_t(cols));
        // y moves down once per row, at its first tile, by the height of the row above and a gap.
        if (c == 0 && r > 0)
            y += rows[size_t(r - 1)] + int(spacing);
        // Both edges are rounded from the exact position, so rounding errors do not add up. With
        // 700 points and 3 columns the tiles span 0-227, 237-463 and 473-700, ending at the grid's
        // edge.
        const int x = int(std::lround(c * (cell + spacing)));
        const int right = int(std::lround(c * (cell + spacing) + cell));
        m_tiles[i]->setGeometry(x, y, right - x, rows[size_t(r)]);
    }
}

ProvidersPane::ProvidersPane(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("providersPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made under the page so the cards take the page's context as they are built.
    auto* content = new QWidget;
    auto* page = new SettingsPage(SettingsPane::providers, nullptr, content, this);
    outer->addWidget(page);
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);

    auto* tiles = new SettingsCard({ L(QStringLiteral("灵动岛同时显示勾选的这些。")), QStringLiteral("dial.medium"),
                                       L(QStringLiteral("可以多选。收起时只显示第一个的百分比，读不到就不编数字。")) },
        content);
    tiles->setObjectName(QStringLiteral("providersCard"));
    m_grid = new ProviderGrid(model);
    tiles->addRow(m_grid);
    cards->addWidget(tiles);

    auto* quotas = new SettingsCard(
        { L(QStringLiteral("勾选的额度")), QStringLiteral("gauge.with.dots.needle.67percent"),
            L(QStringLiteral("只读工具自己留在本机的数据，或者让工具自己的程序去它的官方服务器查；tarnlight "
                             "不读取、不保存、不转发任何密钥。读不到真实数据的工具不显示数字。")) },
        content);
    quotas->setObjectName(QStringLiteral("quotaCard"));
    m_detail = new ProviderDetail(model);
    quotas->addRow(m_detail);
    cards->addWidget(quotas);
}
