#include "settings/kit/TabScroll.h"

#include "settings/kit/KitContext.h"
#include "settings/kit/SettingsPage.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>

namespace {

int heightFor(const QWidget* widget, int width)
{
    int h = widget->heightForWidth(width);
    return h >= 0 ? h : widget->sizeHint().height();
}

// The scrolled canvas: the top marker at the origin, the padded column centred, the bottom marker
// under it.
class TabCanvas final : public QWidget {
public:
    TabCanvas(QWidget* content, double maxWidth)
        : m_content(content)
        , m_maxWidth(int(maxWidth))
    {
        content->setParent(this);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* top = new QWidget(this);
        top->setObjectName(QStringLiteral("top"));
        top->setGeometry(0, 0, 0, 0);
        m_bottom = new QWidget(this);
        m_bottom->setObjectName(QStringLiteral("bottom"));
    }

    QWidget* bottom() const { return m_bottom; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return top + heightFor(m_content, columnWidth(width)) + below + 1; }
    QSize sizeHint() const override { return QSize(m_maxWidth, heightForWidth(m_maxWidth)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int column = std::min(width(), m_maxWidth);
        const int w = std::max(0, column - 2 * across);
        const int h = heightFor(m_content, w);
        m_content->setGeometry((width() - column) / 2 + across, top, w, h);
        m_bottom->setGeometry(0, top + h + below, width(), 1);
    }

private:
    static constexpr int across = 28;
    static constexpr int top = 14;
    static constexpr int below = 24;

    int columnWidth(int width) const { return std::max(0, std::min(width, m_maxWidth) - 2 * across); }

    QWidget* m_content;
    QWidget* m_bottom;
    int m_maxWidth;
};

} // namespace

TabScroll::TabScroll(double maxWidth, double splitAt, WideContent* content, QWidget* parent)
    : QWidget(parent)
    , m_splitAt(splitAt)
    , m_content(content)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    auto* canvas = new TabCanvas(content, maxWidth);
    m_bottom = canvas->bottom();
    m_scroll->setWidget(canvas);
    m_scroll->viewport()->setAutoFillBackground(false);
    canvas->setAutoFillBackground(false);

    m_model = settingsContext(parent).model;
    if (m_model)
        connect(m_model, &PageModel::scrollRequestChanged, this, [this] { followScrollRequest(); });
}

void TabScroll::resizeEvent(QResizeEvent* event)
{
    m_scroll->setGeometry(rect());
    const bool wide = event->size().width() >= m_splitAt;
    if (!m_wideKnown || wide != m_wide) {
        m_wide = wide;
        m_wideKnown = true;
        m_content->setWide(wide);
        m_scroll->widget()->updateGeometry();
    }
}

void TabScroll::followScrollRequest()
{
    answerScrollRequest(*m_model, *m_scroll, *m_bottom);
}
