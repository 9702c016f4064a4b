/*
 * Turns the chosen state, a drag on the control bar and the opening intro into three numbers
 * (progress, lid, drop) and places every child of the stage from them. A press travels from
 * eventFilter through scrubEvent to scrubChanged and scrubEnded, which hands the settled state to
 * the model; a state chosen elsewhere arrives at stateChanged. Both routes end in transition,
 * which sets the logical progress and moves a tween whose callback is arrange. Showing and hiding
 * pair up through m_counted, so the model's count of preview viewers stays balanced.
 */
#include "settings/SettingsPreview.h"

#include "foundation/IslandBehavior.h"
#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "island/CompactStyle.h"
#include "island/IslandSnapshot.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/IslandPreviewView.h"
#include "settings/PreviewGeometry.h"
#include "settings/PreviewMenuBar.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"
#include "settings/kit/LayoutCheck.h"
#include "settings/kit/PillPicker.h"
#include "shelf/FileShelfStore.h"
#include "widgets/weather/WeatherCenter.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// A drag over this many points runs the whole way from collapsed to expanded.
constexpr double scrubSpan = 156;
// Vertical movement past which a press on the control bar becomes a drag instead of a click.
constexpr double dragThreshold = 2;
// A fling's predicted end is where the drag would be this long after the release at its speed over
// the last velocityWindow seconds.
constexpr double flingSeconds = 0.2;
constexpr double velocityWindow = 0.1;
// Length of the glide after a released drag; it applies whatever expand speed the island is set
// to.
constexpr double settleSeconds = 0.22;
// Distances closer than this count as equal when a released drag picks its state.
constexpr double settleTolerance = 1e-9;

const QString backdropStillChanged = QStringLiteral("tarnlight.backdrop.snapshot.changed");

// Borrows the image held in the optional, so the pointer is good while that optional lives and
// keeps its value. Null stands for no image.
const IslandSnapshot* ptr(const std::optional<IslandSnapshot>& s)
{
    return s ? &*s : nullptr;
}

// The cast cuts off decimals, so the tiny addend lifts products that land just under a whole
// number: 0.29 * 100 comes out as 28.999999999999996 and would otherwise read 28%.
QString percent(double scale)
{
    return QString::number(int(scale * 100 + 1e-9)) + QLatin1Char('%');
}

} // namespace

// Drops the island in during the intro: the view drawn narrower and shorter about its top centre, and
// faded. Off once the drop is complete, so a resting preview paints straight.
class PreviewDropEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // A drop that is not finite counts as complete, so a bad value shows the island instead of
    // hiding it. An unchanged value returns early, because arrange calls this on each pass and a
    // repaint would be wasted.
    void setDrop(double drop)
    {
        drop = std::isfinite(drop) ? std::clamp(drop, 0.0, 1.0) : 1.0;
        if (drop == m_drop)
            return;
        m_drop = drop;
        setEnabled(drop < 1);
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        // At 0 nothing is painted, which keeps the island out of sight until the intro's delayed
        // step starts the drop.
        if (m_drop <= 0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const double centerX = sourceBoundingRect(Qt::LogicalCoordinates).center().x();
        painter->save();
        painter->setOpacity(painter->opacity() * m_drop);
        // Moving the origin to the top centre, scaling and moving back keeps that point still, so
        // the island grows downward and to both sides. At a drop of 0.5 it is drawn 0.95 wide,
        // 0.75 high and at half opacity.
        painter->translate(centerX, 0);
        painter->scale(0.9 + 0.1 * m_drop, 0.5 + 0.5 * m_drop);
        painter->translate(-centerX, 0);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_drop = 1;
};

namespace {

// The intro's dimming over the whole stage; it never takes a click.
class PreviewDimming final : public QWidget {
public:
    // Holds a reference to the lid tween, not a copy of its value, so each paint reads the current
    // drawn lid. The tween has to outlive this widget.
    PreviewDimming(QWidget* parent, const KitTween& lid)
        : QWidget(parent)
        , m_lid(lid)
    {
        setObjectName(QStringLiteral("previewDimming"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A lid of 0 gives 55% black, 0.5 gives 27.5% and 1 gives none; the clamp catches a drawn
        // lid beyond 1, which would make the alpha negative.
        const double alpha = std::clamp((1 - m_lid.value()) * 0.55, 0.0, 1.0);
        if (alpha <= 0)
            return;
        QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(alpha)));
    }

private:
    const KitTween& m_lid;
};

// The scale menu's face: its label in the caption font and the scheme's secondary colour, borderless;
// a faint fill under the pointer and the brand ring with focus.
class ScaleMenuButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    // Measured from the widest label, not the current text, so switching between 80% and 100% does
    // not change the button's width. The extra 16 leaves 8 points on each side.
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        return { int(std::ceil(m.horizontalAdvance(QStringLiteral("100%")) + 16)), int(std::ceil(m.height() + 8)) };
    }

protected:
    // Paints the whole face without calling the base class, so none of the style's own button
    // drawing appears.
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme scheme = settingsContext(this).scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 leaves room for the focus ring: its 1.5-point stroke reaches 0.75 beyond
        // this rectangle and would be cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (underMouse() || isDown())
            p.fillPath(roundedPath(r, 6), withAlpha(Foreground::primary(scheme), isDown() ? 0.12 : 0.06));
        if (hasFocus()) {
            p.setPen(QPen(Brand::orange(), 1.5));
            p.drawRoundedRect(r, 6, 6);
        }
        p.setPen(Foreground::secondary(scheme));
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, text());
    }
};

} // namespace

