#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "platform/FakeCameraSource.h"
#include "platform/QtCameraSource.h"
#include "platform/RecordingSurface.h"
#include "support/TempDir.h"
#include "widgets/OverlayPicture.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetStore.h"
#include "widgets/mirror/MirrorCamera.h"
#include "widgets/mirror/MirrorWidget.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

using Kind = RecordingSurface::Kind;

class MirrorTest : public ::testing::Test {
protected:
    MirrorTest()
    {
        WidgetStore::resetGuards();
        make();
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
        WidgetHost::setLog([this](const QString& line) { logs.push_back(line); });
    }
    ~MirrorTest() override
    {
        widget.reset();
        camera.reset();
        WidgetHost::reset();
        WidgetStore::resetGuards();
    }

    void make(std::shared_ptr<CameraSource> source = {})
    {
        widget.reset();
        camera.reset();
        MirrorCamera::Environment env;
        env.source = source ? source : fake;
        env.save = [this](const MirrorFile& file) {
            ++saves;
            WidgetStore::save(file, MirrorCamera::fileName);
        };
        env.post = [this] { ++posts; };
        env.log = [](const QString& line) { WidgetHost::log(line); };
        camera = std::make_unique<MirrorCamera>(env);
        widget = std::make_unique<MirrorWidget>(
            WidgetRegistry::fields(WidgetKind::mirror), [this]() -> MirrorCamera& { return *camera; });
    }

    std::optional<std::string> storedFile() const
    {
        return testsupport::readFile(WidgetStore::folder() + "/mirror.json");
    }

    RecordingSurface record(Placement placement = Placement::body, SizeF size = { 200, 110 })
    {
        WidgetCanvas canvas;
        canvas.topY = size.height;
        RecordingSurface surface;
        widget->draw(surface, canvas, placement, size, ctx);
        return surface;
    }
    static std::vector<QString> texts(const RecordingSurface& surface)
    {
        std::vector<QString> out;
        for (const auto& call : surface.callsOf(Kind::text))
            out.push_back(call.text);
        return out;
    }

    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    std::shared_ptr<FakeCameraSource> fake = std::make_shared<FakeCameraSource>();
    std::unique_ptr<MirrorCamera> camera;
    std::unique_ptr<MirrorWidget> widget;
    std::vector<SettingsPane> opened;
    std::vector<QString> logs;
    WidgetContext ctx;
    int saves = 0;
    int posts = 0;
};

TEST_F(MirrorTest, StateFollowsChoicePermissionVisibilityAndDevice)
{
    const QString turnOn = L(QStringLiteral("点一下打开镜子"));
    const QString turnOnHint = L(QStringLiteral("第一次会问摄像头权限"));
    const QString noAccess = L(QStringLiteral("没有摄像头权限"));
    const QString noAccessHint = L(QStringLiteral("点一下看怎么开"));
    const QString mirror = L(QStringLiteral("镜子"));
    struct Row {
        const char* name;
        bool enabled;
        CameraPermission permission;
        bool visible;
        bool device;
        bool running;
        std::optional<QString> error;
        QString title;
        QString hint;
        bool clickUsed;
    };
    const Row rows[] = {
        { "off, hidden", false, CameraPermission::authorized, false, true, false, {}, turnOn, turnOnHint, true },
        { "off, visible", false, CameraPermission::authorized, true, true, false, {}, turnOn, turnOnHint, true },
        { "on, hidden", true, CameraPermission::authorized, false, true, false, {}, mirror, "", false },
        { "on, visible", true, CameraPermission::authorized, true, true, true, {}, mirror, "", false },
        { "on, visible, no camera", true, CameraPermission::authorized, true, false, false,
            MirrorCamera::noCameraText(), MirrorCamera::noCameraText(), "", false },
        { "on, denied", true, CameraPermission::denied, true, true, false, {}, noAccess, noAccessHint, true },
        { "on, restricted", true, CameraPermission::restricted, true, true, false, {}, noAccess, noAccessHint, true },
        { "on, never asked", true, CameraPermission::notDetermined, true, true, false, {}, turnOn, turnOnHint, true },
        { "off, denied", false, CameraPermission::denied, true, true, false, {}, turnOn, turnOnHint, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.file("share"));
        WidgetStore::resetGuards();
        if (row.enabled)
            WidgetStore::save(MirrorFile { true }, MirrorCamera::fileName);
        fake = std::make_shared<FakeCameraSource>();
        fake->currentPermission = row.permission;
        fake->answerStarts = row.device;
        make();
        widget->setVisible(row.visible);
        EXPECT_EQ(camera->running(), row.running);
        EXPECT_EQ(camera->error(), row.error);
        EXPECT_EQ(fake->starts, row.enabled && row.visible && row.permission == CameraPermission::authorized ? 1 : 0);
        EXPECT_EQ(widget->placeholder(), (MirrorWidget::Placeholder { row.title, row.hint }));
        if (!row.running) {
            std::vector<QString> shown = texts(record(Placement::body, { 420, 110 }));
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown[0], row.title);
        }
        opened.clear();
        EXPECT_EQ(widget->click({ 10, 10 }, Placement::body, { 200, 110 }, ctx), row.clickUsed);
        const bool closed
            = row.permission == CameraPermission::denied || row.permission == CameraPermission::restricted;
        EXPECT_EQ(opened.size(), row.enabled && closed ? 1u : 0u) << "a closed camera opens the settings page";
    }
}

