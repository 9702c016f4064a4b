/*
 * Builds a library of island widgets: two rows of chips for the places beside the notch, then a
 * grid of cards under category headings. Presses go to the shared SettingsModel, and its
 * layoutChanged signal makes rows and cards read their state from the layout again. Skins take
 * another path: a card's hover panel builds tiles that look up the chosen skin in UserDefaults as
 * they paint, so a choice is stored first and the tiles repainted after. Hovering drives a small
 * lift that the card's margins, plate, detail button and shadow follow together.
 */
#include "settings/ExpandedLibrary.h"

#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "settings/SkinThumbnailCache.h"
#include "settings/WidgetSettings.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/Chip.h"
#include "settings/kit/FlowLayout.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/Underlay.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The card's height includes this point at all times, so rising moves the plate inside the widget
// and leaves its neighbours in the grid alone.
constexpr double cardLift = 1;
// With the 10 point gap between tiles this makes the 138 per skin that panelWidth counts with;
// change them together.
constexpr double skinThumbWidth = 128;
// A thumbnail's frame while there is no image to show.
constexpr double emptyThumbHeight = 67;
// Both requests in SkinTile must pass the same scale, or the tile could ask for a different image
// than the one it waited for.
constexpr double thumbnailScale = 2;

void sound(const char* name)
{
    KitServices::current().sound(QString::fromLatin1(name), 0.8f, 0.02);
}

bool motionReduced()
{
    // The callback may be unset, which counts as motion being allowed.
    const KitServices& services = KitServices::current();
    return services.reduceMotion && services.reduceMotion();
}

QString widgetTitle(WidgetKind kind)
{
    return L(WidgetRegistry::fields(kind).titleKey);
}

bool holds(const std::vector<WidgetKind>& list, WidgetKind kind)
{
    return std::find(list.begin(), list.end(), kind) != list.end();
}

QString sizeName(WidgetSize size)
{
    switch (size) {
    case WidgetSize::small:
        return L(QStringLiteral("小"));
    case WidgetSize::medium:
        return L(QStringLiteral("中"));
    case WidgetSize::large:
        return L(QStringLiteral("大"));
    case WidgetSize::wide:
        return L(QStringLiteral("整行"));
    }
    // Reached only by a value outside the enum; the caller then gets an empty name.
    return {};
}

// One skin of the panel: its thumbnail, framed in orange while in use, and its name below.
class SkinTile final : public KitButton {
public:
    // The tile keeps a reference to the defaults, and the waiting connection one to the thumbnail
    // cache, so the defaults must outlive the tile. The skin itself is copied.
    SkinTile(WidgetKind kind, WidgetSkin skin, const UserDefaults& defaults, SkinThumbnailCache& thumbnails,
        std::function<void()> action)
        : m_kind(kind)
        , m_skin(std::move(skin))
        , m_defaults(defaults)
    {
        setObjectName(QStringLiteral("skin.") + m_skin.id);
        setAccessibleName(m_skin.name);
        // A thumbnail not kept yet is on its way; the tile takes it when it comes.
        if (std::optional<QImage> image = thumbnails.image(kind, m_skin.id, thumbnailScale))
            m_image = *image;
        else
            connect(&thumbnails, &SkinThumbnailCache::ready, this,
                [this, &thumbnails](WidgetKind k, const QString& id) {
                    // The signal reports thumbnails of other kinds and skins too, so each waiting
                    // tile picks out its own.
                    if (k != m_kind || id != m_skin.id)
                        return;
                    // The signal carries only the kind and id, so the image is fetched from the
                    // cache again. If there is still none, the placeholder stays and the tile goes
                    // on listening.
                    if (std::optional<QImage> image = thumbnails.image(k, id, thumbnailScale)) {
                        m_image = *image;
                        // The thumbnail's height follows the image's proportions, so the size hint
                        // may have changed and the panel has to lay the tile out again.
                        updateGeometry();
                        update();
                    }
                });
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    }