// MARK: drag velocity

void DragVelocity::add(double seconds, double translation)
{
    // A single sample that is not finite would spoil every speed computed while it stays in the
    // queue, so it is dropped here.
    if (!std::isfinite(seconds) || !std::isfinite(translation))
        return;
    // A clock that went back starts the measurement again.
    if (!m_samples.empty() && seconds < m_samples.back().seconds)
        m_samples.clear();
    m_samples.push_back({ seconds, translation });
    // Old samples leave from the front, but two stay whatever their age, so a slow drag still has
    // a speed. With samples at 0.00, 0.05, 0.12 and a new one at 0.16 the limit is 0.06, and the
    // first two go.
    while (m_samples.size() > 2 && m_samples.front().seconds < seconds - velocityWindow)
        m_samples.pop_front();
}

// The average over the kept samples, first to last: 10 points at 0.00 s and 40 points at 0.10 s
// give 300 points per second. Equal times give 0 instead of a division by zero.
double DragVelocity::velocity() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const double dt = last.seconds - first.seconds;
    return dt > 0 ? (last.translation - first.translation) / dt : 0;
}

// Carries the last translation on at the current speed: 40 points at 300 points per second predict
// 40 + 300 * 0.2 = 100.
double DragVelocity::predictedEnd() const
{
    if (m_samples.empty())
        return 0;
    return m_samples.back().translation + velocity() * flingSeconds;
}

// MARK: stage

