/*
 * Builds the statistics page, a quota card above a token card with a refresh button handed to the
 * page, and ties its visibility to the statistics model. Data does not pass through the pane: the
 * board and the chart each get the model and read it themselves. Showing and hiding the pane drive
 * the model's appear() and disappear(), which start and stop the periodic refresh. One flag keeps
 * those calls paired across show, hide and destruction.
 */
#include "settings/StatsPane.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "settings/QuotaBoard.h"
#include "settings/SettingsModel.h"
#include "settings/StatsModel.h"
#include "settings/TokenChartCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/TextMeasure.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The plain pill button with the "arrow.clockwise" symbol before its title.
class RefreshButton : public PillButton {
public:
    static constexpr double symbolSize = 11;
    static constexpr double gap = 5;

    explicit RefreshButton(const QString& title)
        : PillButton(title, Form::plain)
    {
    }

    // Widens the base button's hint by the symbol and its gap, 11 + 5 = 16 points, which the base
    // does not count.
    QSize sizeHint() const override
    {
        QSize base = PillButton::sizeHint();
        return QSize(base.width() + int(std::ceil(symbolSize + gap)), base.height());
    }

protected:
    // Paints the whole button without calling the base, since the symbol and title have to be
    // centred together. Fill, border, text colour and opacity still come from the base's look(),
    // so hover, pressed and disabled states follow the other pills.
    void paintEvent(QPaintEvent*) override
    {
        static const QFont font = systemFont(12, FontWeight::semibold);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Look l = look(form(), settingsContext(this).scheme, hoverAmount(), isEnabled(), isDown());
        painter.setOpacity(l.opacity);
        const QRectF r = rect();
        const double radius = r.height() / 2;
        const QPainterPath capsule = roundedPath(r, radius);
        painter.fillPath(capsule, l.fill);
        if (l.brighten > 0)
            painter.fillPath(capsule, QColor::fromRgbF(1, 1, 1, float(l.brighten)));
        painter.setPen(QPen(l.border, 0.5));
        painter.drawPath(roundedPath(r, radius, 0.25));

        // The symbol and the title as one group, centred.
        const double textWidth = TextMeasure::advance(font, text());
        // For a button 100 wide and a title 48 wide the group takes 11 + 5 + 48 = 64, so the
        // symbol starts at 18 and the title at 34.
        double x = (r.width() - (symbolSize + gap + textWidth)) / 2;
        if (auto image
            = SymbolCache::image(QStringLiteral("arrow.clockwise"), symbolSize, FontWeight::semibold, l.text)) {
            // Pixel size over the device pixel ratio gives points, so a 22-pixel image at ratio 2
            // is 11 wide. It is centred in its slot, whatever its own proportions.
            const QSizeF size = QSizeF(image->size()) / image->devicePixelRatio();
            painter.drawImage(
                QRectF(QPointF(x + (symbolSize - size.width()) / 2, (r.height() - size.height()) / 2), size), *image);
        }
        // Advances even when no symbol image was found, so the title keeps its place.
        x += symbolSize + gap;
        painter.setFont(font);
        painter.setPen(l.text);
        painter.drawText(QRectF(x, 0, textWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        // Undoes the look's opacity, so the focus ring is not dimmed along with the button.
        painter.setOpacity(1);
        paintFocusRing(painter, roundedPath(r, radius, 0.75));
    }
};

}

// Keeps references to the settings model and its statistics model; both must outlive the pane,
// whose destructor may still call the latter.
StatsPane::StatsPane(SettingsModel& model, QWidget* parent, TokenChartCard::Sources tokens)
    : QWidget(parent)
    , m_model(model)
    , m_stats(model.stats())
{
    setObjectName(QStringLiteral("statsPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_refresh = new RefreshButton(L(QStringLiteral("立即刷新")));
    m_refresh->setObjectName(QStringLiteral("statsRefresh"));
    // Forcing skips the minimum gap between quota reads that the timed refreshes respect.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_stats.refresh(StatsModel::Force::yes); });

    // Made under the page so the cards take the page's context (embedded or not) as they are built.
    auto* column = new QWidget;
    auto* page = new SettingsPage(SettingsPane::stats, m_refresh, column, this);
    outer->addWidget(page);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);

    auto* usedResets = new KitLabel(L(QStringLiteral("已用 · 重置")), TextStyle::caption(), TextRole::secondary);
    m_quotaCard = new SettingsCard(
        { L(QStringLiteral("额度")), QStringLiteral("gauge.with.dots.needle.67percent"), std::nullopt, usedResets },
        column);
    m_quotaCard->setObjectName(QStringLiteral("quotaCard"));
    // The board gets a callback, not a list, so it can ask for the current providers whenever the
    // signal below makes it rebuild.
    m_board = new QuotaBoard(m_stats, [this] { return m_model.quotaProviders(); });
    m_quotaCard->addRow(m_board);
    connect(&m_model, &SettingsModel::quotaProvidersChanged, m_board, &QuotaBoard::rebuild);
    cards->addWidget(m_quotaCard);

    m_tokenCard
        = new SettingsCard({ L(QStringLiteral("Token 消耗")), QStringLiteral("chart.bar.fill"),
                               L(QStringLiteral("只读各工具自己写在本机的记录：Codex 的会话日志、Claude Code "
                                                "的项目记录、Grok 的会话用量文件。Token 数 = 全部输入（含缓存命中）+ "
                                                "输出。没有记录的工具不显示。")),
                               nullptr },
            column);
    m_tokenCard->setObjectName(QStringLiteral("tokenCard"));
    m_chart = new TokenChartCard(m_stats, std::nullopt, std::move(tokens));
    m_tokenCard->addRow(m_chart);
    cards->addWidget(m_tokenCard);
    // Takes up the spare height, so the cards stay at the top at their own heights.
    cards->addStretch(1);
}

StatsPane::~StatsPane()
{
    // A pane destroyed while shown gets no hideEvent of its own, as virtual calls from the QWidget
    // destructor no longer reach this class. Without this call the model would go on counting a
    // visible page and keep its timer running.
    if (m_appeared)
        m_stats.disappear();
}

void StatsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt can deliver show events without a hide between them, and the model counts each appear(),
    // so only the change from hidden to shown is passed on.
    if (!m_appeared) {
        m_appeared = true;
        m_stats.appear();
    }
}

void StatsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_appeared) {
        m_appeared = false;
        m_stats.disappear();
    }
}