    QSize sizeHint() const override
    {
        // The height is the thumbnail, a 4 point gap and one caption line, rounded up so that the
        // name isn't cut by a fraction of a point.
        const double name = QFontMetricsF(TextStyle::caption()).height();
        return QSize(int(skinThumbWidth), int(std::ceil(thumbHeight() + 4 + name)));
    }

    // Looked up on every call rather than remembered, so a plain repaint is enough to move the
    // orange frame to another tile.
    bool inUse() const { return WidgetSkinStore::current(m_kind, m_defaults) == m_skin.id; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const ColorScheme scheme = settingsContext(this).scheme;
        const QRectF thumb(0, 0, skinThumbWidth, thumbHeight());
        const QPainterPath frame = roundedPath(thumb, 10);
        if (m_image.isNull()) {
            painter.fillPath(frame, withAlpha(Foreground::secondary(scheme), 0.12));
        } else {
            // The clip rounds the image's corners. It is lifted again before the frame and the
            // name are drawn, since the name lies wholly outside it.
            painter.save();
            painter.setClipPath(frame);
            painter.drawImage(thumb, m_image);
            painter.restore();
        }
        const bool used = inUse();
        if (used) {
            // Drawn inside the thumbnail's edge, so all of the line shows.
            painter.setPen(QPen(Brand::orange(), 2.5));
            painter.setBrush(Qt::NoBrush);
            // The inset of 1.25 is half the 2.5 pen width, because a stroke is centred on its
            // path.
            painter.drawPath(roundedPath(thumb, 10, 1.25));
        }
        painter.setFont(TextStyle::caption());
        painter.setPen(used ? Foreground::primary(scheme) : Foreground::secondary(scheme));
        // For a QRectF, bottom() is exactly y plus height, so the name starts 4 points under the
        // thumbnail and takes whatever height is left.
        const QRectF name(0, thumb.bottom() + 4, width(), height() - thumb.bottom() - 4);
        painter.drawText(name, Qt::AlignHCenter | Qt::AlignTop,
            QFontMetricsF(TextStyle::caption()).elidedText(m_skin.name, Qt::ElideRight, width()));
        if (hasFocus())
            paintFocusRing(painter, frame);
    }

private:
    double thumbHeight() const
    {
        // Besides covering the wait for an image, this keeps a zero width out of the division
        // below.
        if (m_image.isNull() || m_image.width() <= 0)
            return emptyThumbHeight;
        // Scales the height to the fixed width: an image of 300 by 200 gives 128 * 200 / 300 =
        // 85.33, rounded up to 86.
        return std::ceil(skinThumbWidth * m_image.height() / m_image.width());
    }

    WidgetKind m_kind;
    WidgetSkin m_skin;
    const UserDefaults& m_defaults;
    QImage m_image;
};

// The detail button over the card's bottom trailing corner.
class DetailButton final : public KitButton {
public:
    explicit DetailButton(std::function<void()> action)
    {
        setObjectName(QStringLiteral("detail"));
        setFixedSize(26, 26);
        setToolTip(L(QStringLiteral("这个组件的详细设置")));
        setAccessibleName(toolTip());
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The symbol is a child widget that the card adds, so the button itself has nothing to
        // draw but the focus ring.
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, roundedPath(QRectF(rect()), 6));
    }
};

} // namespace

// MARK: - Categories