SettingsPreview::SettingsPreview(SettingsModel& model, NotificationCenter* center, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_center(center ? center : &NotificationCenter::defaultCenter())
{
    setObjectName(QStringLiteral("settingsPreview"));
    setAccessibleName(L(QStringLiteral("灵动岛实时预览")));
    // The vertical policy is fixed because arrange computes the height and sets it itself.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The tweens come before the child widgets because the dimming takes a reference to the lid
    // tween, and arrange reads all three. They start at the logical values, so a stage without an
    // intro rests complete.
    m_drawnProgress = new KitTween(this, [this] { arrange(); }, m_progress);
    m_drawnLid = new KitTween(this, [this] { arrange(); }, m_lid);
    m_drawnDrop = new KitTween(this, [this] { arrange(); }, m_drop);

    m_menuBar = new PreviewMenuBar(this);
    m_view = new IslandPreviewView(model, &model.defaults(), this);
    // The island hangs over the whole stage; the menu bar, side line and controls lie on it.
    m_view->setProperty(LayoutCheck::overlay, true);
    // The view takes ownership of the effect once it is set. It starts disabled because the drop
    // begins at 1.
    m_dropEffect = new PreviewDropEffect(m_view);
    m_dropEffect->setEnabled(false);
    m_view->setGraphicsEffect(m_dropEffect);

    QFont lineFont = TextStyle::subheadline();
    lineFont.setWeight(QFont::DemiBold);
    m_sideLine = new KitLabel(QString(), lineFont, TextRole::primary, KitLabel::Lines::one, this);
    m_sideLine->setObjectName(QStringLiteral("previewSideLine"));
    m_sideLine->setOpacity(0.7);
    m_sideLine->setAlignment(Qt::AlignCenter);
    m_sideLine->setAttribute(Qt::WA_TransparentForMouseEvents);

    buildControls();
    m_dimming = new PreviewDimming(this, *m_drawnLid);
    m_dimming->setProperty(LayoutCheck::overlay, true);
    m_dimming->hide();

    connect(&model, &SettingsModel::previewStateChanged, this, [this] { stateChanged(); });
    // Images may have gone stale while the window was hidden, so its return forces new ones. The
    // same signal on hiding does nothing, since active is false by then.
    connect(&model, &SettingsModel::windowVisibleChanged, this, [this] {
        if (active())
            m_model->refreshSnapshot(SettingsModel::Force::yes);
    });
    connect(&model, &SettingsModel::compactSideChanged, this, [this] { updateSideLine(); });
    // The images' sizes decide the box, so the stage's places move with them.
    for (auto signal : { &SettingsModel::snapshotChanged, &SettingsModel::collapsedSnapshotChanged,
             &SettingsModel::hoverSnapshotChanged })
        connect(&model, signal, this, [this] { arrange(); });
    // The line's text comes from preferences under this prefix; changes to other keys are ignored.
    connect(&model.defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("compact.")))
            updateSideLine();
    });

    m_center->addObserver(WeatherCenter::didChange, this, [this](const Notification&) {
        if (active())
            m_model->refreshSnapshot(SettingsModel::Force::no);
    });
    // A shelf change asks for new images only while the collapsed state is selected.
    m_center->addObserver(FileShelfStore::didChange, this, [this](const Notification&) {
        if (active() && m_model->previewState() == IslandPreviewState::collapsed)
            m_model->refreshSnapshot(SettingsModel::Force::no);
    });
    // Only the stills of this model's island; a window on another island's backdrop is not ours.
    m_center->addObserver(backdropStillChanged, this, [this](const Notification& note) {
        if (!m_model)
            return;
        // With an island, the sender must be that island's own backdrop, and an island without a
        // backdrop object matches nothing. Without an island, only an announcement that carries no
        // sender counts.
        const SettingsIsland* island = m_model->island();
        const QObject* own = island ? island->backdropObject() : nullptr;
        if (island ? (own && note.sender == own) : !note.sender)
            m_model->backgroundSnapshotDidChange();
    });

    // Runs once the children exist, so a single walk reaches them all; children added later are
    // picked up by eventFilter. The first arrange also has to wait until here, as it touches each
    // of them.
    watch(this);
    updateSideLine();
    arrange();
}

SettingsPreview::~SettingsPreview()
{
    // The waiting step's callback uses this stage, so it must be cancelled before the members go.
    // The call to disappeared then gives back the viewer count if the stage was still shown.
    if (m_dropStep)
        m_dropStep->cancel();
    disappeared();
}

void SettingsPreview::buildControls()
{
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("previewControls"));
    m_controls->setToolTip(L(QStringLiteral("向上或向下拖动预览")));
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(10);

    const auto option = [](IslandPreviewState state, const QString& title) {
        return PillPicker::Option { IslandPreviewStates::rawValue(state), L(title) };
    };
    // The options carry raw state values, and a value that matches no state is ignored. Picking
    // one changes the model alone; the glide starts when the model's signal reaches stateChanged.
    m_picker = new PillPicker(
        { option(IslandPreviewState::collapsed, QStringLiteral("收起")),
            option(IslandPreviewState::hover, QStringLiteral("悬停带")),
            option(IslandPreviewState::expanded, QStringLiteral("展开")) },
        IslandPreviewStates::rawValue(m_model->previewState()),
        [this](const QVariant& value) {
            if (!m_model)
                return;
            if (auto state = PreviewGeometry::stateFromRawValue(value.toString()))
                m_model->setPreviewState(*state);
        },
        m_controls);
    row->addWidget(m_picker, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_scaleMenu = new ScaleMenuButton(m_controls);
    m_scaleMenu->setObjectName(QStringLiteral("previewScaleMenu"));
    m_scaleMenu->setAutoRaise(true);
    m_scaleMenu->setPopupMode(QToolButton::InstantPopup);
    m_scaleMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_scaleMenu->setFocusPolicy(Qt::StrongFocus);
    m_scaleMenu->setFont(TextStyle::caption());
    m_scaleMenu->setAccessibleName(L(QStringLiteral("预览比例")));
    m_scaleMenu->setText(percent(m_previewScale));
    auto* menu = new QMenu(m_scaleMenu);
    // Each action captures its scale by value, because the loop variable is gone by the time the
    // menu is used.
    for (double scale : { 0.8, 1.0 })
        menu->addAction(percent(scale), this, [this, scale] { setPreviewScale(scale); });
    m_scaleMenu->setMenu(menu);
    row->addWidget(m_scaleMenu, 0, Qt::AlignVCenter);
}

