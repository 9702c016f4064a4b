/*
 * Tests the photo settings page together with a real `PhotoWall`, while the scans, the folder
 * dialog and the home folder are controlled by the fixture. A press on the page changes the wall,
 * the wall posts its change to the default notification center, and the page's labels and switches
 * are then checked against the wall's file. Scans queue up until `photos.runAll()`, so a test can
 * look at the page both before and after one finishes. `makePage()` must come first in a test, as
 * it creates the wall and the page that the other helpers use.
 */
#include "settings/PhotosSettingsPane.h"

#include "WidgetPaneFixture.h"
#include "platform/FileReveal.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "support/FakeFileManager.h"
#include "support/PrivateBus.h"
#include "widgets/PhotosFixture.h"

#include <QAbstractButton>
#include <QDBusConnection>

namespace {

// The photos page over a wall of its own whose scans wait for the test (PhotosFixture); the folder
// dialog answers what the test chose, and home is the fixture's folder.
class PhotosPageTest : public WidgetPaneFixture {
protected:
    ~PhotosPageTest() override
    {
        // The page works on the wall, so the window holding the page goes before the wall does.
        window.reset();
        wall.reset();
        // The fixture's language scope leaves Chinese set; later suites read the system's language.
        L10n::set(AppLanguage::system);
    }

    PhotosSettingsPane* makePage()
    {
        // The wall is made once and kept, so a further call would put a new page over the same
        // wall and its stored choices.
        if (!wall) {
            PhotoWall::Environment env = photos.environment();
            // Counts the post and still sends it, so tests can check that nothing was announced
            // while the page goes on receiving real changes.
            env.post = [this] {
                ++photos.posts;
                NotificationCenter::defaultCenter().post(PhotoWall::didChange);
            };
            // Read only while the wall is being created: a test that wants its own `reveal` has to
            // set it before `makePage()`. Otherwise the fixture's environment stays as it is.
            if (reveal)
                env.reveal = reveal;
            wall = std::make_unique<PhotoWall>(env);
        }
        PhotosSettingsPane::Environment env;
        // Answers at once from `chosen` and counts the call, so a test can tell a cancelled dialog
        // from one that never opened.
        env.chooseFolder = [this](QWidget*) {
            ++dialogs;
            return chosen;
        };
        env.home = [this] { return homePath(); };
        page = host(new PhotosSettingsPane(*model, *wall, env));
        window->show();
        return page;
    }

    // Drops the last character, the trailing slash, so "/tmp/x/" becomes "/tmp/x" and tests can
    // append "/Pictures" to it.
    QString homePath() const { return QString::fromStdString(photos.dir.file("")).chopped(1); }

    // The answer has to be in place before the click, since the dialog is asked during it.
    // `std::nullopt` stands for a cancelled dialog.
    void choose(std::optional<QString> folder)
    {
        chosen = std::move(folder);
        page->chooseButton()->click();
    }

    bool shown(QWidget* widget) const { return widget->isVisibleTo(window.get()); }

    PhotosFixture photos;
    std::unique_ptr<PhotoWall> wall;
    std::function<void(const QString&)> reveal;
    PhotosSettingsPane* page = nullptr;
    std::optional<QString> chosen;
    int dialogs = 0;
};

TEST_F(PhotosPageTest, WithoutAFolderTheRowsSayNotSetAndOfferToChoose)
{
    makePage();
    EXPECT_EQ(page->folderLabel()->text(), QStringLiteral("未设置"));
    EXPECT_FALSE(shown(page->countRow()));
    EXPECT_EQ(page->chooseButton()->text(), QStringLiteral("选择文件夹…"));
    EXPECT_EQ(page->chooseButton()->form(), PillButton::Form::prominent);
    EXPECT_FALSE(shown(page->revealButton()));
}

TEST_F(PhotosPageTest, AChosenFolderShowsUnderHomeAndTheCountOfTheLastFinishedScan)
{
    makePage();
    QString first = photos.pictureFolder("pics/summer", 3);
    choose(first);
    ASSERT_EQ(wall->file().folder, first);
    EXPECT_EQ(page->folderLabel()->text(), QStringLiteral("~/pics/summer"));
    EXPECT_EQ(page->chooseButton()->text(), QStringLiteral("换一个文件夹…"));
    EXPECT_TRUE(shown(page->countRow()));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("0 张")) << "no scan has finished yet";
    EXPECT_FALSE(shown(page->revealButton()));