namespace WidgetCategories {

QString rawValue(WidgetCategory category)
{
    // Indexed by the enum's value, so the names must keep the order of WidgetCategory, and a new
    // category needs an entry here.
    static const char* const names[] = { "time", "system", "weather", "ai", "media", "productivity" };
    return QString::fromLatin1(names[int(category)]);
}

QString title(WidgetCategory category)
{
    switch (category) {
    case WidgetCategory::time:
        return L(QStringLiteral("时间日期"));
    case WidgetCategory::system:
        return L(QStringLiteral("系统"));
    case WidgetCategory::weather:
        return L(QStringLiteral("天气"));
    case WidgetCategory::ai:
        return L(QStringLiteral("AI 与用量"));
    case WidgetCategory::media:
        return L(QStringLiteral("聊天与媒体"));
    case WidgetCategory::productivity:
        return L(QStringLiteral("效率"));
    }
    return {};
}

const std::vector<WidgetKind>& kinds(WidgetCategory category)
{
    using K = WidgetKind;
    // The outer order is that of WidgetCategory, the inner one the order of the cards. The table
    // is static, so the reference handed out stays valid. The library makes its cards from these
    // lists alone: a kind left out gets no card.
    static const std::array<std::vector<WidgetKind>, 6> table = {
        std::vector<WidgetKind> { K::clock, K::pomodoro },
        std::vector<WidgetKind> { K::system, K::battery, K::cat },
        std::vector<WidgetKind> { K::weather },
        std::vector<WidgetKind> { K::usage, K::reset, K::tokenuse, K::terminals },
        std::vector<WidgetKind> { K::wechat, K::music, K::photos, K::mirror },
        std::vector<WidgetKind> { K::todo, K::stickies, K::notes, K::launcher, K::shortcuts },
    };
    return table[size_t(category)];
}

WidgetCategory of(WidgetKind kind)
{
    // Searches the headings in order, so the first that lists the kind wins. A kind listed nowhere
    // falls through to productivity.
    for (WidgetCategory category : allCases) {
        if (holds(kinds(category), kind))
            return category;
    }
    return WidgetCategory::productivity;
}

}

// MARK: - Ear row