// Every widget of the stage reports its presses (any click skips the intro) and, inside the control
// bar, its mouse movement (the scrub).
void SettingsPreview::watch(QObject* object)
{
    // Objects that are not widgets, such as layouts and tweens, end the walk here. Watching a
    // widget twice does no harm, since Qt keeps one entry per filter object.
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

// MARK: layout

SettingsPreview::Layout SettingsPreview::layout(double boxHeight, double openBoxHeight)
{
    // Sizes that are negative or not finite count as 0. A box of 36 with an open box of 220 gives
    // a height of 282, the side line at 44 and the controls at 238. With no boxes the height is
    // 150, the line sits at 28 and the controls at 106.
    const double h = std::isfinite(boxHeight) ? std::max(0.0, boxHeight) : 0;
    const double open = std::isfinite(openBoxHeight) ? std::max(0.0, openBoxHeight) : 0;
    const double height = std::max(std::max(h, open) + 62, 150.0);
    // Without a box the side line still stays clear of the menu bar.
    return { std::max(h + 8, menuBarHeight + 4), height - controlsHeight, height };
}

// Without a model or an image the geometry code receives null; the same holds for hoverScale.
double SettingsPreview::scale(double width) const
{
    return PreviewGeometry::scale(width, m_previewScale, m_model ? ptr(m_model->snapshot()) : nullptr);
}

double SettingsPreview::hoverScale(double width) const
{
    return PreviewGeometry::hoverScale(width, m_previewScale, m_model ? ptr(m_model->hoverSnapshot()) : nullptr);
}

// Height of the island's box at the given progress, which need not be the current one: arrange
// also asks for progress 1 to size the stage. Returns 0 when there is no model, no frame or no
// finite height, and layout then falls back to its minimum places.
double SettingsPreview::boxHeight(double width, double progress) const
{
    if (!m_model)
        return 0;
    const PreviewGeometry::Snapshots snapshots { ptr(m_model->collapsedSnapshot()), ptr(m_model->hoverSnapshot()),
        ptr(m_model->snapshot()) };
    const PreviewGeometry::Frames f = PreviewGeometry::frames(snapshots, progress, scale(width), hoverScale(width));
    if (f.empty() || !std::isfinite(f.size.height))
        return 0;
    return f.size.height;
}

QSize SettingsPreview::sizeHint() const
{
    // Returns the current height because arrange has already fixed it; a different figure would
    // contradict the fixed size.
    return { 980, height() };
}

void SettingsPreview::arrange()
{
    const int w = width();
    // The first height follows the drawn progress and moves the side line; the second is the open
    // box, which keeps the stage's height steady while the progress runs.
    const Layout l = layout(boxHeight(w, m_drawnProgress->value()), boxHeight(w, 1));
    const int h = int(std::ceil(l.height));
    // Changing the height brings a resize event and with it another arrange. The comparison ends
    // that loop, because the inner pass finds the height already right.
    if (h != height() || minimumHeight() != h)
        setFixedHeight(h);

    const double lid = m_drawnLid->value();
    // The menu bar slides in from above the stage: a lid of 0 puts it at -24, 0.5 at -12 and 1 at
    // 0.
    m_menuBar->setGeometry(0, int(std::lround(-(1 - lid) * menuBarHeight)), w, int(menuBarHeight));
    m_view->setGeometry(0, 0, w, h);
    m_view->setScales(scale(w), hoverScale(w));
    m_view->setProgress(m_drawnProgress->value());
    m_dropEffect->setDrop(m_drawnDrop->value());
    m_sideLine->setGeometry(0, int(std::lround(l.sideLineTop)), w, std::max(16, m_sideLine->sizeHint().height()));
    m_controls->setGeometry(0, int(std::lround(l.controlsTop)), w, int(controlsHeight));
    m_dimming->setGeometry(0, 0, w, h);
    // Hidden at a full lid, so a resting stage has no extra layer to paint. The explicit update is
    // needed because a moving lid changes the darkness but not the geometry.
    m_dimming->setVisible(lid < 1);
    m_dimming->raise();
    m_dimming->update();
}

void SettingsPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Reads the model without a check, so the caller must have made sure it exists, as updateSideLine
// does.
QString SettingsPreview::sideLineText() const
{
    const CompactSide side = m_model->compactSide();
    const QString name = L(side == CompactSide::left ? QStringLiteral("左侧") : QStringLiteral("右侧"));
    const std::optional<CompactStyle> style = CompactPrefs::style(m_model->defaults(), side);
    return name + QStringLiteral(" · ") + (style ? CompactStyles::title(*style) : L(QStringLiteral("无")));
}

void SettingsPreview::updateSideLine()
{
    if (!m_model)
        return;
    // The logical progress: the line is there from the start of a move to collapsed.
    const bool show = m_model->previewState() == IslandPreviewState::collapsed && m_progress < 0.01;
    // The text is renewed just before the line shows, so a change made while it was hidden is
    // caught up then. A downward drag from collapsed hides it on its first step: just over 2
    // points is already about 0.013, above the limit of 0.01.
    if (show)
        m_sideLine->setText(sideLineText());
    m_sideLine->setVisible(show);
}

// MARK: lifecycle

void SettingsPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appeared();
}

void SettingsPreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    disappeared();
}

void SettingsPreview::appeared()
{
    // Shown twice without a hide between (a window restored, a rebuild) counts once.
    if (m_counted || !m_model)
        return;
    // Marks the one viewer added below, which disappeared takes off again. Without the mark a
    // second show or hide would push the model's count out of step.
    m_counted = true;
    m_model->addPreviewViewers(1);
    m_model->updateCompactPreviewVisibility();
    // Takes the resting place of the model's state with a jump, so a change made while the stage
    // was hidden does not play as a glide on return.
    m_progress = PreviewGeometry::restProgress(m_model->previewState());
    m_drawnProgress->jumpTo(m_progress);
    m_model->refreshSnapshot(SettingsModel::Force::yes);
    // The request is cleared before the intro plays, so showing the stage again does not repeat
    // it.
    if (m_model->introPending()) {
        m_model->setIntroPending(false);
        playIntro();
    }
    updateSideLine();
    arrange();
}

void SettingsPreview::disappeared()
{
    m_pressY.reset();
    m_pressTarget = nullptr;
    m_scrubbing = false;
    // A drag cut off by the stage leaving the screen never sees its end; left running it would hold the
    // progress against every later change of state.
    m_dragOrigin.reset();
    // The destructor calls this too, often after a hide event; without this check the viewer would
    // be taken off twice.
    if (!m_counted)
        return;
    m_counted = false;
    if (!m_model)
        return;
    m_model->addPreviewViewers(-1);
    m_model->updateCompactPreviewVisibility();
}

bool SettingsPreview::active() const
{
    return m_model && m_model->windowVisible();
}

// A reduceMotion service, when one is set, takes precedence over the ReduceMotion setting. It is
// asked anew for each move, so a change applies from the next one.
bool SettingsPreview::reduceMotion() const
{
    const KitServices& services = KitServices::current();
    return services.reduceMotion ? services.reduceMotion() : ReduceMotion::on();
}

void SettingsPreview::setPreviewScale(double scale)
{
    // Takes any finite scale above 0, not just the two in the menu; anything else leaves the
    // present scale in place.
    if (!std::isfinite(scale) || scale <= 0)
        return;
    m_previewScale = scale;
    m_scaleMenu->setText(percent(scale));
    arrange();
}

// MARK: motion

double SettingsPreview::transitionDuration(ExpandSpeed speed, bool opening)
{
    // Opening takes longer than closing at each speed. The return after the switch covers a value
    // outside the named cases and gives it the medium times.
    switch (speed) {
    case ExpandSpeed::verySlow:
        return opening ? 0.9 : 0.66;
    case ExpandSpeed::slow:
        return opening ? 0.7 : 0.58;
    case ExpandSpeed::medium:
        return opening ? 0.52 : 0.44;
    case ExpandSpeed::fast:
        return opening ? 0.3 : 0.24;
    case ExpandSpeed::veryFast:
        return opening ? 0.2 : 0.14;
    }
    return opening ? 0.52 : 0.44;
}