    // Runs the scan that choosing the folder queued. Only now do the count and the reveal button
    // reflect the three pictures.
    photos.runAll();
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("3 张"));
    EXPECT_TRUE(shown(page->revealButton()));

    // A new folder: the old count stays until its scan is done.
    QString second = photos.pictureFolder("pics/winter", 5);
    choose(second);
    EXPECT_EQ(page->folderLabel()->text(), QStringLiteral("~/pics/winter"));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("3 张"));
    photos.runAll();
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("5 张"));
    // One dialog for each folder chosen, so neither the scans nor the refreshed labels opened
    // another.
    EXPECT_EQ(dialogs, 2);
}

TEST_F(PhotosPageTest, HomeIsShortenedOnlyAsAWholeLeadingFolder)
{
    makePage();
    // The sibling case is the one a plain prefix test would get wrong: with home "/h/u", the
    // folder "/h/ux/Pictures" starts with the same characters but lies outside it, so its path is
    // shown in full. No scan runs here; the label follows from the path alone.
    struct Case {
        const char* name;
        QString folder;
        QString shown;
    } cases[] = {
        { "home itself", homePath(), QStringLiteral("~") },
        { "below home", homePath() + QStringLiteral("/Pictures"), QStringLiteral("~/Pictures") },
        { "a sibling sharing the prefix", homePath() + QStringLiteral("x/Pictures"),
            homePath() + QStringLiteral("x/Pictures") },
        { "elsewhere", QStringLiteral("/srv/photos"), QStringLiteral("/srv/photos") },
    };
    for (const Case& c : cases) {
        choose(c.folder);
        EXPECT_EQ(page->folderLabel()->text(), c.shown) << c.name;
    }
}

TEST_F(PhotosPageTest, ALongPathIsCutInTheMiddle)
{
    makePage();
    QString deep = homePath();
    // Forty nested names make the path far wider than the 640 pixel window, so it has to be
    // shortened. The last folder's name looks like markup to check that it is drawn literally.
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("/folder%1").arg(i);
    deep += QStringLiteral("/<b>last</b>");
    choose(deep);
    window->resize(640, 900);
    // Lets the resize and the layout take effect first, because the shortened text depends on the
    // label's new width.
    QApplication::processEvents();
    QString drawn = page->folderLabel()->shownText();
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("~/folder0"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("/<b>last</b>"))) << drawn.toStdString();
    // The ellipsis character shows that something was really cut; a path drawn whole would pass
    // the two checks above as well.
    EXPECT_TRUE(drawn.contains(QChar(0x2026)));
    EXPECT_EQ(page->folderLabel()->textFormat(), Qt::PlainText);
    EXPECT_LE(page->folderLabel()->mapTo(window.get(), QPoint(page->folderLabel()->width(), 0)).x(), window->width())
        << "the card does not grow with the path";
}

TEST_F(PhotosPageTest, ACancelledDialogChangesNothing)
{
    makePage();
    choose(photos.pictureFolder("pics", 2));
    photos.runAll();
    // The first choice has already saved and posted, so the counts are compared with these values
    // and not with zero.
    int saves = photos.saves;
    int posts = photos.posts;
    choose(std::nullopt);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(photos.saves, saves);
    EXPECT_EQ(photos.posts, posts);
    EXPECT_EQ(page->folderLabel()->text(), QStringLiteral("~/pics"));
}

