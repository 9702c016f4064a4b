#include "settings/kit/TabScroll.h"

#include "settings/kit/KitContext.h"
#include "settings/kit/SettingsPage.h"

#include <QEvent>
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
    bool event(QEvent* event) override
    {
        // The content asks for another size whenever its cards come, go or rewrap (cards are made on
        // the next turn of the loop, after this canvas was sized): without this it kept its first
        // height and the cards were squeezed into clipped strips.
        if (event->type() == QEvent::LayoutRequest) {
            // As the scroll area sizes it: the viewport's width, and at least the viewport's height.
            const int viewport = parentWidget() ? parentWidget()->height() : 0;
            const int h = std::max(viewport, heightForWidth(width()));
            if (h != height())
                resize(width(), h);
            else
                place();
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        const int column = std::min(width(), m_maxWidth);
        const int w = std::max(0, column - 2 * across);
        const int h = heightFor(m_content, w);
        m_content->setGeometry((width() - column) / 2 + across, top, w, h);
        m_bottom->setGeometry(0, top + h + below, width(), 1);
    }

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