double SettingsPreview::scrubbed(double origin, double translation, bool reduced)
{
    // From 0, 78 points down give 0.5. From 1, 156 points down give a raw 2, which is 1 beyond the
    // range, and the band turns that into 1 + 0.28 / 3.5 = 1.08.
    const double raw = origin + translation / scrubSpan;
    const double c = std::clamp(raw, 0.0, 1.0);
    if (reduced)
        return c;
    // A rubber band: past either end the progress follows with growing resistance, never more than
    // 0.112 beyond the range.
    const double over = raw - c;
    return c + 0.28 * over / (std::abs(over) * 2.5 + 1);
}

IslandPreviewState SettingsPreview::settleTarget(double progress, double lastDragDirection)
{
    // The fling shifts the progress before the nearest state is chosen: 40 points of predicted
    // travel add 0.1, and from 56 points on the shift stays at 0.14. A gentle flick can tip a near
    // tie but not override a clear position.
    const double fling = std::isfinite(lastDragDirection) ? std::clamp(lastDragDirection / 400, -0.14, 0.14) : 0;
    const double a = progress + fling;
    const double toCollapsed = std::abs(a);
    const double toHover = std::abs(PreviewGeometry::restProgress(IslandPreviewState::hover) - a);
    const double toExpanded = std::abs(1 - a);
    // Equal distances keep the lower state, also when rounding leaves them a hair apart.
    if (std::min(toCollapsed, toHover) > toExpanded + settleTolerance)
        return IslandPreviewState::expanded;
    if (toCollapsed > toHover + settleTolerance)
        return IslandPreviewState::hover;
    return IslandPreviewState::collapsed;
}

void SettingsPreview::scrubChanged(double translation, double predictedEnd)
{
    if (!active() || !std::isfinite(translation))
        return;
    // The translation is the whole distance since the press, so each movement is worked out from
    // this one origin and rounding does not add up. The origin is the logical progress, so a drag
    // begun during a glide starts from where that glide was heading.
    if (!m_dragOrigin) {
        m_dragOrigin = m_progress;
        // Every state current while the user scrubs through them.
        m_model->refreshSnapshot(SettingsModel::Force::yes, SettingsModel::States::all);
    }
    if (std::isfinite(predictedEnd))
        m_lastDragDirection = predictedEnd - translation;
    m_progress = scrubbed(*m_dragOrigin, translation, reduceMotion());
    m_drawnProgress->jumpTo(m_progress);
    updateSideLine();
}

void SettingsPreview::scrubEnded()
{
    if (!m_dragOrigin || !m_model)
        return;
    const IslandPreviewState target = settleTarget(m_progress, m_lastDragDirection);
    // The state is set while the drag origin is still there, so stateChanged updates the picker
    // and stops. Clearing the origin first would let it start a second glide at the island's
    // speed. The transition below also runs when the state stays the same, bringing the progress
    // back to rest.
    m_model->setPreviewState(target);
    m_dragOrigin.reset();
    transition(PreviewGeometry::restProgress(target), settleSeconds);
}

void SettingsPreview::stateChanged()
{
    if (!m_model)
        return;
    // The picker follows the model even during a drag, so it comes before the early return.
    m_picker->setSelection(IslandPreviewStates::rawValue(m_model->previewState()));
    // A running drag settles the state itself when it ends.
    if (m_dragOrigin)
        return;
    const double target = PreviewGeometry::restProgress(m_model->previewState());
    // An exact comparison works because a finished move stores the very number restProgress
    // returned. Only the line needs a refresh then.
    if (m_progress == target) {
        updateSideLine();
        return;
    }
    transition(target, transitionDuration(m_model->behavior().speed, target > m_progress));
}

void SettingsPreview::transition(double target, double seconds)
{
    if (!std::isfinite(target))
        return;
    // The logical value changes before the tween starts, so whatever runs during the glide already
    // reads the target.
    m_progress = target;
    // Written as a negated comparison so that a duration that is not a number also leads to a
    // jump.
    if (reduceMotion() || !(seconds > 0)) {
        m_lastTransition = 0;
        m_drawnProgress->jumpTo(target);
    } else {
        m_lastTransition = seconds;
        m_drawnProgress->animateTo(target, seconds, KitCurve::nudge);
    }
    updateSideLine();
    arrange();
}