TEST_F(PhotosPageTest, TheIntervalPickerMapsItsFourChoices)
{
    makePage();
    PillPicker* picker = page->intervalPicker();
    ASSERT_EQ(picker->count(), 4);
    // The wall stores seconds, so the one minute choice must arrive as 60.
    const std::pair<const char*, double> choices[]
        = { { "5 秒", 5 }, { "10 秒", 10 }, { "30 秒", 30 }, { "1 分钟", 60 } };
    EXPECT_EQ(picker->selectedIndex(), 1) << "ten seconds by default";
    // Starts with the first choice while the second is selected, so the first press is already a
    // real change.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(picker->segment(i)->text(), QString::fromUtf8(choices[i].first));
        picker->segment(i)->click();
        EXPECT_EQ(wall->file().interval, choices[i].second);
        EXPECT_EQ(picker->selectedIndex(), i);
    }
}

TEST_F(PhotosPageTest, SwitchesGoThroughTheWall)
{
    makePage();
    choose(photos.pictureFolder("pics", 2));
    // Empties the scan queue, so a task found after the next switch must come from that switch.
    // The `runAll()` further down does the same for the shuffle check.
    photos.runAll();
    EXPECT_FALSE(page->subfoldersSwitch()->isOn());
    page->subfoldersSwitch()->click();
    EXPECT_TRUE(wall->file().subfolders);
    EXPECT_FALSE(photos.scanTasks.empty()) << "including subfolders scans again at once";
    photos.runAll();

    // Reads the starting value instead of assuming a default; the checks only need it to flip.
    bool shuffle = wall->file().shuffle;
    EXPECT_EQ(page->shuffleSwitch()->isOn(), shuffle);
    page->shuffleSwitch()->click();
    EXPECT_EQ(wall->file().shuffle, !shuffle);
    EXPECT_TRUE(photos.scanTasks.empty()) << "shuffle alone does not scan";
    EXPECT_EQ(page->shuffleSwitch()->isOn(), !shuffle);

    // A change made elsewhere shows without a press.
    wall->update([](PhotosFile& file) { file.subfolders = false; });
    EXPECT_FALSE(page->subfoldersSwitch()->isOn());
}

TEST_F(PhotosPageTest, RevealReachesTheFileManagerOnTheBus)
{
    testsupport::PrivateBus bus;
    // Without a private bus daemon the test has nothing to talk to, so it is skipped and not
    // failed.
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon did not start";
    testsupport::FakeFileManager manager;
    ASSERT_TRUE(bus.connection().registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(bus.connection().registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    // A second connection makes the request, so it really travels over the bus to the fake manager
    // registered on the first one.
    QDBusConnection caller = bus.connect(QStringLiteral("photos"));
    std::vector<QUrl> opened;
    // Set before `makePage()`, which copies it into the wall's environment. It refers to locals of
    // this test, so it must not be called after the body ends.
    reveal = [&](const QString& path) {
        FileReveal::reveal(path, caller, [&](const QUrl& folder) { opened.push_back(folder); });
    };
    makePage();

    choose(photos.pictureFolder("empty", 0));
    photos.runAll();
    EXPECT_FALSE(shown(page->revealButton())) << "no picture, nothing to reveal";

    choose(photos.pictureFolder("pics", 3));
    photos.runAll();
    ASSERT_TRUE(shown(page->revealButton()));
    EXPECT_EQ(page->revealButton()->text(), QStringLiteral("在文件管理器中显示当前照片"));
    page->revealButton()->click();
    // The call arrives through the event loop, which also has to run for the fake manager to
    // receive it, so the result cannot be read right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 30000));
    // Expects the picture the wall is currently at, as a fully encoded file URL: a space in the
    // path would appear as %20.
    EXPECT_EQ(manager.shown,
        QStringList { QUrl::fromLocalFile(wall->files()[std::size_t(wall->index())]).toString(QUrl::FullyEncoded) });
    // The opener passed to `FileReveal::reveal` stays unused when the file manager takes the
    // request.
    EXPECT_TRUE(opened.empty());
}

} // namespace
