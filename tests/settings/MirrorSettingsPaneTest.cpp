/*
 * Tests the mirror page against a real camera object whose device is a fake. A click on the page's
 * switch goes to the camera, which saves its file, starts or stops the fake and posts a change
 * that the page answers by refreshing its texts. The tests check both ends: the stored file and
 * the fake's counters on one side, the labels on the other. A stored state must be written before
 * the camera is made, and a page must be closed before its camera is replaced.
 */
#include "settings/MirrorSettingsPane.h"

#include "PageLook.h"
#include "WidgetPaneFixture.h"
#include "platform/FakeCameraSource.h"
#include "settings/StatusDotLine.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/Rows.h"
#include "widgets/mirror/MirrorCamera.h"

namespace {

// The mirror page over a camera of its own: a fake device the test answers, "mirror.json" in the
// temporary data folder, announcements on the default notification centre. English texts.
class MirrorSettingsPaneTest : public WidgetPaneFixture {
protected:
    MirrorSettingsPaneTest() { L10n::set(AppLanguage::en); }
    ~MirrorSettingsPaneTest() override
    {
        // The page refers to the camera, so the window that holds it has to go first.
        window.reset();
        camera.reset();
    }

    MirrorCamera& makeCamera()
    {
        MirrorCamera::Environment env;
        env.source = fake;
        // Counts the saves the camera asks for. Files the tests write through WidgetStore directly
        // do not pass here and leave the count alone.
        env.save = [this](const MirrorFile& file) {
            ++saves;
            WidgetStore::save(file, MirrorCamera::fileName);
        };
        env.post = [] { NotificationCenter::defaultCenter().post(MirrorCamera::didChange); };
        env.log = [](const QString&) {};
        camera = std::make_unique<MirrorCamera>(env);
        return *camera;
    }

    MirrorSettingsPane& open()
    {
        if (!camera)
            makeCamera();
        // Made under the embedded context the widgets tab gives, as the page table makes it.
        QWidget staging;
        setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, model.get() });
        // The page starts as a child of staging, which is destroyed on return, so host() has to
        // take it over before then.
        page = host(new MirrorSettingsPane(*model, *camera, &staging));
        return *page;
    }

    // Asks whether the widget would show if the page did, so it also works while the window is
    // still hidden.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(page); }
    BrandSwitch* useSwitch() const { return page->useToggle()->toggle(); }
    // Reads the file on disk instead of camera->file(), which tells a stored change from one held
    // only in memory.
    std::optional<std::string> storedFile() const
    {
        return testsupport::readFile(WidgetStore::folder() + "/mirror.json");
    }

    // The camera chosen and running, as when the card shows in the open island.
    void runCamera()
    {
        WidgetStore::save(MirrorFile { true }, MirrorCamera::fileName);
        makeCamera();
        camera->setWantRunning(true);
        camera->start();
        // Starting is not finished until the device answers; the test gives that answer itself,
        // and only then is the camera running.
        fake->answerStart(true);
        ASSERT_TRUE(camera->running());
    }

    // Shared by the cameras a test makes one after another, so its counts of starts and stops
    // carry on when the camera is replaced.
    std::shared_ptr<FakeCameraSource> fake = std::make_shared<FakeCameraSource>();
    std::unique_ptr<MirrorCamera> camera;
    MirrorSettingsPane* page = nullptr;
    int saves = 0;
};

TEST_F(MirrorSettingsPaneTest, TheSwitchOnEnablesTheMirror)
{
    MirrorSettingsPane& p = open();
    EXPECT_FALSE(useSwitch()->isOn());
    // Says that the mirror is wanted on screen before it is enabled; the click is then expected to
    // start the device as well as save.
    camera->setWantRunning(true);

    useSwitch()->click();

    EXPECT_TRUE(camera->file().enabled);
    EXPECT_NE(storedFile().value_or("").find("\"enabled\": true"), std::string::npos);
    EXPECT_EQ(fake->starts, 1) << "allowed and visible: enable() starts the camera";
    EXPECT_TRUE(useSwitch()->isOn());
    (void)p;
}

TEST_F(MirrorSettingsPaneTest, TheSwitchOffSavesStopsAndAnnouncesOnceShowingCameraOff)
{
    runCamera();
    MirrorSettingsPane& p = open();
    EXPECT_EQ(p.nowLine()->label()->text(), QStringLiteral("Camera on"));
    EXPECT_FALSE(p.nowLine()->ok());
    // Revision and tick are taken just before the click, so the checks below measure that click
    // alone: one step each, not one for saving and another for stopping.
    std::int64_t revision = camera->revision();
    int before = p.live()->tick();

    useSwitch()->click();

    EXPECT_FALSE(camera->file().enabled);
    EXPECT_NE(storedFile().value_or("").find("\"enabled\": false"), std::string::npos);
    EXPECT_FALSE(camera->running());
    EXPECT_EQ(fake->stops, 1);
    EXPECT_EQ(camera->revision(), revision + 1);
    EXPECT_EQ(p.live()->tick(), before + 1);
    EXPECT_EQ(p.nowLine()->label()->text(), QStringLiteral("Camera off"));
    EXPECT_TRUE(p.nowLine()->ok());
    EXPECT_FALSE(useSwitch()->isOn());
}