TEST_F(MirrorTest, EnableStartAndStopRules)
{
    fake->answerStarts = true;
    // Enabled while hidden: saved, nothing started.
    EXPECT_TRUE(widget->click({ 5, 5 }, Placement::body, { 200, 110 }, ctx));
    EXPECT_TRUE(camera->file().enabled);
    EXPECT_EQ(nlohmann::json::parse(storedFile().value_or("{}")).value("enabled", false), true);
    EXPECT_EQ(fake->starts, 0);
    EXPECT_FALSE(camera->running());

    // Stopping a camera that is off changes nothing.
    const int postsOff = posts;
    camera->stop();
    EXPECT_EQ(posts, postsOff);
    EXPECT_EQ(fake->stops, 0);

    // Start twice: one start. The answer comes later here.
    fake->answerStarts.reset();
    camera->setWantRunning(true);
    camera->start();
    camera->start();
    EXPECT_EQ(fake->starts, 1);
    fake->answerStart(true);
    EXPECT_TRUE(camera->running());
    camera->start();
    EXPECT_EQ(fake->starts, 1);
    EXPECT_EQ(logs, std::vector<QString> { "mirror camera start" });

    // Frames reach the overlay's picture while running, and it empties when hidden.
    QSignalSpy changed(&camera->preview(), &OverlayPicture::changed);
    QImage frame(4, 2, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::green);
    fake->sendFrame(frame);
    EXPECT_TRUE(camera->preview().hasFrame());
    EXPECT_EQ(widget->overlayPicture(), &camera->preview());
    widget->setVisible(false);
    EXPECT_FALSE(camera->running()) << "hidden stops at once";
    EXPECT_EQ(fake->stops, 1);
    EXPECT_FALSE(camera->preview().hasFrame());
    EXPECT_EQ(changed.count(), 2);
    fake->sendFrame(frame);
    EXPECT_FALSE(camera->preview().hasFrame()) << "a late frame is not shown";
    EXPECT_EQ(logs.back(), QStringLiteral("mirror camera stop"));

    // Hidden while the camera opens: called off, and the camera that did open is stopped again.
    widget->setVisible(true);
    EXPECT_EQ(fake->starts, 2);
    widget->setVisible(false);
    fake->answerStart(true);
    EXPECT_FALSE(camera->running());
    EXPECT_EQ(fake->stops, 3);
    EXPECT_FALSE(camera->error().has_value());
}

