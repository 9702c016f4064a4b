#include "settings/LauncherSettingsPane.h"

#include "WidgetPaneFixture.h"
#include "platform/FakeAppLauncher.h"
#include "settings/NotesSettingsPane.h"
#include "settings/OrderArrows.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/launcher/LauncherStore.h"
#include "widgets/launcher/LauncherWidget.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <filesystem>
#include <fstream>

namespace {

// The launcher page over a store of its own: files in the fixture's data folder, saves and posts
// counted, posts sent to the default centre as the real store's are, the real file system.
class LauncherPageTest : public WidgetPaneFixture {
protected:
    // The store is a member of this class and would be destroyed before the base fixture's window,
    // leaving the page with a dead store. Closing the window here keeps the order right.
    ~LauncherPageTest() override
    {
        window.reset();
        // The fixture's language scope leaves Chinese set; later suites read the system's language.
        L10n::set(AppLanguage::system);
    }

    LauncherStore& makeStore(std::vector<QString> pinned = {})
    {
        // A page never outlives the store it shows.
        window.reset();
        // Written before the store is made, so that the store finds the list when it reads its
        // file. It goes past the counted save below, so the counters still start at 0.
        if (!pinned.empty())
            WidgetStore::save(LauncherFile { std::move(pinned) }, LauncherStore::fileName);
        LauncherStore::Environment env;
        // Counts the save and then really writes the file, so a test can check both how often and
        // what was stored.
        env.save = [this](const LauncherFile& file) {
            ++saves;
            WidgetStore::save(file, LauncherStore::fileName);
        };
        // The page and the widget learn of a change through this notification. Counting alone
        // would leave them out of date.
        env.post = [this] {
            ++posts;
            NotificationCenter::defaultCenter().post(LauncherStore::didChange);
        };
        env.uptime = [this] { return uptime; };
        env.exists = [](const QString& path) { return QFileInfo::exists(path); };
        // A fixed picture keeps the tests independent of the icon themes installed on the machine.
        env.icon = [](const QString&) {
            QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        };
        env.localeName = [] { return QStringLiteral("en_US"); };
        env.launcher = [this]() -> AppLauncher& { return launcher; };
        // Limits the applications folder to the one in the fixture's home, so entries installed on
        // the machine play no part.
        env.applicationFolders = [this] { return QStringList { QString::fromStdString(home.file("apps")) }; };
        env.log = [](const QString&) {};
        store = std::make_unique<LauncherStore>(env);
        return *store;
    }

    LauncherSettingsPane* makePage()
    {
        LauncherSettingsPane::Environment env;
        // Takes the place of the file panel: it counts the call and returns what the test put into
        // the list. An empty list stands for a cancelled panel.
        env.chooseEntries = [this](QWidget*) {
            ++panels;
            return chosen;
        };
        // The page keeps to the store it was given, so a test that wants another list calls
        // makeStore() first and then this again.
        page = host(new LauncherSettingsPane(*model, *store, env));
        window->show();
        return page;
    }

    // A desktop entry in the fixture's home; its path.
    QString entry(const std::string& name, const std::string& title)
    {
        // Writes a minimal but complete entry, so the store's check that the file exists finds a
        // real file.
        home.write("apps/" + name, "[Desktop Entry]\nType=Application\nName=" + title + "\nExec=true\n");
        return QString::fromStdString(home.file("apps/" + name));
    }

    // Read from the store, not from the page's rows, so a test can check the two separately.
    std::vector<QString> pinned() const { return store->file().apps; }

    // The caller owns the result. Drag and drop events don't take the data over, so tests hold it
    // in a unique_ptr until the last event is sent.
    static QMimeData* urls(const QList<QUrl>& list)
    {
        auto* data = new QMimeData;
        data->setUrls(list);
        return data;
    }