EarPickerRow::EarPickerRow(SettingsModel& model, Placement placement, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_placement(placement)
{
    // Anything but leftEar is treated as the right side, here and in current().
    const bool left = placement == Placement::leftEar;
    setObjectName(left ? QStringLiteral("earRow.left") : QStringLiteral("earRow.right"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* label = new QWidget;
    // Fixed, so the chips of both rows start at the same distance from the edge.
    label->setFixedWidth(128);
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 6, 0, 0);
    labelRow->setSpacing(6);
    labelRow->addWidget(new SymbolView(
        left ? QStringLiteral("rectangle.lefthalf.inset.filled") : QStringLiteral("rectangle.righthalf.inset.filled"),
        12, int(FontWeight::regular), Brand::orange()));
    // Longer languages take a second line rather than cutting the name.
    auto* name = new KitLabel(left ? L(QStringLiteral("刘海左边")) : L(QStringLiteral("刘海右边")),
        systemFont(12, FontWeight::semibold), TextRole::primary, KitLabel::Lines::wrap);
    labelRow->addWidget(name);
    labelRow->addStretch(1);
    row->addWidget(label, 0, Qt::AlignTop);

    auto* chooser = new QVBoxLayout;
    chooser->setSpacing(6);
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    // The chips take their first selection from this list as they are made, so the constructor
    // needs no call to follow().
    const std::vector<WidgetKind>& now = current();
    auto* none = new Chip(L(QStringLiteral("无")), QStringLiteral("circle.slash"), now.empty(), true,
        [this] { m_model.clearEar(m_placement); });
    none->setObjectName(QStringLiteral("chip.none"));
    flow->addWidget(none);
    m_chips.push_back(none);
    for (WidgetKind kind : WidgetKinds::allCases) {
        const WidgetFields& fields = WidgetRegistry::fields(kind);
        if (!fields.fitsEar)
            continue;
        auto* chip = new Chip(widgetTitle(kind), fields.symbol, holds(now, kind), true,
            [this, kind] { m_model.toggleEar(kind, m_placement); });
        chip->setObjectName(QStringLiteral("chip.") + WidgetKinds::rawValue(kind));
        flow->addWidget(chip);
        m_chips.push_back(chip);
        // Pushed in step with the chip. As "none" went in first, the chip of m_kinds[i] is
        // m_chips[i + 1], and follow() relies on that offset.
        m_kinds.push_back(kind);
    }
    chooser->addWidget(chips);
    chooser->addWidget(new KitLabel(L(QStringLiteral("每边只能放一个。放上去之后，它的信息铺满这一整条。")),
        TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap));
    row->addLayout(chooser, 1);

    connect(&m_model, &SettingsModel::layoutChanged, this, [this] { follow(); });
}

const std::vector<WidgetKind>& EarPickerRow::current() const
{
    return m_placement == Placement::leftEar ? m_model.layout().left : m_model.layout().right;
}

void EarPickerRow::follow()
{
    const std::vector<WidgetKind>& now = current();
    // "None" is lit exactly when the ear is empty. If the ear held a kind without a chip, no chip
    // at all would be lit.
    m_chips.front()->setSelected(now.empty());
    for (size_t i = 0; i < m_kinds.size(); ++i)
        m_chips[i + 1]->setSelected(holds(now, m_kinds[i]));
}

// MARK: - Toggle card

double WidgetToggleCard::panelWidth(int skins)
{
    // At most three tiles stand side by side, and the last one needs no gap after it: one skin
    // gives 128, two give 266, three or more give 404. Meant for one skin or more, as zero would
    // give a negative width.
    return std::min(skins, 3) * 138.0 - 10;
}

WidgetToggleCard::WidgetToggleCard(SettingsModel& model, WidgetKind kind, std::function<void()> onDetail,
    HoverPanelEdge edge, SkinThumbnailCache* thumbnails, QWidget* parent)
    : KitButton(parent)
    , m_model(model)
    , m_kind(kind)
    , m_onDetail(std::move(onDetail))
    , m_edge(edge)
    , m_thumbnails(thumbnails)
{
    const WidgetFields& fields = WidgetRegistry::fields(kind);
    setObjectName(QStringLiteral("widgetCard.") + WidgetKinds::rawValue(kind));
    setAccessibleName(widgetTitle(kind));
    // Lets the grid squeeze the card below the width its title would ask for; the title wraps
    // instead.
    setMinimumWidth(10);
    // Not fixed in height: a title or place that wraps makes the card as tall as its width asks.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    m_icon = new IconTile(fields.symbol, WidgetTint::color(kind), 28, false);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addStretch(1);
    // Only shows the state. It starts off, and follow() sets it from the layout.
    m_switch = new MiniSwitch(false, 30, 18);
    top->addWidget(m_switch, 0, Qt::AlignTop);
    column->addLayout(top);
    // Titles wrap: in two columns of cards some names ("Weather & Calendar") take more than a line; a
    // word longer than a third of a narrow column ("Wochennutzung") sets the title a little smaller.
    m_title = new KitLabel(
        widgetTitle(kind), systemFont(13, FontWeight::semibold), TextRole::primary, KitLabel::Lines::wrap);
    m_title->setMinimumScale(0.75);
    column->addWidget(m_title);
    m_place = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_place, 1);
    column->addLayout(bottom);
    // Mouse presses pass through these children, so one on the switch or the title counts as a
    // press on the card. The detail button is left out of the list because it has to take its own
    // clicks.
    for (QWidget* child : { static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_switch),
             static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_place) })
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Without a callback there is no button, and both detail pointers stay null; hoverChanged
    // checks for that.
    if (m_onDetail) {
        m_detail = new DetailButton([this] {
            sound("ui.select");
            m_onDetail();
        });
        m_detail->setParent(this);
        m_detailSymbol = new SymbolView(QStringLiteral("slider.horizontal.3"), 11, int(FontWeight::semibold),
            Foreground::secondary(ColorScheme::light), m_detail);
        // Lets a press on the symbol reach the button beneath it.
        m_detailSymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centres the symbol in the button's fixed 26 point square.
        m_detailSymbol->move((26 - m_detailSymbol->width()) / 2, (26 - m_detailSymbol->height()) / 2);
        // The button hangs in the bottom trailing corner, 5 points in: the caption ends before it
        // instead of running under the sliders symbol.
        bottom->addSpacing(std::max(0, 5 + 26 + 4 - column->contentsMargins().right()));
    }

    const std::vector<WidgetKind>& skinnable = WidgetSkinCatalog::kinds();
    // Only kinds in the skin catalogue get a hover panel. For the others m_panel stays null, which
    // the focus handlers test.
    const bool skins = holds(skinnable, kind);
    const int count = int(WidgetSkinCatalog::skins(kind).size());
    if (skins)
        m_panel = new HoverPanel(this, true, edge, panelWidth(count), [this] { return skinPanel(); });

    setToolTip(WidgetSettings::summary(kind));

    // Room for the highlighted surface's shadow.
    m_shadow = new Underlay(this, int(DropShadow { Qt::black, 10, 4 }.reach()), [this](QPainter& painter) {
        // Evaluated at each painting, so the shadow takes the current hover state and plate
        // position whenever hoverChanged refreshes the underlay.
        CardSurfaceStyle style { radius, hovered(), std::nullopt };
        CardSurfacePaint::shadow(style, settingsContext(this).scheme).paint(painter, plate(), radius);
    });

    connect(this, &QAbstractButton::clicked, this, [this] { press(); });
    connect(&m_model, &SettingsModel::layoutChanged, this, [this] { follow(); });
    // The caption was made empty and the switch off, so the card needs one pass over the layout
    // before it is shown.
    follow();
    // Sets the first margins and the detail button's place. It has to come after m_shadow is
    // created, which it uses without a null check.
    hoverChanged();
}