TEST_F(MirrorTest, AFailedStartNamesTheCameraUntilOneSucceeds)
{
    WidgetStore::save(MirrorFile { true }, MirrorCamera::fileName);
    make();
    fake->answerStarts = false;
    widget->setVisible(true);
    EXPECT_EQ(camera->error(), MirrorCamera::noCameraText());
    EXPECT_EQ(widget->placeholder(), (MirrorWidget::Placeholder { MirrorCamera::noCameraText(), QString() }));
    EXPECT_FALSE(widget->click({ 5, 5 }, Placement::body, { 200, 110 }, ctx));
    // Shown again later with a camera plugged in: it runs and the old failure is gone.
    widget->setVisible(false);
    fake->answerStarts = true;
    widget->setVisible(true);
    EXPECT_TRUE(camera->running());
    EXPECT_FALSE(camera->error().has_value());

    // Unplugged while running: stopped, named, announced.
    const int before = posts;
    fake->lose();
    EXPECT_FALSE(camera->running());
    EXPECT_EQ(camera->error(), MirrorCamera::noCameraText());
    EXPECT_EQ(posts, before + 1);
    EXPECT_FALSE(camera->preview().hasFrame());
}

TEST_F(MirrorTest, FirstRequestForAccess)
{
    fake->currentPermission = CameraPermission::notDetermined;
    fake->answerStarts = true;
    widget->setVisible(true);
    EXPECT_EQ(fake->starts, 0);
    EXPECT_TRUE(widget->click({ 5, 5 }, Placement::body, { 200, 110 }, ctx));
    EXPECT_EQ(fake->accessRequests, 1);
    EXPECT_TRUE(camera->file().enabled);
    fake->answerAccess(true);
    EXPECT_TRUE(camera->running()) << "granted while the card shows: on at once";

    // Refused: the no-access text; the card then offers the settings page.
    make();
    fake->currentPermission = CameraPermission::notDetermined;
    widget->setVisible(true);
    EXPECT_FALSE(camera->running());
    camera->enable();
    fake->answerAccess(false);
    EXPECT_EQ(camera->error(), MirrorCamera::noAccessText());
    EXPECT_FALSE(camera->running());
    EXPECT_TRUE(widget->click({ 5, 5 }, Placement::body, { 200, 110 }, ctx));
    EXPECT_EQ(opened, std::vector<SettingsPane> { SettingsPane::mirror });
}

TEST_F(MirrorTest, OverlayCoversTheCardAndNothingIsDrawnOverIt)
{
    const SizeF size { 240, 110 };
    EXPECT_EQ(widget->overlayProvider(), static_cast<WidgetOverlayProvider*>(widget.get()));
    EXPECT_EQ(widget->overlayRect(size), RectF(0, 0, 240, 110));
    EXPECT_EQ(widget->overlayRadius(), 18);
    EXPECT_EQ(widget->bodyHeight(300, 40, ctx), 110);
    EXPECT_TRUE(record(Placement::leftEar).calls().empty());
    EXPECT_FALSE(record().calls().empty());
    camera->enable();
    fake->answerStarts = true;
    widget->setVisible(true);
    ASSERT_TRUE(camera->running());
    EXPECT_TRUE(record().calls().empty()) << "the picture shows instead";
    EXPECT_EQ(widget->revision(), camera->revision());
}

TEST_F(MirrorTest, StoredChoiceReadsOffWhenMissingOrUndecodable)
{
    struct Row {
        const char* name;
        std::optional<const char*> content;
        bool enabled;
    };
    const Row rows[] = { { "missing", std::nullopt, false }, { "not JSON", "{", false },
        { "wrong type", R"({"enabled": "yes"})", false }, { "no key", "{}", false },
        { "on", R"({"enabled": true})", true } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.file("share"));
        WidgetStore::resetGuards();
        if (row.content) {
            std::filesystem::create_directories(WidgetStore::folder());
            std::ofstream(WidgetStore::folder() + "/mirror.json") << *row.content;
        }
        make();
        EXPECT_EQ(camera->file().enabled, row.enabled);
    }
}

TEST(CameraPermission, DeviceNodesDecide)
{
    testsupport::TempDir dev;
    EXPECT_EQ(CameraSource::nodePermission(QString::fromStdString(dev.path())), CameraPermission::authorized)
        << "no camera: nothing to refuse";
    // Not device nodes: ignored.
    dev.write("video0", "");
    dev.write("videoX", "");
    EXPECT_EQ(CameraSource::nodePermission(QString::fromStdString(dev.path())), CameraPermission::authorized);
    // A character device this user may read and write.
    std::filesystem::remove(dev.file("video0"));
    std::filesystem::create_symlink("/dev/null", dev.file("video1"));
    EXPECT_EQ(CameraSource::nodePermission(QString::fromStdString(dev.path())), CameraPermission::authorized);
    if (::geteuid() == 0 || !std::filesystem::exists("/dev/mem"))
        return; // root may open everything; no closed device to point at
    std::filesystem::remove(dev.file("video1"));
    std::filesystem::create_symlink("/dev/mem", dev.file("video2"));
    EXPECT_EQ(CameraSource::nodePermission(QString::fromStdString(dev.path())), CameraPermission::denied);
}

