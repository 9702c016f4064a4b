#include "settings/kit/StatTile.h"

#include "foundation/SystemFont.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"
#include "settings/kit/SettingsCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QFont& valueFont()
{
    static const QFont f = systemFont(20, FontWeight::bold);
    return f;
}

// Room above the surface for its lift.
constexpr int liftRoom = 1;

} // namespace

StatTile::StatTile(const QString& title, const QString& value, const QString& caption, const QString& symbol,
    QColor tint, std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , m_action(std::move(action))
{
    setAccessibleName(title);
    if (!m_action)
        setFocusPolicy(Qt::NoFocus);
    m_surface = new CardSurface({ 13, false, std::nullopt }, this);
    auto* column = new QVBoxLayout(m_surface);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolView(symbol, 11, int(FontWeight::bold), tint));
    m_title = new KitLabel(title, TextStyle::captionMedium(), TextRole::secondary);
    header->addWidget(m_title, 1);
    if (m_action) {
        m_chevron = new SymbolView("chevron.right", 9, int(FontWeight::bold), Foreground::tertiary(ColorScheme::light));
        m_chevron->setOpacity(0);
        header->addWidget(m_chevron);
    }
    column->addLayout(header);
    m_value = new KitLabel(value, valueFont(), TextRole::primary);
    m_value->setMinimumScale(0.6);
    column->addWidget(m_value);
    m_caption = new KitLabel(caption, TextStyle::caption(), TextRole::secondary);
    column->addWidget(m_caption);
    if (m_action)
        connect(this, &QAbstractButton::clicked, this, [this] { m_action(); });
    // Presses reach the tile through its children, which take none themselves.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize StatTile::sizeHint() const
{
    return m_surface->sizeHint() + QSize(0, liftRoom);
}

QSize StatTile::minimumSizeHint() const
{
    return m_surface->minimumSizeHint() + QSize(0, liftRoom);
}

double StatTile::lift() const
{
    if (!m_action || KitServices::current().reduceMotion())
        return 0;
    return hoverAmount();
}

void StatTile::settle()
{
    m_hoverTween->finish();
    hoverChanged();
}

void StatTile::hoverChanged()
{
    m_surface->setHighlighted(hovered());
    if (m_chevron) {
        m_chevron->setColor(Foreground::tertiary(settingsContext(this).scheme));
        m_chevron->setOpacity(hoverAmount());
    }
    placeSurface();
}

void StatTile::placeSurface()
{
    double up = lift();
    m_surface->setGeometry(0, liftRoom - int(std::lround(up)), width(), height() - liftRoom);
}

void StatTile::resizeEvent(QResizeEvent*)
{
    placeSurface();
}

void StatTile::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    paintFocusRing(painter, roundedPath(m_surface->geometry(), 13, 0.75));
}