    // A drag over the applications card as the desktop delivers it: enter, then leave or drop.
    bool enter(QMimeData* data)
    {
        // sendEvent runs the handler before it returns, so the event can live on the stack and its
        // accepted flag is the card's answer.
        QWidget* card = page->appsCard();
        QDragEnterEvent event(card->rect().center(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(page->appsCard(), &event);
    }
    bool drop(QMimeData* data)
    {
        QWidget* card = page->appsCard();
        QDropEvent event(QPointF(card->rect().center()), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &event);
        return event.isAccepted();
    }

    std::string launcherFile() const
    {
        std::ifstream in(home.file("share/Brightmoor/widgets/launcher.json"));
        // Reads the whole file. If it can't be opened the result is an empty string.
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    std::unique_ptr<LauncherStore> store;
    FakeAppLauncher launcher;
    // Belongs to the window, so it is dead once the window has been reset.
    LauncherSettingsPane* page = nullptr;
    QStringList chosen;
    double uptime = 100;
    int saves = 0;
    int posts = 0;
    int panels = 0;
};

TEST_F(LauncherPageTest, ADropPinsOnlyNewEntriesInTheOrderTheyCame)
{
    QString old = entry("old.desktop", "Old");
    makeStore({ old });
    makePage();
    QString first = entry("first.desktop", "First");
    QString second = entry("second.desktop", "Second");
    home.write("apps/notes.txt", "text");
    std::filesystem::create_directories(home.file("apps/folder"));

    // The dropped order is second, text file, folder, old, first. The text file and the folder are
    // no entries and the old one is already pinned, so second and first go behind it in that
    // order, not sorted by name.
    std::unique_ptr<QMimeData> data(
        urls({ QUrl::fromLocalFile(second), QUrl::fromLocalFile(QString::fromStdString(home.file("apps/notes.txt"))),
            QUrl::fromLocalFile(QString::fromStdString(home.file("apps/folder"))), QUrl::fromLocalFile(old),
            QUrl::fromLocalFile(first) }));
    ASSERT_TRUE(enter(data.get()));
    EXPECT_TRUE(drop(data.get()));

    EXPECT_EQ(pinned(), (std::vector<QString> { old, second, first }));
    EXPECT_EQ(posts, 2) << "one post per entry pinned, none for what the store refused";
    // Checked with an assertion because the rows are indexed right after.
    ASSERT_EQ(page->rows().size(), 3u);
    EXPECT_EQ(page->rows()[1]->nameLabel()->text(), QStringLiteral("Second"));
    EXPECT_EQ(page->rows()[2]->nameLabel()->text(), QStringLiteral("First"));
}

TEST_F(LauncherPageTest, ADropThatCarriesNoLocalFileChangesNothing)
{
    makeStore();
    makePage();
    struct Case {
        const char* name;
        QList<QUrl> urls;
    } cases[] = {
        { "web address", { QUrl(QStringLiteral("https://example.com/app.desktop")) } },
        { "empty address", { QUrl() } },
        { "no addresses", {} },
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(urls(c.urls));
        EXPECT_FALSE(enter(data.get())) << c.name << ": a drag without files is not taken";
        EXPECT_FALSE(page->appsCard()->outlineShown()) << c.name;
        // The drop is sent although the card refused the drag, so the drop handler has to turn the
        // data down by itself.
        drop(data.get());
        EXPECT_TRUE(pinned().empty()) << c.name;
    }
    // Plain text that happens to name an entry is no file URL either.
    QString path = entry("text.desktop", "Text");
    std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText(path);
    EXPECT_FALSE(enter(text.get()));
    drop(text.get());
    EXPECT_TRUE(pinned().empty());
    // Covers the whole test: a refused drop must neither post nor write the file, even with an
    // unchanged list.
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(saves, 0);
}

TEST_F(LauncherPageTest, TheOutlineAndTheDropHintShowOnlyWhileADragIsOverTheCard)
{
    makeStore();
    makePage();
    EXPECT_FALSE(page->appsCard()->outlineShown());
    EXPECT_FALSE(page->dropHint()->isVisibleTo(window.get()));

    QString path = entry("a.desktop", "A");
    std::unique_ptr<QMimeData> data(urls({ QUrl::fromLocalFile(path) }));
    ASSERT_TRUE(enter(data.get()));
    // The page's live state, the outline and the hint must change together, so each is checked at
    // each stage.
    EXPECT_TRUE(page->live()->dropping());
    EXPECT_TRUE(page->appsCard()->outlineShown());
    EXPECT_EQ(page->appsCard()->outline()->geometry(), page->appsCard()->rect()) << "the outline covers the card";
    EXPECT_TRUE(page->dropHint()->isVisibleTo(window.get()));
    EXPECT_EQ(page->dropHint()->text(), QStringLiteral("松开就添加"));

    leave();
    EXPECT_FALSE(page->live()->dropping());
    EXPECT_FALSE(page->appsCard()->outlineShown());
    EXPECT_FALSE(page->dropHint()->isVisibleTo(window.get()));
    EXPECT_TRUE(pinned().empty()) << "leaving drops nothing";

    // The same data comes in again to show that leaving resets the card fully, and that a drop
    // ends the drag as leaving does.
    ASSERT_TRUE(enter(data.get()));
    EXPECT_TRUE(page->appsCard()->outlineShown());
    drop(data.get());
    EXPECT_FALSE(page->appsCard()->outlineShown());
    EXPECT_FALSE(page->dropHint()->isVisibleTo(window.get()));
    EXPECT_EQ(pinned(), std::vector<QString> { path });
}

TEST_F(LauncherPageTest, TheOutlineIsADashedOrangeLineInsideTheCardsEdge)
{
    makeStore();
    makePage();
    QString path = entry("a.desktop", "A");
    std::unique_ptr<QMimeData> data(urls({ QUrl::fromLocalFile(path) }));
    ASSERT_TRUE(enter(data.get()));
    // Twice the card's size in pixels, matching the ratio set below, so one point covers two
    // pixels.
    QImage image(page->appsCard()->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    // Only what the outline paints, no window background.
    page->appsCard()->outline()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const int mid = image.height() / 2;
    // Along the left edge at mid height the 2-point line covers device pixels 0 to 3, dashes and gaps
    // alternate down the edge, and nothing is drawn inside.
    int orange = 0;
    int clear = 0;
    // Skips 40 pixels, or 20 points, at the top and bottom to keep clear of the corners.
    for (int y = 40; y < image.height() - 40; ++y) {
        // Column 1 lies within the line's pixels 0 to 3.
        QColor c = image.pixelColor(1, y);
        // Pixels on the soft ends of a dash match neither test and are left out of both counts.
        if (c.alpha() > 200 && c.red() > 200 && c.green() > 100 && c.green() < 170 && c.blue() < 80)
            ++orange;
        else if (c.alpha() < 30)
            ++clear;
    }
    EXPECT_GT(orange, 0);
    EXPECT_GT(clear, 0) << "the line is dashed";
    // Six points on out of 6 + 4 is 0.6. The tolerance allows for dashes cut off at the ends of
    // the stretch and for the pixels left out.
    EXPECT_NEAR(double(orange) / (orange + clear), 0.6, 0.1) << "6 on, 4 off";
    // Column 6 is 3 points in, just past the 2-point line.
    EXPECT_LT(image.pixelColor(6, mid).alpha(), 10) << "the line lies inside the edge, 2 points wide";
    EXPECT_LT(image.pixelColor(image.width() / 2, mid).alpha(), 10);
}

TEST_F(LauncherPageTest, TheFishingCatTipShowsOnlyWhileNothingIsPinned)
{
    makeStore();
    makePage();
    ASSERT_NE(page->emptyTip(), nullptr);
    EXPECT_TRUE(page->emptyTip()->isVisibleTo(window.get()));
    EXPECT_EQ(page->emptyTip()->state(), CatState::fishing);
    EXPECT_EQ(page->emptyTip()->button(), nullptr) << "the tip has no action";
    EXPECT_EQ(page->emptyTip()->textLabel()->text(),
        QStringLiteral("还没有 App：把 App 从文件管理器拖到这里，或点下面的按钮。"));

    // Goes straight to the store, not through the page, so the tip can hide only because the page
    // follows the store's notification.
    store->add({ entry("a.desktop", "A") });
    EXPECT_FALSE(page->emptyTip()->isVisibleTo(window.get()));
    store->removeApp(pinned().front());
    EXPECT_TRUE(page->emptyTip()->isVisibleTo(window.get()));
}

TEST_F(LauncherPageTest, ArrowsAreOffAtTheEndsAndMoveTheirRow)
{
    struct Case {
        const char* name;
        int count;
    } cases[] = { { "one entry", 1 }, { "three entries", 3 } };
    for (const Case& c : cases) {
        std::vector<QString> paths;
        for (int i = 0; i < c.count; ++i)
            paths.push_back(entry("e" + std::to_string(i) + ".desktop", "E" + std::to_string(i)));
        // Tears down the page of the previous round before its store is replaced.
        makeStore(paths);
        makePage();
        ASSERT_EQ(int(page->rows().size()), c.count) << c.name;
        for (int i = 0; i < c.count; ++i) {
            OrderArrows* arrows = page->rows()[std::size_t(i)]->arrows();
            // Left is off in the first row and right in the last. A single entry is both, so
            // neither arrow works there.
            EXPECT_EQ(arrows->left()->isEnabled(), i > 0) << c.name << " row " << i;
            EXPECT_EQ(arrows->right()->isEnabled(), i + 1 < c.count) << c.name << " row " << i;
        }
    }
    // The first row's right arrow swaps it with the second; the page follows in place.
    std::vector<QString> before = pinned();
    // The loop ended with the three entries, so that page and store are still in place. The
    // pointer is kept to show that the row itself moves instead of being built anew.
    LauncherAppRow* firstRow = page->rows()[0];
    firstRow->arrows()->right()->click();
    EXPECT_EQ(pinned(), (std::vector<QString> { before[1], before[0], before[2] }));
    ASSERT_EQ(page->rows().size(), 3u);
    EXPECT_EQ(page->rows()[1], firstRow) << "the row is kept, only moved";
    EXPECT_TRUE(firstRow->arrows()->left()->isEnabled());
    EXPECT_FALSE(page->rows()[0]->arrows()->left()->isEnabled());
    EXPECT_FALSE(page->rows()[0]->divider()->isVisibleTo(window.get())) << "no divider above the first row";
    EXPECT_TRUE(firstRow->divider()->isVisibleTo(window.get()));
}

TEST_F(LauncherPageTest, RemoveSavesPostsOnceAndRaisesTheWidgetsRevision)
{
    QString a = entry("a.desktop", "A");
    QString b = entry("b.desktop", "B");
    // The same entry at both ends of the list: the page must show it once, and removing it must
    // take out both copies, leaving just the other.
    makeStore({ a, b, a });
    // Made before the click so that it hears the notification. The store is passed as a function
    // that looks it up when asked.
    LauncherWidget widget(WidgetRegistry::fields(WidgetKind::launcher), [this]() -> LauncherStore& { return *store; });
    makePage();
    ASSERT_EQ(page->rows().size(), 2u) << "an entry listed twice shows once";
    std::int64_t revision = widget.revision();

    page->rows()[0]->removeButton()->click();

    EXPECT_EQ(pinned(), std::vector<QString> { b }) << "every copy goes";
    // Two copies went in one change, so there is one post, one save and one step of the revision.
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(widget.revision(), revision + 1);
    EXPECT_EQ(nlohmann::json::parse(launcherFile()), nlohmann::json({ { "apps", { b.toStdString() } } }));
    // Carries out deletions left for later, so the page is examined in its final state.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(page->rows()[0]->path(), b);
    EXPECT_EQ(page->rows()[0]->removeButton()->toolTip(), QStringLiteral("移除"));
    EXPECT_EQ(page->rows()[0]->openButton()->toolTip(), QStringLiteral("打开"));
}

TEST_F(LauncherPageTest, AMissingEntryKeepsItsRowAndSaysSo)
{
    QString here = entry("here.desktop", "Here");
    // The file is never written, so the store's existence check fails for it. The row then takes
    // its name from the file name without the ending, and the message stands where the folder
    // would.
    QString gone = QString::fromStdString(home.file("apps/gone.desktop"));
    makeStore({ here, gone });
    makePage();
    ASSERT_EQ(page->rows().size(), 2u);
    EXPECT_EQ(page->rows()[0]->folderLabel()->text(), QString::fromStdString(home.file("apps")));
    EXPECT_EQ(page->rows()[1]->nameLabel()->text(), QStringLiteral("gone"));
    EXPECT_EQ(page->rows()[1]->folderLabel()->text(), QStringLiteral("找不到这个 App 了"));

    // Open asks the desktop for the entry; the missing one fails there, not on the page.
    page->rows()[0]->openButton()->click();
    // The start is recorded by the fake launcher; no program is run.
    EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST_F(LauncherPageTest, TheOpenPanelPinsWhatWasChosenAndACancelChangesNothing)
{
    makeStore();
    makePage();
    EXPECT_EQ(page->addButton()->text(), QStringLiteral("添加 App…"));
    EXPECT_EQ(page->addButton()->form(), PillButton::Form::prominent);

    // An empty choice is what a cancelled panel gives.
    chosen = {};
    page->addButton()->click();
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(pinned().empty());
    EXPECT_EQ(posts, 0) << "a cancelled panel posts nothing";

    QString a = entry("a.desktop", "A");
    QString b = entry("b.desktop", "B");
    // The text file in the middle is no desktop entry and must be dropped without stopping the one
    // after it.
    chosen = { a, QString::fromStdString(home.file("apps/readme.txt")), b };
    page->addButton()->click();
    EXPECT_EQ(pinned(), (std::vector<QString> { a, b }));
    // The page hands the store the whole choice in one call, unlike the drop, which posts once for
    // each entry pinned.
    EXPECT_EQ(posts, 1) << "one call for the whole choice";
}

TEST_F(LauncherPageTest, NamesShowAsPlainTextOnOneLine)
{
    // A label that guessed its format would take this for rich text and show bold and italic words
    // instead of the tags.
    QString markup = entry("markup.desktop", "<b>Bold</b> &amp; <i>co</i>");
    QString longName = entry("long.desktop", std::string(10000, 'W'));
    makeStore({ markup, longName });
    makePage();
    // The fixed width gives the long name a limit to be cut at, and the events below let the
    // layout settle before anything is measured.
    window->resize(640, 900);
    QApplication::processEvents();
    ASSERT_EQ(page->rows().size(), 2u);
    KitLabel* shown = page->rows()[0]->nameLabel();
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown->text(), QStringLiteral("<b>Bold</b> &amp; <i>co</i>"));
    KitLabel* cut = page->rows()[1]->nameLabel();
    // The label still holds the full name; just what it paints is shortened.
    EXPECT_EQ(cut->text().size(), 10000);
    EXPECT_TRUE(cut->isCut()) << "a long name is cut, not wrapped";
    // A name of this length would need many lines if it wrapped, so a low row shows that it
    // didn't.
    EXPECT_LT(page->rows()[1]->height(), 80);
    EXPECT_LE(page->appsCard()->width(), window->width());
    EXPECT_TRUE(page->rows()[1]->removeButton()->isVisibleTo(window.get()));
    EXPECT_LE(page->rows()[1]->removeButton()->mapTo(window.get(), QPoint()).x() + 18, window->width())
        << "the buttons stay on screen beside a long name";
}

// The footer tells how many entries each card size shows: what the widget really lays out, in every
// language.
TEST_F(LauncherPageTest, TheFooterNamesTheNumbersTheWidgetShows)
{
    makeStore();
    std::vector<QString> many;
    // Twenty entries are more than the largest card holds, so the counts below are set by the
    // card's size and not by the length of the list.
    for (int i = 0; i < 20; ++i)
        many.push_back(QStringLiteral("/apps/a%1.desktop").arg(i));
    store->add(QStringList(many.begin(), many.end()));
    LauncherWidget widget(WidgetRegistry::fields(WidgetKind::launcher), [this]() -> LauncherStore& { return *store; });
    const std::size_t small = widget.cells({ 96, 96 }).size();
    const std::size_t medium = widget.cells({ 200, 96 }).size();
    const std::size_t large = widget.cells({ 200, 200 }).size();
    // Ties the numbers expected in the footer to what the widget lays out. If its grid changes,
    // the test stops here before any language is tried.
    ASSERT_EQ(small, 6u);
    ASSERT_EQ(medium, 8u);
    ASSERT_EQ(large, 12u);

    for (AppLanguage language : { AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja,
             AppLanguage::ko, AppLanguage::de }) {
        // The language is set before the page is made, so the footer is built in it, and the scope
        // ends with each round.
        L10nScope scope { language, QStringLiteral("US") };
        makePage();
        QString footer = page->appsCard()->footer()->text();
        // Keeps the digits and turns every other character into a space. After the spaces are
        // squeezed, a text with 6, 8 and 12 in it splits into exactly those pieces, whatever words
        // stand between them.
        QString digits;
        for (QChar c : footer)
            digits += c.isDigit() ? c : QChar(' ');
        // The card sizes come first; Japanese counts "one cell" in digits after them.
        EXPECT_EQ(digits.simplified().split(QLatin1Char(' ')).mid(0, 3),
            (QStringList { QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("12") }))
            << footer.toStdString();
        EXPECT_FALSE(footer.contains(QLatin1Char('9'))) << footer.toStdString();
    }
}

} // namespace
