/*
 * Lays live layers over the widgets of an open island: a camera picture for the mirror, an
 * animated rig for the cat. Each sync pass asks the widgets for an overlay provider, tests whether
 * the overlay may show, then either hides its host layer and pauses the rig, or places the host
 * and updates its content. Overlays are made the first time they show and then kept in the input's
 * map, so hiding one doesn't lose its state. The pass ends by telling the shared cat centre
 * whether some island still shows a cat.
 */
#include "island/IslandWidgetOverlays.h"

#include "cat/CatRig.h"
#include "cat/CatWidgetCenter.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "platform/ScreenState.h"
#include "platform/layers/Transaction.h"
#include "widgets/OverlayPicture.h"
#include "widgets/WidgetOverlay.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <cmath>

namespace {

// Not owned: whoever sets it must keep it alive until it is replaced or set back to null.
const ScreenState* overlayScreen = nullptr;
std::function<std::vector<IslandWidget*>()> overlayWidgets;

const ScreenState& screen()
{
    return overlayScreen ? *overlayScreen : ScreenState::shared();
}

// Rounds outward, so the result covers the whole of r: x from 10.4 to 20.2 becomes 10 to 21, a
// width of 11.
RectF integral(const RectF& r)
{
    const double x0 = std::floor(r.minX());
    const double y0 = std::floor(r.minY());
    return { x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0 };
}

// Passes only when the island is open and nearly at full size, no snapshot stands in for the
// widgets, no edit is under way, the widget lies in the body and the screen is available. It also
// requires a canvas, which lets the caller dereference it without another check.
bool shown(IslandController& c, WidgetKind kind, const std::optional<PlacedCanvas>& canvas)
{
    auto placement = c.layout().result().placements.find(kind);
    return c.window() && c.window()->isVisible() && !c.motion().hiddenByRuntime() && IslandGeometry::visualT(c) > 0.98
        && !c.widgetSnapshot().holdsSnapshot() && c.open().wantsOpen() && !c.editor().editing()
        && placement != c.layout().result().placements.end() && placement->second == Placement::body && !screen().unavailable()
        && canvas.has_value();
}

// Freezes a rig that is out of sight at the moment it shows, so it costs nothing.
void pause(CatRig& rig)
{
    const layers::LayerPtr& root = rig.root();
    if (root->speed() == 0)
        return;
    // The time has to be read while the layer still runs: at speed 0 the layer's time is its
    // offset alone, so storing t there holds the pose.
    const double t = root->currentTime();
    root->setSpeed(0);
    root->setTimeOffset(t);
}

// Picks the animation up at the pose where pause() left it. The layer's speed is the only record
// of being paused, so a running or newly made rig returns early.
void resume(CatRig& rig)
{
    const layers::LayerPtr& root = rig.root();
    if (root->speed() != 0)
        return;
    const double paused = root->timeOffset();
    root->setSpeed(1);
    root->setTimeOffset(0);
    root->setBeginTime(0);
    // The begin time must be 0 before this reads the clock. Paused at 5 with the clock now at 12,
    // the begin time becomes 7 and the layer goes on from 12 - 7 = 5.
    root->setBeginTime(root->currentTime() - paused);
}

void placeCat(IslandController& c, RuntimeWidgetOverlay& overlay, const PlacedCanvas& placed)
{
    const SizeF card = placed.size;
    const double height = IslandWidgetOverlays::catRigHeight(card);
    const double scale = c.window() ? c.window()->devicePixelRatioF() : 2;
    // Height and scale are fixed when a rig is built, so a change in either replaces it. Comparing
    // heights exactly is fine, as catRigHeight() returns one of three constants.
    if (overlay.cat && (overlay.cat->height() != height || overlay.cat->scale() != scale)) {
        overlay.cat->root()->removeFromSuperlayer();
        overlay.cat.reset();
    }
    if (!overlay.cat) {
        overlay.cat = std::make_shared<CatRig>(height, scale);
        overlay.host()->addSublayer(overlay.cat->root());
    }
    CatRig& rig = *overlay.cat;
    const bool reduce = ReduceMotion::on();
    CatWidgetCenter& center = CatWidgetCenter::shared();
    if (rig.state() != center.state())
        rig.set(center.state(), reduce);
    const RectF box = IslandWidgetOverlays::catBox(card);
    // The box is measured downward from the card's top and the layer upward, hence the flip. On a
    // 120 by 120 card the box's middle is 44 down, so y is 76.
    const PointF at { box.midX(), card.height - box.midY() };
    if (rig.root()->position() != at)
        rig.root()->setPosition(at);
    resume(rig);
    rig.setRunning(!reduce);
    // The eyes follow a pointer that is near enough, when the cat's file asks for it.
    if (!center.file().follow || reduce) {
        if (rig.following())
            rig.follow(std::nullopt);
        return;
    }
    const std::optional<PointerState> framed = c.framePointer();
    const PointF pointer = c.canvasPoint((framed ? *framed : c.pointer().query()).location);
    const PointF eyes = CatWidgetCenter::eyes(c.layout().model().size(WidgetKind::cat), card);
    const RectF eyesInView = placed.canvas.rect({ eyes.x, eyes.y, 0, 0 });
    const double dx = pointer.x - eyesInView.minX();
    const double dy = eyesInView.minY() - pointer.y;
    // Offsets become a gaze direction: a dx of 75 gives 0.5, and 150 or more gives 1. The vertical
    // range is uneven, from -0.6 to 1. Beyond 420 across or 260 up or down the eyes stop
    // following.
    if (std::fabs(dx) < 420 && std::fabs(dy) < 260)
        rig.follow(PointF { std::clamp(dx / 150, -1.0, 1.0), std::clamp(dy / 110, -0.6, 1.0) });
    else if (rig.following())
        rig.follow(std::nullopt);
}

void placePicture(RuntimeWidgetOverlay& overlay, OverlayPicture* picture)
{
    if (!overlay.camera) {
        overlay.camera = layers::Layer::create();
        overlay.camera->setContentsGravity(layers::ContentsGravity::ResizeAspectFill);
        overlay.camera->setMasksToBounds(true);
        overlay.host()->addSublayer(overlay.camera);
    }
    const bool running = picture && picture->hasFrame();
    if (running) {
        // Contents are replaced only when the frame number changes, so passes between two camera
        // frames don't set the same image again.
        if (overlay.camera->frame() != overlay.host()->bounds())
            overlay.camera->setFrame(overlay.host()->bounds());
        // The picture's frames are already the right way round (mirrored by the camera).
        if (overlay.cameraFrame != picture->number()) {
            overlay.cameraFrame = picture->number();
            overlay.camera->setContents(picture->frame());
        }
    }
    // Equal values mean the layer is in the wrong state: hidden with a frame to show, or visible
    // without one.
    if (overlay.camera->isHidden() == running)
        overlay.camera->setHidden(!running);
}

} // namespace

