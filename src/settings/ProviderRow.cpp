/*
 * Presents one provider as a tile whose clicks go to the model and whose look is read back from
 * it. The click handlers change nothing in the tile: the model's signals lead to update, which
 * fetches the installs and the chosen list again and adjusts badges, check mark, link and tooltip.
 * Hovering takes a separate path, where enter and leave events start a tween whose value blends
 * both the tile's fill in paintEvent and the shadow in the underlay.
 */
#include "settings/ProviderRow.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "records/SessionPaths.h"
#include "settings/GeneralPane.h"
#include "settings/ProviderBadgeIcon.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/FlowLayout.h"
#include "settings/kit/KitButton.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitTween.h"
#include "settings/kit/Rows.h"
#include "settings/kit/TextMeasure.h"
#include "settings/kit/Underlay.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor systemBlue(0, 122, 255);
const QColor systemGreen(52, 199, 89);
const QColor systemGray(142, 142, 147);

// The check mark: a filled, checked circle in the brand colour when chosen, else an empty one.
class CheckMark : public KitButton {
public:
    explicit CheckMark(QWidget* parent = nullptr)
        : KitButton(parent)
    {
        setObjectName(QStringLiteral("providerCheck"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(20, 20);
    }

    // m_known lets the first call through even when it passes false, the value m_chosen already
    // has; later calls with an unchanged value do nothing.
    void setChosen(bool chosen)
    {
        if (chosen == m_chosen && m_known)
            return;
        m_known = true;
        m_chosen = chosen;
        setChecked(chosen);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor ink = m_chosen ? Brand::orange() : withAlpha(Foreground::secondary(settingsContext(this).scheme), 0.6);
        auto image = SymbolCache::image(m_chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
            16, FontWeight::regular, ink);
        if (!image)
            return;
        QPainter painter(this);
        // The image is measured in pixels, so dividing by its pixel ratio gives its size on
        // screen. A 32-pixel image at ratio 2 measures 16 and starts 2 points inside the 20-point
        // button.
        QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
        painter.drawImage(QRectF(QPointF(width() - s.width(), height() - s.height()) / 2, s), *image);
        // Inset by 1 on each side, the ring's frame is 18 points square; with a radius of 20 / 2 -
        // 1 = 9 it is a full circle.
        if (hasFocus())
            paintFocusRing(painter, roundedPath(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1));
    }

private:
    bool m_chosen = false;
    bool m_known = false;
};

// "Show this when closed": a plain text button in the brand colour.
class FocusLink : public KitButton {
public:
    explicit FocusLink(QWidget* parent = nullptr)
        : KitButton(parent)
    {
        setObjectName(QStringLiteral("showWhenClosed"));
        setText(L(QStringLiteral("收起时显示这个")));
        setCursor(Qt::PointingHandCursor);
        // The text must be set before this, because sizeHint measures it.
        setFixedSize(sizeHint());
    }

    static QFont font() { return systemFont(10); }

    QSize sizeHint() const override
    {
        // The text's advance is rounded up and given 2 points to spare, so a width of 60.3 makes
        // the link 63 wide.
        return QSize(
            int(std::ceil(TextMeasure::advance(font(), text()))) + 2, int(std::ceil(QFontMetricsF(font()).height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        QColor ink = Brand::orange();
        // Pressing takes precedence over hovering and gives a flat 0.6. Hovering alone fades the
        // ink gradually from 1 to 0.8, so halfway through it stands at 0.9.
        if (isDown() || hoverAmount() > 0)
            ink = withAlpha(ink, isDown() ? 0.6 : 1 - 0.2 * hoverAmount());
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus())
            paintFocusRing(painter, roundedPath(QRectF(rect()), 3));
    }
};

// setLayout makes the new widget the parent of the layout and of the widgets already in it. The
// caller only has to add the result to a layout of its own.
QWidget* row(QLayout* layout)
{
    auto* widget = new QWidget;
    widget->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// The brand colour is passed only for a selected tile. The shadow and paintEvent both get their
// styles here, so they agree on what selected and lit mean.
CardSurfaceStyle surfaceStyle(bool highlighted, bool selected)
{
    return { ProviderRow::radius, highlighted,
        selected ? std::optional<QColor>(Brand::orange()) : std::optional<QColor>() };
}

// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b, and alphas
// of 0.2 and 0.6 at t = 0.25 give 0.3. Keep t between 0 and 1, or a channel may leave its valid
// range.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

ProviderRow::ProviderRow(SettingsModel& model, ProviderID provider, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_provider(provider)
{
    setObjectName(QStringLiteral("providerRow.") + ProviderIDs::rawValue(provider));
    setAttribute(Qt::WA_Hover);
    // Each step of the tween has to refresh both the tile and the shadow, since the shadow is
    // drawn by a separate object. The repaint is qualified with QWidget because plain update would
    // query the model again. m_shadow is assigned only after this, which works because the tween
    // is first started by a hover.
    m_tween = new KitTween(this, [this] {
        QWidget::update();
        m_shadow->refresh();
    });
    // Room for the lit tile's larger shadow.
    m_shadow = new Underlay(this, int(DropShadow { Qt::black, 10, 4 }.reach()), [this](QPainter& painter) {
        // The resting and the lit shadow cross-fade, so the shadow cache keeps two pictures, not one per step.
        ColorScheme scheme = settingsContext(this).scheme;
        const double t = hoverAmount();
        const QRectF r(rect());
        painter.save();
        // At rest and when fully lit only one shadow is drawn. In between, t = 0.25 draws the
        // resting one at opacity 0.75 and the lit one at 0.25 over it.
        if (t < 1) {
            painter.setOpacity(1 - t);
            CardSurfacePaint::shadow(surfaceStyle(false, m_selected), scheme).paint(painter, r, radius);
        }
        if (t > 0) {
            painter.setOpacity(t);
            CardSurfacePaint::shadow(surfaceStyle(true, m_selected), scheme).paint(painter, r, radius);
        }
        painter.restore();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(new ProviderBadgeIcon(provider, 26), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    // A long name ("GitHub Copilot CLI") takes a second line in a narrow tile rather than being cut.
    auto* name = new KitLabel(
        displayName(provider), systemFont(13, FontWeight::semibold), TextRole::primary, KitLabel::Lines::wrap);
    name->setObjectName(QStringLiteral("providerName"));
    names->addWidget(name);
    names->addWidget(new KitLabel(maker(provider), TextStyle::caption(), TextRole::secondary));
    first->addWidget(row(names), 1, Qt::AlignVCenter);
    m_check = new CheckMark;
    m_check->setAccessibleName(displayName(provider));
    connect(m_check, &QAbstractButton::clicked, this, [this] {
        // The model is told first and cheered second; the check mark itself changes only when
        // update runs.
        m_model.toggleProvider(m_provider);
        m_model.cheer();
    });
    first->addWidget(m_check, 0, Qt::AlignVCenter);
    column->addWidget(row(first));

    // The second line wraps rather than cutting a badge: a narrow tile with a long badge and the link
    // takes two lines, and the grid makes its whole row that tall.
    auto* badges = new QWidget;
    m_badges = new FlowLayout(6, badges);
    // Both install badges are made once; the state shows one of them.
    m_installedBadge = new Badge(L(QStringLiteral("已安装")), systemGreen);
    // Both install badges carry the same object name, so a search by name can return the hidden
    // one; installBadge returns the one that applies.
    m_installedBadge->setObjectName(QStringLiteral("installBadge"));
    m_badges->addWidget(m_installedBadge);
    m_missingBadge = new Badge(L(QStringLiteral("没安装")), systemGray);
    m_missingBadge->setObjectName(QStringLiteral("installBadge"));
    m_badges->addWidget(m_missingBadge);
    m_quotaBadge = new Badge(quotaBadgeText(provider), quotaBadgeColor(provider));
    m_quotaBadge->setObjectName(QStringLiteral("quotaBadge"));
    m_badges->addWidget(m_quotaBadge);
    m_link = new FocusLink;
    // As tall as a badge, so its text sits on the badges' middle.
    m_link->setFixedHeight(m_quotaBadge->height());
    connect(m_link, &QAbstractButton::clicked, this, [this] {
        m_model.focusProvider(m_provider);
        m_model.cheer();
    });
    m_badges->addWidget(m_link);
    column->addWidget(badges);

    // As ProviderRow::update hides the QWidget method of that name, these signals fetch the
    // model's state again and do not merely repaint.
    connect(&m_model, &SettingsModel::quotaProvidersChanged, this, &ProviderRow::update);
    connect(&m_model, &SettingsModel::installsChanged, this, &ProviderRow::update);
    // This comes last because update touches the badges, the check mark, the link and the shadow,
    // which must all exist by then.
    update();
}

double ProviderRow::hoverAmount() const
{
    return m_tween->value();
}

int ProviderRow::heightForWidth(int width) const
{
    // The height comes from the column layout, so a name or a badge line that wraps at this width
    // makes the tile taller.
    return layout()->heightForWidth(width);
}

QAbstractButton* ProviderRow::checkButton() const
{
    return m_check;
}

QAbstractButton* ProviderRow::focusLink() const
{
    return m_link;
}

QWidget* ProviderRow::installBadge() const
{
    // This goes by the state stored in the last update and not by widget visibility, so it also
    // answers correctly while the tile is off screen.
    return m_installed ? m_installedBadge : m_missingBadge;
}

QWidget* ProviderRow::quotaBadge() const
{
    return m_quotaBadge;
}

void ProviderRow::update()
{
    const auto& installs = m_model.installs();
    auto found = installs.find(m_provider);
    // A provider the detector did not list counts as not installed, with no path.
    const ProviderInstall install = found != installs.end() ? found->second : ProviderInstall {};
    const std::vector<ProviderID>& chosen = m_model.quotaProviders();
    const bool selected = std::find(chosen.begin(), chosen.end(), m_provider) != chosen.end();
    // The empty check has to come first, because calling front on an empty vector is undefined.
    const bool first = !chosen.empty() && chosen.front() == m_provider;

    m_installed = install.installed;
    m_installedBadge->setVisible(m_installed);
    m_missingBadge->setVisible(!m_installed);
    QString help = helpText(install.path, QString::fromStdString(SessionPaths::home()));
    if (toolTip() != help)
        setToolTip(help);
    // Until m_built is set at the end of the first run, this branch is taken whatever the
    // selection, so the check mark gets its initial state. Later runs enter it only when the
    // selection has changed, which spares a repaint when only the installs did.
    if (!m_built || selected != m_selected) {
        m_selected = selected;
        // The cast relies on the constructor having stored a CheckMark in m_check; putting another
        // kind of button there would break it.
        static_cast<CheckMark*>(m_check)->setChosen(selected);
        QWidget::update();
        m_shadow->refresh();
    }
    // The link is offered only for a chosen provider that is not already at the front. With Codex
    // and then Claude chosen, Claude's tile has the link, while Codex's tile and the unchosen ones
    // do not.
    m_link->setVisible(selected && !first);
    m_built = true;
}

QString ProviderRow::displayName(ProviderID provider)
{
    // There is no default case, so a compiler can warn when ProviderID gains a value that has no
    // name here. The return after the switch covers values outside the enumerators.
    switch (provider) {
    case ProviderID::grok:
        return QStringLiteral("Grok CLI");
    case ProviderID::codex:
        return QStringLiteral("Codex");
    case ProviderID::claude:
        return QStringLiteral("Claude Code");
    case ProviderID::gemini:
        return QStringLiteral("Gemini CLI");
    case ProviderID::copilot:
        return QStringLiteral("GitHub Copilot CLI");
    case ProviderID::cursor:
        return QStringLiteral("Cursor CLI");
    case ProviderID::qwen:
        return QStringLiteral("Qwen Code");
    case ProviderID::kimi:
        return QStringLiteral("Kimi CLI");
    }
    return QString();
}

QString ProviderRow::maker(ProviderID provider)
{
    switch (provider) {
    case ProviderID::grok:
        return QStringLiteral("xAI");
    case ProviderID::codex:
        return QStringLiteral("OpenAI");
    case ProviderID::claude:
        return QStringLiteral("Anthropic");
    case ProviderID::gemini:
        return QStringLiteral("Google");
    case ProviderID::copilot:
        return QStringLiteral("GitHub");
    case ProviderID::cursor:
        return QStringLiteral("Anysphere");
    case ProviderID::qwen:
        return QStringLiteral("Alibaba");
    case ProviderID::kimi:
        return QStringLiteral("Moonshot AI");
    }
    return QString();
}

// The cases are grouped as in quotaBadgeColor. A provider moved to another group in one function
// has to move in the other, or its badge's text and colour will disagree. A new provider lands in
// the default group of both.
QString ProviderRow::quotaBadgeText(ProviderID provider)
{
    switch (provider) {
    case ProviderID::grok:
    case ProviderID::codex:
        return L(QStringLiteral("能读额度"));
    case ProviderID::claude:
        return L(QStringLiteral("接入后能读"));
    default:
        return L(QStringLiteral("暂不支持读取额度"));
    }
}

QColor ProviderRow::quotaBadgeColor(ProviderID provider)
{
    switch (provider) {
    case ProviderID::grok:
    case ProviderID::codex:
        return systemBlue;
    case ProviderID::claude:
        return Brand::orange();
    default:
        return systemGray;
    }
}

QString ProviderRow::helpText(const std::optional<QString>& path, const QString& home)
{
    // Without a path the result is empty, and setting an empty tooltip means none is shown.
    if (!path)
        return QString();
    // Only a leading home folder is shortened: "/home/alice/…" under the home "/home/al" stays whole.
    return GeneralPane::abbreviateHome(*path, home);
}

void ProviderRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ColorScheme scheme = settingsContext(this).scheme;
    const double t = hoverAmount();
    const CardSurfaceStyle rest = surfaceStyle(false, m_selected), lit = surfaceStyle(true, m_selected);
    const QRectF r(rect());
    const QPainterPath shape = roundedPath(r, radius);
    // The tint goes down before the fill, and is skipped when fully transparent. Tint and border
    // are both taken from the resting style, so in this method hovering changes only the fill.
    QColor tint = CardSurfacePaint::tintFill(rest, scheme);
    if (tint.alpha() > 0)
        painter.fillPath(shape, tint);
    // The two fills are mixed into one colour and painted once. Painting them over each other at
    // partial opacity would let more of the background through halfway.
    painter.fillPath(shape, mix(CardSurfacePaint::fill(rest, scheme), CardSurfacePaint::fill(lit, scheme), t));
    const double width = CardSurfacePaint::borderWidth(rest);
    painter.setPen(QPen(CardSurfacePaint::border(rest, scheme), width));
    // A stroke is centred on its path, so half its width is passed along to allow for the part
    // that would fall outside the tile.
    painter.drawPath(roundedPath(r, radius, width / 2));
}

void ProviderRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHover(true);
}

void ProviderRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHover(false);
}

void ProviderRow::setHover(bool hover)
{
    // A repeated enter or leave must not restart a tween that is already heading for the same end.
    if (hover == m_hover)
        return;
    m_hover = hover;
    // The target is 1 for lit and 0 for resting; hoverAmount passes the values on the way to
    // paintEvent and the shadow.
    m_tween->animateTo(hover ? 1 : 0, 0.16, KitCurve::easeOut);
}
