/*
 * Builds the cat's settings page and keeps it in step with the model. A hero row shows the model's
 * current face beside the on/off switch, and a gallery below holds a clickable tile per mood. A
 * click hands the mood to the model; catFaceChanged then makes the page and the gallery read their
 * moods again. The gallery measures its tiles to get row heights and gives each a cell, and the
 * tile places itself in that cell, raised by its hover lift. Height calculation and placement must
 * therefore use the same columns, gaps and bleed.
 */
#include "settings/CatPane.h"

#include "cat/CatMood.h"
#include "cat/CatPreview.h"
#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "settings/IslandCards.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"
#include "settings/kit/AdaptiveColumns.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/Underlay.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double tileLift = 2;
constexpr int tilePad = 6;

// Only the colour's alpha follows the amount (0.125 at half hover); the other two values stay
// fixed.
DropShadow tileShadow(double amount)
{
    return DropShadow { withAlpha(Brand::orange(), 0.25 * amount), 8, 0 };
}

bool motionReduced()
{
    const KitServices& services = KitServices::current();
    // An unset callback counts as motion allowed.
    return services.reduceMotion && services.reduceMotion();
}

// A fixed frame with a live cat centred in it.
QWidget* framedCat(CatPreview* cat, QSize size)
{
    auto* frame = new QWidget;
    frame->setFixedSize(size);
    // setParent moves a widget to (0, 0) in its new parent, so the centring has to come after it.
    // It is worked out once, from the size the cat has at this moment.
    cat->setParent(frame);
    cat->move((size.width() - cat->width()) / 2, (size.height() - cat->height()) / 2);
    return frame;
}

} // namespace

// MARK: - Tile