namespace IslandWidgetOverlays {

double catRigHeight(SizeF card)
{
    // Height is tested before width, so a card over 136 both ways gets the tall rig. catBox() must
    // branch in the same order, or box and rig would disagree in size.
    if (card.height > 136)
        return 100;
    return card.width > 136 ? 60 : 62;
}

RectF catBox(SizeF card)
{
    if (card.height > 136)
        return { card.width / 2 - 50, 4, 140, 100 };
    if (card.width > 136)
        return { 2, 13, 84, 60 };
    return { card.width / 2 - 37, 13, 86.8, 62 };
}

void setScreenState(const ScreenState* screen)
{
    overlayScreen = screen;
}

void setWidgets(std::function<std::vector<IslandWidget*>()> widgets)
{
    overlayWidgets = std::move(widgets);
}

}

// Runs for one island, but its last step looks at all of them. A provider of another kind than
// mirror or cat gets its host placed and nothing drawn into it here.
void IslandInput::syncWidgetOverlays(IslandController& c)
{
    auto& overlays = m_state.overlays;
    const std::vector<IslandWidget*> widgets = overlayWidgets ? overlayWidgets() : WidgetRegistry::all();
    for (IslandWidget* widget : widgets) {
        WidgetOverlayProvider* provider = widget->overlayProvider();
        if (!provider)
            continue;
        const WidgetKind kind = widget->kind();
        const std::optional<PlacedCanvas> canvas = c.geometry().widgetCanvas(c, kind, 1);
        auto existing = overlays.find(kind);
        if (!shown(c, kind, canvas)) {
            if (existing == overlays.end())
                continue;
            RuntimeWidgetOverlay& overlay = *existing->second;
            // With actions off, the layer changes take effect at once instead of animating.
            layers::Transaction transaction;
            transaction.setDisableActions(true);
            if (!overlay.host()->isHidden())
                overlay.host()->setHidden(true);
            if (overlay.cat)
                pause(*overlay.cat);
            continue;
        }
        if (existing == overlays.end()) {
            auto made = std::make_shared<RuntimeWidgetOverlay>();
            if (c.canvas())
                c.canvas()->slot(IslandView::Slot::snapshot)->addSublayer(made->host());
            existing = overlays.emplace(kind, std::move(made)).first;
        }
        RuntimeWidgetOverlay& overlay = *existing->second;
        const SizeF size = canvas->size;
        const RectF frame = integral(canvas->canvas.rect(provider->overlayRect(size)));
        layers::Transaction transaction;
        transaction.setDisableActions(true);
        if (overlay.host()->frame() != frame)
            overlay.host()->setFrame(frame);
        if (overlay.host()->cornerRadius() != provider->overlayRadius())
            overlay.host()->setCornerRadius(provider->overlayRadius());
        if (overlay.host()->isHidden())
            overlay.host()->setHidden(false);
        if (kind == WidgetKind::mirror)
            placePicture(overlay, provider->overlayPicture());
        else if (kind == WidgetKind::cat)
            placeCat(c, overlay, *canvas);
    }

    // The cat widget is live while any island shows its rig.
    bool live = false;
    // Hidden overlays stay in the map, so finding a cat isn't enough: its host must also be
    // visible. Judging by this island alone would switch the shared centre off while another
    // island still shows the cat.
    for (IslandController* island : IslandController::liveControllers()) {
        const auto& made = island->input().overlays();
        auto cat = made.find(WidgetKind::cat);
        if (cat != made.end() && !cat->second->host()->isHidden())
            live = true;
    }
    CatWidgetCenter::shared().setLive(live, false);
}