bool WidgetToggleCard::inIsland() const
{
    return m_model.layout().isPlaced(m_kind);
}

QString WidgetToggleCard::placeText() const
{
    const LayoutModel& layout = m_model.layout();
    // The ears are tested before the body, so a kind found in several lists is described by the
    // first match.
    if (holds(layout.left, m_kind))
        return L(QStringLiteral("刘海左边"));
    if (holds(layout.right, m_kind))
        return L(QStringLiteral("刘海右边"));
    if (holds(layout.body, m_kind)) {
        QString text = L(QStringLiteral("刘海下面"));
        // A widget whose default size is the full row is given no size. Others get it after the
        // dot, so a medium one in the body reads "刘海下面 · 中".
        if (WidgetRegistry::fields(m_kind).defaultSize != WidgetSize::wide)
            text += QStringLiteral(" · ") + sizeName(layout.size(m_kind));
        return text;
    }
    return L(QStringLiteral("没放进灵动岛"));
}

void WidgetToggleCard::follow()
{
    // The icon, switch, caption and caption colour all derive from the layout here, so a change
    // made elsewhere, such as in an ear row, reaches the card too.
    const bool in = inIsland();
    m_icon->setActive(in);
    m_switch->setOn(in);
    m_place->setText(placeText());
    if (in)
        m_place->setRole(TextRole::fixed, Brand::orange());
    else
        m_place->setRole(TextRole::secondary);
}

void WidgetToggleCard::press()
{
    // Read once, before the model changes, so the sound and the new state both refer to the
    // situation before the press. The card's look isn't touched here; it follows from
    // layoutChanged.
    const bool in = inIsland();
    sound(in ? "ui.off" : "ui.on");
    m_model.setEnabled(m_kind, !in);
}