void SettingsPreview::playIntro()
{
    if (reduceMotion()) {
        m_lid = 1;
        m_drop = 1;
        m_drawnLid->jumpTo(1);
        m_drawnDrop->jumpTo(1);
        return;
    }
    // Each intro takes a new number, which lets the delayed step tell whether it still belongs to
    // the current one.
    const int token = ++m_introToken;
    m_lid = 0;
    m_drop = 0;
    m_drawnLid->jumpTo(0);
    m_drawnDrop->jumpTo(0);
    // The logical lid is complete at once while the logical drop stays at 0 until the delayed
    // step, and skipIntro reads that 0 as an intro still under way. The lid slides from 0 to 0.55
    // s and the drop runs from 0.4 to 0.85 s, so they overlap by 0.15 s.
    m_lid = 1;
    m_drawnLid->animateTo(1, 0.55, KitCurve::nudge);
    if (m_dropStep)
        m_dropStep->cancel();
    Scheduler* scheduler = KitServices::current().scheduler;
    // The fallback is static and outlives any single stage, which is why the step has to be
    // cancelled when the stage goes.
    static TimerScheduler timers;
    m_dropStep = (scheduler ? scheduler : &timers)->after(0.4, [this, token] {
        // A skipped or restarted intro has a new token: its drop is not ours to start.
        if (m_introToken != token)
            return;
        m_drop = 1;
        m_drawnDrop->animateTo(1, 0.45, KitCurve::nudge);
    });
}

void SettingsPreview::skipIntro()
{
    // Judged by the logical values: once the delayed step has started the drop, both are 1 and a
    // click leaves the running animation alone.
    if (m_lid >= 1 && m_drop >= 1)
        return;
    // The new number turns a waiting drop step into a no-op; otherwise it would start the slower
    // drop after the skip.
    ++m_introToken;
    m_lid = 1;
    m_drop = 1;
    // A lid already sliding to 1 keeps its own slide.
    m_drawnLid->animateTo(1, 0.12, KitCurve::easeOut);
    m_drawnDrop->animateTo(1, 0.12, KitCurve::easeOut);
}

// MARK: mouse

bool SettingsPreview::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The child may still be under construction when this event arrives, so watch relies on
        // its QObject part alone. Children it gains later are reported by its own ChildAdded, as
        // it is now watched too.
        watch(static_cast<QChildEvent*>(event)->child());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Any click finishes the intro; the click itself goes on to whoever it was for.
        skipIntro();
        break;
    default:
        break;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The bar is compared separately because isAncestorOf does not count a widget as its own
    // ancestor.
    if (widget && m_controls && (widget == m_controls || m_controls->isAncestorOf(widget)))
        return scrubEvent(widget, event);
    return false;
}

bool SettingsPreview::scrubEvent(QWidget* target, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The second press of a double click comes as MouseButtonDblClick and is left out, so it
    // starts no drag.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Global coordinates keep the distance independent of which widget received the event and
    // where it lies.
    const double y = mouse->globalPosition().y();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The same press passed on to a parent by a child that ignored it.
        if (m_pressY && m_pressTarget && m_pressTarget != target && target->isAncestorOf(m_pressTarget)
            && m_pressTime == mouse->timestamp() && *m_pressY == y)
            return false;
        // The press is recorded but passed on, since it may still turn out to be a plain click on
        // the control.
        m_pressTarget = target;
        m_pressY = y;
        m_pressTime = mouse->timestamp();
        m_scrubbing = false;
        m_velocity.reset();
        return false;
    case QEvent::MouseMove: {
        if (!m_pressY || target != m_pressTarget || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const double translation = y - *m_pressY;
        if (!m_scrubbing) {
            // Exactly 2 points is still a click. Once past the threshold, the drag stays a drag
            // even if the pointer comes back to where it started.
            if (!(std::abs(translation) > dragThreshold))
                return false;
            // A drag, not a click: the pressed control lets go of its press.
            m_scrubbing = true;
            if (auto* button = qobject_cast<QAbstractButton*>(target))
                button->setDown(false);
        }
        // Event timestamps are in milliseconds, while the velocity works in seconds.
        m_velocity.add(double(mouse->timestamp()) / 1000.0, translation);
        scrubChanged(translation, m_velocity.predictedEnd());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (target != m_pressTarget || mouse->button() != Qt::LeftButton)
            return false;
        // The press is forgotten before anything else runs, so the next one starts afresh. A plain
        // click returns false and reaches its control; after a drag the release is swallowed, so
        // the control does not act on it.
        const bool dragged = m_scrubbing;
        m_pressY.reset();
        m_pressTarget = nullptr;
        m_scrubbing = false;
        if (!dragged)
            return false;
        scrubEnded();
        return true;
    }
    default:
        return false;
    }
}