TEST(CameraFrames, ConvertedAndMirrored)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 2; ++y) {
        uchar* line = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < 4; ++x) {
            // Left half red, right half blue (bytes in B, G, R, A order).
            const bool left = x < 2;
            line[4 * x + 0] = left ? 0 : 255;
            line[4 * x + 1] = 0;
            line[4 * x + 2] = left ? 255 : 0;
            line[4 * x + 3] = 255;
        }
    }
    frame.unmap();
    const QImage image = CameraSource::mirroredImage(frame);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue)) << "mirrored: the right half is now on the left";
    EXPECT_EQ(image.pixelColor(3, 1), QColor(Qt::red));

    EXPECT_TRUE(CameraSource::mirroredImage(QVideoFrame()).isNull());
    EXPECT_TRUE(
        CameraSource::mirroredImage(QVideoFrame(QVideoFrameFormat(QSize(4, 2), QVideoFrameFormat::Format_Invalid)))
            .isNull());
}

TEST(OverlayPicture, PaintsAspectFilled)
{
    EXPECT_EQ(OverlayPicture::coveredPart({ 640, 480 }, { 200, 100 }), QRectF(0, 80, 640, 320));
    EXPECT_EQ(OverlayPicture::coveredPart({ 640, 480 }, { 100, 200 }), QRectF(200, 0, 240, 480));
    EXPECT_TRUE(OverlayPicture::coveredPart({ 0, 480 }, { 100, 200 }).isEmpty());

    // Top third red, middle blue, bottom third red: filling a wide box shows only the blue middle.
    QImage frame(30, 30, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    QPainter(&frame).fillRect(0, 10, 30, 10, Qt::blue);
    OverlayPicture picture;
    QSignalSpy changed(&picture, &OverlayPicture::changed);
    picture.setFrame(frame);
    EXPECT_EQ(picture.number(), 1u);
    QImage target(90, 30, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        picture.paint(painter, QRectF(0, 0, 90, 30));
    }
    EXPECT_EQ(target.pixelColor(45, 2).blue(), 255);
    EXPECT_EQ(target.pixelColor(45, 27).blue(), 255);
    picture.clear();
    picture.clear();
    EXPECT_EQ(changed.count(), 2);
}

// The Qt Multimedia camera as the program runs it. Without a video input (as in CI) the mirror names
// the missing camera; with one it shows mirrored frames until hidden.
class MirrorRealCameraTest : public MirrorTest { };

TEST_F(MirrorRealCameraTest, WithoutACameraTheMirrorSaysSo)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a video input";
    testsupport::TempDir dev;
    make(std::make_shared<QtCameraSource>(QString::fromStdString(dev.path())));
    camera->enable();
    widget->setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return camera->error().has_value(); }, 30000));
    EXPECT_EQ(camera->error(), MirrorCamera::noCameraText());
    EXPECT_FALSE(camera->running());
    EXPECT_EQ(texts(record()).at(0), MirrorCamera::noCameraText());
    widget->setVisible(false);
}

TEST_F(MirrorRealCameraTest, CaptureDeliversMirroredFrames)
{
    if (QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "no video input on this machine";
    make(std::make_shared<QtCameraSource>());
    camera->enable();
    widget->setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return camera->preview().hasFrame() || camera->error(); }, 10000));
    ASSERT_TRUE(camera->running()) << camera->error().value_or(QString()).toStdString();
    widget->setVisible(false);
    const std::uint64_t seen = camera->preview().number();
    QTest::qWait(300);
    EXPECT_FALSE(camera->preview().hasFrame());
    EXPECT_EQ(camera->preview().number(), seen) << "no frames after hiding";
}

}