QWidget* WidgetToggleCard::skinPanel()
{
    // Returned without a parent, so the caller has to take ownership.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("skinPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new KitLabel(L(QStringLiteral("样式")) + QStringLiteral(" · ") + widgetTitle(m_kind),
        systemFont(12, FontWeight::semibold), TextRole::primary));
    auto* tiles = new QWidget;
    auto* flow = new FlowLayout(10, tiles);
    flow->setContentsMargins(0, 0, 0, 0);
    // Only the tiles of the newest panel are tracked; those of an earlier one drop out here even
    // if that panel still exists.
    m_skinTiles.clear();
    for (const WidgetSkin& skin : WidgetSkinCatalog::skins(m_kind)) {
        // The id is captured by value, as the press comes long after this loop's reference is
        // gone.
        auto* tile = new SkinTile(m_kind, skin, m_model.defaults(),
            m_thumbnails ? *m_thumbnails : SkinThumbnailCache::shared(), [this, id = skin.id] { chooseSkin(id); });
        flow->addWidget(tile);
        m_skinTiles.push_back(tile);
        // The tiles belong to the panel, which may be destroyed before the card. Removing them
        // keeps chooseSkin from updating a dead widget. The pointer is only compared, never
        // followed, and a tile already cleared from the list is simply not found.
        connect(tile, &QObject::destroyed, this, [this, tile] {
            m_skinTiles.erase(std::remove(m_skinTiles.begin(), m_skinTiles.end(), tile), m_skinTiles.end());
        });
    }
    column->addWidget(tiles);
    return panel;
}

void WidgetToggleCard::chooseSkin(const QString& id)
{
    sound("ui.select");
    // Must come before the repaint below, because the tiles read the choice from these defaults.
    WidgetSkinStore::choose(m_kind, id, m_model.defaults());
    // Counts every choice, including one of the skin already in use.
    ++m_skinTick;
    // The open panel's tiles show the new choice.
    for (QWidget* tile : m_skinTiles)
        tile->update();
    m_model.refreshLivePreview(IslandPreviewState::expanded);
}

double WidgetToggleCard::lift() const
{
    // Runs from 0 to 1 point with the hover amount. Under reduced motion the card stays down, but
    // its hover colours still apply, since they depend on hovered() alone.
    return motionReduced() ? 0 : cardLift * hoverAmount();
}

QRectF WidgetToggleCard::plate() const
{
    // The card keeps one point above its plate to rise into.
    return QRectF(0, cardLift - lift(), width(), height() - cardLift);
}

QSize WidgetToggleCard::sizeHint() const
{
    QSize s = layout()->sizeHint();
    // Keeps the layout's preferred width but never reports less than the minimum of 10 set in the
    // constructor.
    return QSize(std::max(s.width(), 10), s.height());
}

QSize WidgetToggleCard::minimumSizeHint() const
{
    // Ignores the layout's own minimum width, so that a long title can't widen its grid column,
    // while the height still leaves room for the content.
    return QSize(10, layout()->sizeHint().height());
}

void WidgetToggleCard::hoverChanged()
{
    // Layout margins are whole numbers, so the content jumps at half the lift while the plate
    // glides: 0.4 gives 0 and 0.6 gives 1.
    const int raised = int(std::lround(lift()));
    // Top and bottom margins add up to 23 in either state, 12 and 11 at rest, 11 and 12 when
    // raised. The content moves with the plate and the card's height stays the same.
    layout()->setContentsMargins(padding, padding + int(cardLift) - raised, padding, padding + raised);
    if (m_detailSymbol)
        m_detailSymbol->setColor(hovered() ? Brand::orange() : Foreground::secondary(settingsContext(this).scheme));
    // The button is in no layout, so it is placed by hand, 5 points from the right and bottom
    // edges, and moves up with the content.
    if (m_detail)
        m_detail->move(width() - 5 - m_detail->width(), height() - 5 - m_detail->height() - raised);
    // The shadow is drawn by a separate underlay, which the card's own update() doesn't stand in
    // for.
    m_shadow->refresh();
    update();
}

// Keyboard focus opens the skin panel as the pointer does.
void WidgetToggleCard::focusInEvent(QFocusEvent* event)
{
    KitButton::focusInEvent(event);
    if (m_panel)
        m_panel->setOnTile(true);
}

void WidgetToggleCard::focusOutEvent(QFocusEvent* event)
{
    KitButton::focusOutEvent(event);
    // Losing the focus withdraws the request for the panel only if the pointer isn't on the card
    // either.
    if (m_panel)
        m_panel->setOnTile(underMouse());
}

