#include "settings/kit/SettingsPage.h"

#include "settings/kit/Brand.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

int heightFor(const QWidget* widget, int width)
{
    int h = widget->heightForWidth(width);
    return h >= 0 ? h : widget->sizeHint().height();
}

// The scrolled canvas: the top marker at its origin, the column at most 900 wide and centred.
class PageCanvas : public QWidget {
public:
    explicit PageCanvas(QWidget* column)
        : m_column(column)
    {
        column->setParent(this);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_top = new QWidget(this);
        m_top->setGeometry(0, 0, 0, 0);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(m_column, columnWidth(width)); }
    QSize sizeHint() const override
    {
        QSize hint = m_column->sizeHint();
        return QSize(hint.width(), heightForWidth(hint.width()));
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        int w = columnWidth(width());
        m_column->setGeometry((width() - w) / 2, 0, w, std::max(height(), heightFor(m_column, w)));
    }

private:
    static int columnWidth(int width) { return std::min(width, SettingsPage::maxColumnWidth); }

    QWidget* m_column;
    QWidget* m_top;
};

} // namespace

PageHeader::PageHeader(const PageSpec& spec, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(14);
    m_tile = new IconTile(spec.symbol, spec.tint, 40, true);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new KitLabel(spec.title, Brand::heading(), TextRole::primary);
    m_subtitle = new KitLabel(spec.subtitle, TextStyle::callout(), TextRole::secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

SettingsPage::SettingsPage(SettingsPane pane, QWidget* trailing, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
{
    SettingsContext context = settingsContext(parent);
    m_embedded = context.embedded;
    m_model = context.model;
    if (!m_embedded) {
        buildStandalone(trailing, content);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (trailing) {
        m_trailingRow = new QWidget;
        auto* row = new QHBoxLayout(m_trailingRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(trailing);
        column->addWidget(m_trailingRow);
    }
    if (content)
        column->addWidget(content);
    column->addStretch(1);
}

void SettingsPage::buildStandalone(QWidget* trailing, QWidget* content)
{
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(28, 16, 28, 24);
    column->setSpacing(16);
    PageSpec spec = m_model ? m_model->pageSpec(m_pane) : PageSpec {};
    m_header = new PageHeader(spec, trailing);
    column->addWidget(m_header);
    if (content)
        column->addWidget(content);
    m_bottom = new QWidget;
    m_bottom->setFixedHeight(1);
    column->addWidget(m_bottom);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(new PageCanvas(m_column));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->widget()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    if (m_model)
        connect(m_model, &PageModel::scrollRequestChanged, this, [this] { followScrollRequest(); });
}

void answerScrollRequest(PageModel& model, QScrollArea& scroll, const QWidget& bottomMarker)
{
    auto request = model.scrollRequest();
    // A page out of sight (another tab's, one being replaced) leaves the request to the page shown.
    if (!request || !scroll.isVisible())
        return;
    QScrollBar* bar = scroll.verticalScrollBar();
    if (*request == QLatin1String("bottom")) {
        int markerBottom = bottomMarker.mapTo(scroll.widget(), QPoint(0, bottomMarker.height())).y();
        bar->setValue(std::clamp(markerBottom - scroll.viewport()->height(), bar->minimum(), bar->maximum()));
    } else {
        bar->setValue(bar->minimum());
    }
    model.setScrollRequest(std::nullopt);
}

void SettingsPage::followScrollRequest()
{
    answerScrollRequest(*m_model, *m_scroll, *m_bottom);
}
