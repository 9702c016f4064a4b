#include "settings/StatusDotLine.h"

#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

class Dot : public QWidget {
public:
    Dot()
    {
        setFixedSize(7, 7);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 7, 7));
    }
};

// The platform's system green and orange.
QColor dotFor(bool ok)
{
    return ok ? QColor::fromRgbF(0.20f, 0.78f, 0.35f) : QColor::fromRgbF(1.0f, 0.58f, 0.0f);
}

}

StatusDotLine::StatusDotLine(const QString& text, bool ok, QWidget* parent, Lines lines)
    : QWidget(parent)
    , m_dot(new Dot)
    , m_label(new KitLabel(text, TextStyle::callout(), TextRole::secondary,
          lines == Lines::wrap ? KitLabel::Lines::wrap : KitLabel::Lines::one))
    , m_ok(ok)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (lines == Lines::wrap) {
        // The dot centred on the first line.
        auto* dotColumn = new QVBoxLayout;
        dotColumn->setContentsMargins(
            0, int(std::lround((QFontMetricsF(TextStyle::callout()).height() - 7) / 2)), 0, 0);
        dotColumn->addWidget(m_dot);
        dotColumn->addStretch(1);
        row->addLayout(dotColumn);
        row->addWidget(m_label, 1);
    } else {
        row->addWidget(m_dot, 0, Qt::AlignVCenter);
        row->addWidget(m_label, 1, Qt::AlignVCenter);
    }
    m_label->setTextFormat(Qt::PlainText);
    static_cast<Dot*>(m_dot)->color = dotFor(ok);
}

void StatusDotLine::set(const QString& text, bool ok)
{
    m_ok = ok;
    m_label->setText(text);
    static_cast<Dot*>(m_dot)->color = dotFor(ok);
    m_dot->update();
}

QColor StatusDotLine::dotColor() const
{
    return static_cast<Dot*>(m_dot)->color;
}