void WidgetToggleCard::resizeEvent(QResizeEvent* event)
{
    KitButton::resizeEvent(event);
    // The detail button's position depends on the card's size, so it has to be worked out again.
    hoverChanged();
}

bool WidgetToggleCard::hitButton(const QPoint& pos) const
{
    // Clicks count only on the rounded plate, not in the corners cut off around it or the strip
    // left free for the lift.
    return roundedPath(plate(), radius).contains(QPointF(pos));
}

void WidgetToggleCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = settingsContext(this).scheme;
    CardSurfaceStyle style { radius, hovered(), std::nullopt };
    const QRectF r = plate();
    const QPainterPath shape = roundedPath(r, radius);
    painter.fillPath(shape, CardSurfacePaint::fill(style, scheme));
    const double line = CardSurfacePaint::borderWidth(style);
    painter.setPen(QPen(CardSurfacePaint::border(style, scheme), line));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the line's width, so the whole border falls inside the plate.
    painter.drawPath(roundedPath(r, radius, line / 2));
    if (hasFocus())
        paintFocusRing(painter, shape);
}

// MARK: - Library

HoverPanelEdge ExpandedLibrary::edgeAt(int position)
{
    // Matches the grid's n % 3 column, so all cards of one column open their panels the same way:
    // position 4 is in the middle column and gives center.
    switch (position % 3) {
    case 0:
        return HoverPanelEdge::leading;
    case 1:
        return HoverPanelEdge::center;
    default:
        return HoverPanelEdge::trailing;
    }
}

ExpandedLibrary::ExpandedLibrary(SettingsModel& model, QWidget* parent, SkinThumbnailCache* thumbnails)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("expandedLibrary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* ears = new SettingsCard({ .title = L(QStringLiteral("刘海两边的图标")),
        .symbol = QStringLiteral("rectangle.split.3x1.fill"),
        .footer = L(QStringLiteral("展开后显示在刘海左右两边；选「无」就空着。收起时那里是小猫（在「小猫」里可以换回工具名和百分比）。")) });
    m_left = new EarPickerRow(model, Placement::leftEar);
    m_right = new EarPickerRow(model, Placement::rightEar);
    ears->addRow(m_left);
    ears->addRow(new RowDivider);
    ears->addRow(m_right);
    column->addWidget(ears);

    for (WidgetCategory category : WidgetCategories::allCases) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* heading = new KitLabel(WidgetCategories::title(category), systemFont(10, FontWeight::semibold),
            TextRole::secondary);
        heading->setObjectName(QStringLiteral("category.") + WidgetCategories::rawValue(category));
        section->addWidget(heading);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(10);
        // Equal stretch on all three columns, empty ones included, so the single weather card
        // doesn't spread over the whole row.
        for (int c = 0; c < 3; ++c)
            grid->setColumnStretch(c, 1);
        const std::vector<WidgetKind>& kinds = WidgetCategories::kinds(category);
        for (int n = 0; n < int(kinds.size()); ++n) {
            const WidgetKind kind = kinds[size_t(n)];
            // The callback holds the model by reference, so the model must outlive the cards; the
            // kind is copied. The position n picks both the grid cell below and the panel's edge:
            // the fourth card, n = 3, starts the second row.
            auto* card = new WidgetToggleCard(model, kind, [&model, kind] { model.openWidget(kind); }, edgeAt(n), thumbnails);
            grid->addWidget(card, n / 3, n % 3);
            m_cards.push_back(card);
        }
        section->addLayout(grid);
        column->addLayout(section);
    }
}

WidgetToggleCard* ExpandedLibrary::card(WidgetKind kind) const
{
    // Gives null for a kind that no heading lists, so callers must be ready for that.
    for (WidgetToggleCard* c : m_cards) {
        if (c->kind() == kind)
            return c;
    }
    return nullptr;
}
