/*
 * Shows and steers the mirror card, while the camera object holds the state. setVisible() starts
 * and stops the camera with the card, click() turns the mirror on or opens its settings, and
 * draw() fills the card only while the camera is not running. placeholder() and click() test the
 * same choice and permission, so the text and what a click does must be changed together.
 */
#include "widgets/mirror/MirrorWidget.h"

#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/mirror/MirrorCamera.h"

namespace {

const QColor& accent()
{
    static const QColor color = QColor::fromRgbF(0.6f, 0.85f, 0.95f);
    return color;
}

// Undetermined access is not closed: a request can still be made for it.
bool isClosed(CameraPermission permission)
{
    return permission == CameraPermission::denied || permission == CameraPermission::restricted;
}

}

MirrorWidget::MirrorWidget(const WidgetFields& fields, std::function<MirrorCamera&()> camera)
    : IslandWidget(fields)
    , m_camera(camera ? std::move(camera) : []() -> MirrorCamera& { return MirrorCamera::shared(); })
{
}

bool MirrorWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::mirror, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<MirrorWidget>(fields);
        });
}

QString MirrorWidget::title() const
{
    return L(QStringLiteral("镜子"));
}

double MirrorWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 110;
}

std::int64_t MirrorWidget::revision() const
{
    return camera().revision();
}

std::vector<QString> MirrorWidget::changeNotices() const
{
    return { MirrorCamera::didChange };
}

RectF MirrorWidget::overlayRect(SizeF size) const
{
    return { 0, 0, size.width, size.height };
}

OverlayPicture* MirrorWidget::overlayPicture()
{
    return &camera().preview();
}

// The wish is recorded even when the camera cannot start, because enable() and the answer to an
// access request read it later. Showing the card does not ask for access; that is left to click().
void MirrorWidget::setVisible(bool visible)
{
    MirrorCamera& cam = camera();
    cam.setWantRunning(visible);
    if (visible && cam.file().enabled && cam.permission() == CameraPermission::authorized)
        cam.start();
    else
        cam.stop();
}

// A mirror that is off is turned on even where access is denied: the first click saves the choice
// and sets the error text, the second opens the settings.
bool MirrorWidget::click(PointF, Placement, SizeF, const WidgetContext&)
{
    MirrorCamera& cam = camera();
    const CameraPermission permission = cam.permission();
    if (cam.file().enabled && isClosed(permission)) {
        WidgetHost::openSettings(SettingsPane::mirror);
        return true;
    }
    // The live mirror, or a card that already says why it is off, leaves the click to the island.
    if (cam.file().enabled && permission == CameraPermission::authorized)
        return false;
    cam.enable();
    return true;
}

MirrorWidget::Placeholder MirrorWidget::placeholder() const
{
    const MirrorCamera& cam = camera();
    const CameraPermission permission = cam.permission();
    // Tested before closed access, so a mirror that is off invites a click even where access is
    // denied.
    if (!cam.file().enabled || permission == CameraPermission::notDetermined)
        return { L(QStringLiteral("点一下打开镜子")), L(QStringLiteral("第一次会问摄像头权限")) };
    if (isClosed(permission))
        return { L(QStringLiteral("没有摄像头权限")), L(QStringLiteral("点一下看怎么开")) };
    // On and allowed, but not running: the last error, or the plain title when there is none.
    return { cam.error().value_or(L(QStringLiteral("镜子"))), QString() };
}

void MirrorWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext&)
{
    // While the camera runs the overlay shows the picture over the card.
    if (placement != Placement::body || camera().running())
        return;
    const Placeholder shown = placeholder();
    canvas.empty(surface, QStringLiteral("person.crop.circle"), shown.title, shown.hint, accent(), size);
}