CatTile::CatTile(CatState state, bool current, std::function<void()> action, QWidget* parent)
    : KitButton(parent, 0.2)
    , m_state(state)
    , m_current(current)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("catTile.") + CatStates::rawValue(state));
    setAccessibleName(CatStates::title(state));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(tilePad, tilePad, tilePad, tilePad);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_catFrame = framedCat(new CatPreview(state, CatPane::galleryCatHeight), QSize(66, 48));
    // Mouse events over the cat go to the tile beneath, so the cat's area presses like the rest of
    // the plate.
    m_catFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_catFrame, 0, Qt::AlignHCenter);
    // A long title (Japanese "メッセージを読んでいる···") takes a second line rather than being cut.
    m_title = new KitLabel(title(state), systemFont(12, FontWeight::medium), TextRole::primary, KitLabel::Lines::wrap);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    m_trigger = new KitLabel(CatStates::trigger(state), TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap);
    m_trigger->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Three lines hold most triggers at a tile's narrowest; those that need a fourth there (the sleeping
    // rule, the Japanese and Korean lines) get it, the tile and its row growing with them, rather than
    // losing their end.
    column->addWidget(m_trigger);
    // In a row made taller by a neighbour, the spare height collects here below the text, so cats
    // and titles stay level across the row.
    column->addStretch(1);

    // The hover amount is read at paint time, so hoverChanged() only has to refresh the underlay
    // for the shadow to follow.
    m_shadow = new Underlay(this, shadowReach(), [this](QPainter& painter) {
        const double amount = hoverAmount();
        if (amount <= 0)
            return;
        tileShadow(amount).paint(painter, QRectF(rect()), radius);
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QString CatTile::title(CatState state)
{
    QString text = CatStates::title(state);
    // The dots belong to the visible label alone: the accessible name is taken straight from
    // CatStates::title and stays without them.
    if (state != CatState::happy && state != CatState::error)
        text += QStringLiteral("···");
    return text;
}

void CatTile::setCurrent(bool current)
{
    // follow() calls this on each tile, so when the mark moves only the tile losing it and the
    // tile gaining it repaint.
    if (current == m_current)
        return;
    m_current = current;
    update();
}

int CatTile::shadowReach()
{
    // Measured at full hover and rounded up, so the room reserved is enough for the strongest
    // shadow.
    return int(std::ceil(tileShadow(1).reach()));
}

double CatTile::lift() const
{
    return motionReduced() ? 0 : tileLift * hoverAmount();
}

// Keeps the unraised cell and works out the raised position from it each time, so repeated hover
// steps don't add up. With the cell's top at 20, a lift of 1.2 puts the tile at 19 and a lift of 2
// at 18; the size stays the cell's.
void CatTile::setCell(const QRect& cell)
{
    m_cell = cell;
    setGeometry(cell.translated(0, -int(std::lround(lift()))));
}

int CatTile::heightForWidth(int width) const
{
    // The layout's height counts only above the minimum: a content height of 98 gives 112, one of
    // 130 stays 130.
    return std::max(int(minimumHeight), layout()->heightForWidth(width));
}

QSize CatTile::sizeHint() const
{
    return QSize(int(CatGallery::minimumColumn), heightForWidth(int(CatGallery::minimumColumn)));
}

// Limits presses to the rounded plate: the point (0, 0) lies outside the corner's arc and does not
// count.
bool CatTile::hitButton(const QPoint& pos) const
{
    return roundedPath(QRectF(rect()), radius).contains(QPointF(pos));
}

void CatTile::hoverChanged()
{
    // Hover can change before the gallery has given a cell; applying the null one would shrink the
    // tile to nothing.
    if (!m_cell.isNull())
        setCell(m_cell);
    m_shadow->refresh();
}

QRegion CatTile::flatPlate() const
{
    // Rim and focus ring stay within 2 points of the edge; past the corners' arcs the plate is flat.
    constexpr int edge = 3;
    // Two crossing rectangles leave out the corner squares. On a 128 by 112 tile with radius 12
    // they are 104 by 106 and 122 by 88.
    const int r = int(std::ceil(radius));
    return QRegion(rect().adjusted(r, edge, -r, -edge)) | QRegion(rect().adjusted(edge, r, -edge, -r));
}

void CatTile::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const double hover = hoverAmount();
    // Black from 0.4 opaque at rest to 0.55 at full hover. Both the quick fill and the full
    // painting below use this one colour; if they differed, the cat's repaints would leave a
    // visible rectangle on the plate.
    const QColor plateColor = QColor::fromRgbF(0, 0, 0, float(0.4 + 0.15 * hover));
    // The live cat repaints its own small rectangle many times a second, well inside the plate, where the
    // plate is one flat colour: filling the rectangles gives the pixels the whole rounded plate gives there.
    if (event->region().subtracted(flatPlate()).isEmpty()) {
        // The paint is clipped to the region; a rectangle a point larger covers every device pixel of it
        // whatever the pixel ratio rounds to.
        painter.fillRect(event->region().boundingRect().adjusted(-1, -1, 1, 1), plateColor);
        // Rim and focus ring can be skipped because neither reaches into the flat area.
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect());
    painter.fillPath(roundedPath(plate, radius), plateColor);
    // The rim lies inside the plate.
    QColor rim;
    double line;
    if (m_current) {
        rim = withAlpha(Brand::orange(), 0.9);
        line = 1.5;
    } else {
        rim = QColor::fromRgbF(1, 1, 1, float(0.06 + 0.12 * hover));
        line = 1;
    }
    painter.setPen(QPen(rim, line));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path, so the path is inset by half the line, 0.75 for the orange rim,
    // to bring the rim's outer edge onto the plate's.
    painter.drawPath(roundedPath(plate, radius, line / 2));
    if (hasFocus())
        paintFocusRing(painter, roundedPath(plate, radius));
}

// MARK: - Gallery

CatGallery::CatGallery(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("catGallery"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&m_model, &SettingsModel::catFaceChanged, this, [this] { follow(); });
}

int CatGallery::bleed()
{
    // A child widget is clipped to its parent, so without this margin the top row would lose its
    // raised edge and the outer tiles part of their shadow.
    return std::max(int(tileLift), CatTile::shadowReach());
}

int CatGallery::columns(double width)
{
    // rowHeights(), place() and heightForWidth() divide by this result, so they rely on it being
    // at least 1, even for a width of 0.
    return adaptiveColumns(width, minimumColumn, spacing);
}

CatState CatGallery::currentMood() const
{
    // The island's own mood, not the cheering face of the settings cat.
    SettingsIsland* island = m_model.island();
    return island ? island->catState() : CatState::fishing;
}

void CatGallery::build()
{
    // Each show comes through here, but the tiles are made once; afterwards follow() keeps their
    // mark current, also while the gallery is hidden.
    if (!m_tiles.empty())
        return;
    const CatState current = currentMood();
    for (CatState state : CatStates::allCases) {
        auto* tile = new CatTile(state, state == current, [this, state] { m_model.setCatState(state); }, this);
        m_tiles.push_back(tile);
        // Children created under a parent that is already visible stay hidden until shown
        // explicitly.
        tile->show();
    }
    // The height now comes from real tiles instead of the estimate, so the surrounding layout has
    // to ask again. The direct place() is needed because no resize follows if the size turns out
    // unchanged.
    updateGeometry();
    place();
}

void CatGallery::follow()
{
    const CatState current = currentMood();
    for (CatTile* tile : m_tiles)
        tile->setCurrent(tile->state() == current);
}

std::vector<int> CatGallery::rowHeights(int width) const
{
    const int inner = std::max(0, width - 2 * bleed());
    const int cols = columns(inner);
    // Rounded down because place() hands out whole-point widths that can differ by one: a 133.33
    // cell becomes 133 or 134. Measuring at the smaller width keeps wrapped text from needing more
    // height than its row has.
    const int cell = int(std::floor((inner - spacing * (cols - 1)) / cols));
    std::vector<int> rows;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const int h = m_tiles[i]->heightForWidth(cell);
        if (i % size_t(cols) == 0)
            rows.push_back(h);
        else
            rows.back() = std::max(rows.back(), h);
    }
    return rows;
}