TEST_F(MirrorSettingsPaneTest, DisableWithTheCameraOffStillSavesAndAnnouncesOnce)
{
    WidgetStore::save(MirrorFile { true }, MirrorCamera::fileName);
    makeCamera();
    std::int64_t revision = camera->revision();

    camera->disable();

    EXPECT_FALSE(camera->file().enabled);
    // The file written above went past the counter, so this one save is the one disable() made.
    // The device never ran and must not be told to stop.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(camera->revision(), revision + 1);
    EXPECT_EQ(fake->stops, 0);
}

TEST_F(MirrorSettingsPaneTest, ThePermissionRowNamesEachState)
{
    struct Case {
        CameraPermission permission;
        const char* text;
    } cases[] = {
        { CameraPermission::notDetermined, "Not asked yet" },
        { CameraPermission::authorized, "Allowed" },
        { CameraPermission::denied, "Not allowed" },
        { CameraPermission::restricted, "Not allowed" },
    };
    for (const Case& c : cases) {
        fake->currentPermission = c.permission;
        // The permission is set before the page is built, and each pass builds a new page over the
        // same camera.
        MirrorSettingsPane& p = open();
        EXPECT_EQ(p.permissionLabel()->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(MirrorSettingsPaneTest, TheErrorLineShowsOnlyWithAnErrorAsPlainText)
{
    fake->currentPermission = CameraPermission::denied;
    MirrorSettingsPane& p = open();
    EXPECT_FALSE(shown(p.errorLine()));

    // Being denied is not yet an error: the line stays hidden until the user tries to switch the
    // mirror on.
    useSwitch()->click();

    ASSERT_TRUE(shown(p.errorLine()));
    EXPECT_EQ(p.errorLine()->label()->text(), MirrorCamera::noAccessText());
    EXPECT_EQ(p.errorLine()->label()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(p.errorLine()->ok());
    EXPECT_EQ(p.permissionLabel()->text(), QStringLiteral("Not allowed"));
}

TEST_F(MirrorSettingsPaneTest, OpeningThePageChangesAndWritesNothing)
{
    runCamera();
    // These values are taken after runCamera(), which itself raises the start count, so any
    // difference later comes from opening the page.
    const std::optional<std::string> before = storedFile();
    std::int64_t revision = camera->revision();
    int saved = saves;
    int starts = fake->starts;

    MirrorSettingsPane& p = open();
    ASSERT_TRUE(showActive());

    EXPECT_EQ(camera->revision(), revision);
    EXPECT_EQ(saves, saved);
    EXPECT_EQ(storedFile(), before);
    EXPECT_EQ(fake->starts, starts);
    EXPECT_EQ(fake->stops, 0);
    EXPECT_TRUE(useSwitch()->isOn());
    EXPECT_EQ(p.live()->tick(), 0);
}

}

namespace {

TEST_F(MirrorSettingsPaneTest, EachFormOfThePageKeepsItsControlsWhole)
{
    runCamera();
    open();
    ASSERT_TRUE(showActive());
    auto look = [&](const QString& name) {
        // The page is checked at a wide and a narrow width; pageLook() returns a list of what it
        // found wrong, and an empty list passes.
        for (int width : { 640, 460 }) {
            const QStringList faults = pageLook(*window, *page, QStringLiteral("mirror-page-") + name, width);
            EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << " at " << width << ":\n"
                                          << faults.join(QLatin1Char('\n')).toStdString();
        }
    };
    look(QStringLiteral("running"));

    // The next makeCamera() destroys the camera this page refers to, so the page is closed first.
    // From here until open() the page pointer must not be used.
    window.reset();
    fake->currentPermission = CameraPermission::denied;
    // Stored as off, so that the click below switches the mirror on and runs into the denied
    // permission, which brings up the error line.
    WidgetStore::save(MirrorFile { false }, MirrorCamera::fileName);
    makeCamera();
    open();
    ASSERT_TRUE(showActive());
    useSwitch()->click();
    ASSERT_TRUE(page->errorLine()->isVisibleTo(page));
    look(QStringLiteral("denied"));
}

}