int CatGallery::heightForWidth(int width) const
{
    // Tiles not made yet count as the smallest tile, so the card does not jump much when they come.
    if (m_tiles.empty()) {
        const int inner = std::max(0, width - 2 * bleed());
        // Division rounded up: 10 moods in 4 columns would give (10 + 3) / 4 = 3 rows, so 3 × 112
        // + 2 × 10 = 356 points plus the bleed.
        const int rows = int((CatStates::allCases.size() + size_t(columns(inner)) - 1) / size_t(columns(inner)));
        return 2 * bleed() + rows * int(CatTile::minimumHeight) + (rows - 1) * int(spacing);
    }
    const std::vector<int> rows = rowHeights(width);
    int h = 2 * bleed();
    for (size_t i = 0; i < rows.size(); ++i)
        h += rows[i] + (i > 0 ? int(spacing) : 0);
    return h;
}

QSize CatGallery::sizeHint() const
{
    // Four columns at their narrowest: 4 × 128 + 3 × 10 = 542, plus the bleed on both sides.
    const int w = 4 * int(minimumColumn) + 3 * int(spacing) + 2 * bleed();
    return QSize(w, heightForWidth(w));
}

void CatGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    build();
}

void CatGallery::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CatGallery::place()
{
    if (m_tiles.empty())
        return;
    const int inner = std::max(0, width() - 2 * bleed());
    const int cols = columns(inner);
    // Kept fractional here, unlike in rowHeights(), so rounding errors don't pile up from column
    // to column.
    const double cell = (inner - spacing * (cols - 1)) / cols;
    const std::vector<int> rows = rowHeights(width());
    int y = bleed();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < cols; ++c) {
            const size_t i = r * size_t(cols) + size_t(c);
            if (i >= m_tiles.size())
                break;
            // Both edges are rounded from the exact position. With 420 points inside and 3 columns
            // the cells run 0–133, 143–277 and 287–420, so the last one ends exactly at the right
            // margin.
            const int x0 = bleed() + int(std::lround(c * (cell + spacing)));
            const int x1 = bleed() + int(std::lround(c * (cell + spacing) + cell));
            m_tiles[i]->setCell(QRect(x0, y, x1 - x0, rows[r]));
        }
        y += rows[r] + int(spacing);
    }
}

// MARK: - Page

CatPane::CatPane(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("catPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The hero.
    auto* heroRow = new QWidget;
    auto* row = new QHBoxLayout(heroRow);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(18);
    m_heroCat = new CatPreview(m_model.catFace(), heroCatHeight);
    m_heroFrame = framedCat(m_heroCat, QSize(108, 80));
    m_heroFrame->setObjectName(QStringLiteral("heroCat"));
    row->addWidget(m_heroFrame, 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(6);
    // This label and the trigger below start empty; the follow() call at the end of the
    // constructor fills them.
    m_heroTitle = new KitLabel(QString(), systemFont(17, FontWeight::bold), TextRole::primary);
    words->addWidget(m_heroTitle);
    m_heroTrigger = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    words->addWidget(m_heroTrigger);
    words->addSpacing(4);
    auto* toggle = new RowToggle(new RowText(L(QStringLiteral("收起时显示小猫")),
                                     L(QStringLiteral("刘海两边换成会动的小猫和它的状态；额度百分比改在展开后看。关掉就回到工具名 + 百分比。"))),
        BoolBinding { [this] { return m_model.catOn(); }, [this](bool on) { m_model.storeCatOn(on); } });
    m_switch = toggle->toggle();
    words->addWidget(toggle);
    row->addLayout(words, 1);
    column->addWidget(cardSurface(heroRow, 14, false, Brand::orange()));

    // The desktop pet's card, once its code is in.
    m_petCard = IslandCards::make(IslandCard::desktopPet, m_model, content);
    if (m_petCard)
        column->addWidget(m_petCard);

    auto* moods = new SettingsCard({ .title = L(QStringLiteral("小猫的状态")),
        .symbol = QStringLiteral("pawprint"),
        .footer = L(QStringLiteral("点一下可以在灵动岛上看 8 秒。平时小猫按真实情况自己切换。")) });
    m_gallery = new CatGallery(m_model);
    // The grid keeps 2 points above and below; its bleed already holds them.
    moods->addRow(m_gallery);
    column->addWidget(moods);

    auto* page = new SettingsPage(SettingsPane::cat, nullptr, content, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(page);

    connect(&m_model, &SettingsModel::catFaceChanged, this, [this] { follow(); });
    // The switch reads catOn through its binding, so a change made elsewhere needs this refresh to
    // show.
    connect(&m_model, &SettingsModel::catOnChanged, this, [this] { m_switch->refresh(); });
    // Has to come after the hero's cat and labels exist, since it writes to all three.
    follow();
}

void CatPane::follow()
{
    // This is the face the model shows, which can differ from the island's mood that the gallery
    // marks, for instance while the settings cat cheers.
    const CatState face = m_model.catFace();
    m_heroCat->setState(face);
    m_heroTitle->setText(L10n::format(QStringLiteral("现在：%@"), { CatStates::title(face) }));
    m_heroTrigger->setText(CatStates::trigger(face));
}
