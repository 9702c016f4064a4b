#include "settings/ShortcutsSettingsPane.h"

#include "WidgetPaneFixture.h"
#include "platform/ShortcutsTool.h"
#include "settings/NotesSettingsPane.h"
#include "settings/OrderArrows.h"
#include "settings/ShortcutsFilter.h"
#include "settings/StatusDotLine.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/Spinner.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <QLineEdit>
#include <future>
#include <mutex>

namespace {

using Output = ShortcutsTool::Output;

// A listing or run the test holds open until it says how it ended; one gate per request kind.
class Gate {
public:
    Output wait()
    {
        std::shared_future<Output> future;
        {
            std::lock_guard lock(m_mutex);
            future = m_future;
        }
        return future.get();
    }
    void open(Output output)
    {
        std::lock_guard lock(m_mutex);
        m_promise.set_value(std::move(output));
    }

private:
    std::mutex m_mutex;
    std::promise<Output> m_promise;
    std::shared_future<Output> m_future = m_promise.get_future().share();
};

Output listing(const QStringList& names)
{
    Output output;
    output.status = 0;
    output.standardOutput = names.join(QLatin1Char('\n')).toUtf8();
    return output;
}

QStringList numbered(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.push_back(QStringLiteral("Shortcut %1").arg(i + 1, 2, 10, QLatin1Char('0')));
    return names;
}

// The Shortcuts page over a store of its own and a fake tool: listings answer `names` unless a gate
// holds them, runs end at once with status 0 unless a gate holds them.
class ShortcutsPageTest : public WidgetPaneFixture {
protected:
    ShortcutsPageTest()
    {
        tool->setHandler([this](const QStringList& arguments) -> Output {
            if (arguments.value(0) == QLatin1String("list")) {
                if (std::shared_ptr<Gate> gate = listGate)
                    return gate->wait();
                return listing(names);
            }
            if (std::shared_ptr<Gate> gate = runGate)
                return gate->wait();
            Output done;
            done.status = 0;
            return done;
        });
        ShortcutsStore::Environment env;
        env.tool = tool;
        env.save = [](const ShortcutsFile& file) { WidgetStore::save(file, ShortcutsStore::fileName); };
        env.post = [] { NotificationCenter::defaultCenter().post(ShortcutsStore::didChange); };
        env.log = [](const QString&) {};
        env.after = [](double, std::function<void()>) {};
        store = std::make_unique<ShortcutsStore>(env);
    }
    ~ShortcutsPageTest() override
    {
        // Held requests are let go; their results find no store.
        window.reset();
        store.reset();
        // The fixture's language scope leaves Chinese set; later suites read the system's language.
        L10n::set(AppLanguage::system);
    }

    ShortcutsSettingsPane* makePage()
    {
        page = host(new ShortcutsSettingsPane(*model, *store));
        window->show();
        return page;
    }

    int listings() const
    {
        int count = 0;
        for (const QStringList& call : tool->calls())
            count += call.value(0) == QLatin1String("list");
        return count;
    }

    void listNow()
    {
        store->refreshList();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    }

    bool shown(QWidget* widget) const { return widget->isVisibleTo(window.get()); }

    QStringList shownNames() const
    {
        QStringList list;
        for (ShortcutListRow* row : page->shownListRows())
            list.push_back(row->name());
        return list;
    }

    std::shared_ptr<FakeShortcutsTool> tool = std::make_shared<FakeShortcutsTool>();
    std::unique_ptr<ShortcutsStore> store;
    ShortcutsSettingsPane* page = nullptr;
    QStringList names;
    std::shared_ptr<Gate> listGate;
    std::shared_ptr<Gate> runGate;
};

TEST_F(ShortcutsPageTest, ShowingThePageListsOnlyWhileNoNamesAreKnown)
{
    names = { QStringLiteral("Backup"), QStringLiteral("Deploy") };
    makePage();
    EXPECT_TRUE(store->listing()) << "shown with no names, the page lists";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(shownNames(), (QStringList { QStringLiteral("Backup"), QStringLiteral("Deploy") }));

    window->hide();
    window->show();
    EXPECT_EQ(listings(), 1) << "shown again with names, it does not";
    makePage();
    EXPECT_EQ(listings(), 1) << "nor does a new page over the same names";
}

TEST_F(ShortcutsPageTest, ShowingTwiceDuringOneListingListsOnce)
{
    listGate = std::make_shared<Gate>();
    makePage();
    ASSERT_TRUE(QTest::qWaitFor([this] { return listings() == 1; }, 30000));
    window->hide();
    window->show();
    QTest::qWait(50);
    EXPECT_EQ(listings(), 1);
    listGate->open(listing({ QStringLiteral("A") }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    EXPECT_EQ(listings(), 1);
}

TEST_F(ShortcutsPageTest, DuringAListingRefreshIsOffAndTheOldNamesStay)
{
    names = { QStringLiteral("Old one"), QStringLiteral("Old two") };
    listNow();
    makePage();
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    EXPECT_FALSE(shown(page->spinner()));

    listGate = std::make_shared<Gate>();
    page->refreshButton()->click();
    ASSERT_TRUE(store->listing());
    EXPECT_FALSE(page->refreshButton()->isEnabled());
    EXPECT_TRUE(shown(page->spinner()));
    EXPECT_TRUE(page->spinner()->turning());
    EXPECT_EQ(shownNames(), (QStringList { QStringLiteral("Old one"), QStringLiteral("Old two") }));
    EXPECT_FALSE(shown(page->emptyText()));

    listGate->open(listing({ QStringLiteral("New") }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    EXPECT_FALSE(shown(page->spinner()));
    EXPECT_EQ(shownNames(), QStringList { QStringLiteral("New") });
}

TEST_F(ShortcutsPageTest, AFailedListingShowsTheRedLineAndNotTheEmptyText)
{
    listGate = std::make_shared<Gate>();
    makePage();
    Output failed;
    failed.status = 1;
    failed.standardError = "cannot read the script folder";
    listGate->open(failed);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    EXPECT_TRUE(shown(page->errorLine()));
    EXPECT_FALSE(page->errorLine()->ok());
    EXPECT_EQ(page->errorLine()->label()->text(), QStringLiteral("cannot read the script folder"));
    EXPECT_FALSE(shown(page->emptyText()));

    // A listing that works and finds nothing says how to make one on this system.
    listGate.reset();
    names = {};
    page->refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    EXPECT_FALSE(shown(page->errorLine()));
    EXPECT_TRUE(shown(page->emptyText()));
    EXPECT_TRUE(page->emptyText()->text().contains(QStringLiteral("~/.config/tarnlight/shortcuts/")))
        << page->emptyText()->text().toStdString();
}

TEST_F(ShortcutsPageTest, TheFilterFieldShowsFromNineNamesAndTheFilterStaysBelowThat)
{
    struct Case {
        int count;
        bool field;
    } cases[] = { { 0, false }, { 8, false }, { 9, true }, { 30, true } };
    makePage();
    for (const Case& c : cases) {
        names = numbered(c.count);
        listNow();
        EXPECT_EQ(shown(page->filterField()), c.field) << c.count << " names";
        EXPECT_EQ(page->filterField()->placeholderText(), QStringLiteral("筛选"));
    }

    QTest::keyClicks(page->filterField(), QStringLiteral("shortcut 0"));
    EXPECT_EQ(page->live()->filter(), QStringLiteral("shortcut 0"));
    EXPECT_EQ(shownNames(), numbered(9)) << "case does not count";
    EXPECT_FALSE(page->shownListRows().front()->divider()->isVisibleTo(window.get()))
        << "no divider above the first row shown";
    // Tall enough for the whole page, as the scrolling tab gives it.
    window->resize(640, 2400);
    page->resize(640, 2400);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    int bottom = -1;
    for (ShortcutListRow* row : page->shownListRows()) {
        EXPECT_GT(row->geometry().top(), bottom) << row->name().toStdString() << " overlaps the row above";
        EXPECT_GE(row->height(), row->toggle()->height());
        EXPECT_GE(row->toggle()->geometry().left(), row->nameLabel()->geometry().right())
            << "the switch sits after the name";
        bottom = row->geometry().bottom();
    }

    names = { QStringLiteral("Shortcut 01"), QStringLiteral("Other"), QStringLiteral("Shortcut 02") };
    listNow();
    EXPECT_FALSE(shown(page->filterField()));
    EXPECT_EQ(shownNames(), (QStringList { QStringLiteral("Shortcut 01"), QStringLiteral("Shortcut 02") }))
        << "the hidden field's text still filters";
}

TEST_F(ShortcutsPageTest, TheFilterReadsNamesTheWayTheLanguageDoes)
{
    struct Case {
        const char* name;
        const char* locale;
        const char* filter;
        const char* text;
        bool passes;
    } cases[] = {
        { "case", "en-US", "BACKUP", "nightly backup", true },
        { "case of a letter with umlaut", "de-DE", "ÄRGER", "kein ärger", true },
        { "width", "ja-JP", "ＡＢＣ", "abc run", true },
        { "accents count", "fr-FR", "resume", "Résumé", false },
        { "accents match", "fr-FR", "résumé", "Mon RÉSUMÉ", true },
        { "Chinese", "zh-Hans-CN", "照片", "备份照片", true },
        { "absent", "en-US", "deploy", "backup", false },
        { "empty filter", "en-US", "", "anything", true },
        { "empty name", "en-US", "a", "", false },
    };
    for (const Case& c : cases) {
        ShortcutsFilter filter(QString::fromUtf8(c.filter), QString::fromUtf8(c.locale));
        EXPECT_EQ(filter.passes(QString::fromUtf8(c.text)), c.passes) << c.name;
    }
}

TEST_F(ShortcutsPageTest, PickingAddsItsRowAtTheBottom)
{
    names = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
    listNow();
    makePage();
    EXPECT_TRUE(shown(page->emptyTip()));
    EXPECT_EQ(page->emptyTip()->state(), CatState::fishing);

    for (const char* name : { "C", "A" }) {
        ShortcutListRow* row = page->listRows()[QString::fromUtf8(name) == QStringLiteral("C") ? 2 : 0];
        ASSERT_EQ(row->name(), QString::fromUtf8(name));
        row->toggle()->click();
        EXPECT_TRUE(row->toggle()->isOn());
    }
    EXPECT_EQ(store->file().picked, (std::vector<QString> { QStringLiteral("C"), QStringLiteral("A") }));
    ASSERT_EQ(page->pickedRows().size(), 2u);
    EXPECT_EQ(page->pickedRows()[0]->name(), QStringLiteral("C"));
    EXPECT_EQ(page->pickedRows()[1]->name(), QStringLiteral("A"));
    EXPECT_FALSE(shown(page->emptyTip()));

    page->listRows()[2]->toggle()->click();
    EXPECT_EQ(store->file().picked, std::vector<QString> { QStringLiteral("A") });
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page->pickedRows().size(), 1u);
}

TEST_F(ShortcutsPageTest, ArrowsAreOffAtTheEndsAndBothForASingleRow)
{
    makePage();
    store->setPicked(QStringLiteral("Only"), true);
    ASSERT_EQ(page->pickedRows().size(), 1u);
    EXPECT_FALSE(page->pickedRows()[0]->arrows()->left()->isEnabled());
    EXPECT_FALSE(page->pickedRows()[0]->arrows()->right()->isEnabled());

    store->setPicked(QStringLiteral("Second"), true);
    store->setPicked(QStringLiteral("Third"), true);
    const bool left[] = { false, true, true };
    const bool right[] = { true, true, false };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->pickedRows()[std::size_t(i)]->arrows()->left()->isEnabled(), left[i]) << i;
        EXPECT_EQ(page->pickedRows()[std::size_t(i)]->arrows()->right()->isEnabled(), right[i]) << i;
    }
    page->pickedRows()[2]->arrows()->left()->click();
    EXPECT_EQ(store->file().picked,
        (std::vector<QString> { QStringLiteral("Only"), QStringLiteral("Third"), QStringLiteral("Second") }));
    EXPECT_EQ(page->pickedRows()[1]->name(), QStringLiteral("Third"));
}

TEST_F(ShortcutsPageTest, RunReadsRunningWhileItRunsAndStaysPressable)
{
    makePage();
    store->setPicked(QStringLiteral("Build"), true);
    PillButton* run = page->pickedRows()[0]->runButton();
    EXPECT_EQ(run->text(), QStringLiteral("运行"));

    runGate = std::make_shared<Gate>();
    run->click();
    EXPECT_EQ(store->runs().value(QStringLiteral("Build")), ShortcutsStore::running);
    EXPECT_EQ(run->text(), QStringLiteral("运行中…"));
    EXPECT_TRUE(run->isEnabled());
    run->click();
    EXPECT_EQ(run->text(), QStringLiteral("运行中…"));

    Output failed;
    failed.status = 1;
    failed.standardError = "exit 1";
    runGate->open(failed);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return store->runs().value(QStringLiteral("Build")) != ShortcutsStore::running; }, 30000));
    EXPECT_EQ(run->text(), QStringLiteral("运行"));
    EXPECT_TRUE(shown(page->pickedRows()[0]->errorLabel()));
    EXPECT_EQ(page->pickedRows()[0]->errorLabel()->text(), store->lastError().value(QStringLiteral("Build")));
}

TEST_F(ShortcutsPageTest, NamesShowAsPlainTextOnOneLine)
{
    const QString markup = QStringLiteral("<b>bold</b> & <a href=\"x\">link</a>");
    const QString longName = QString(10000, QLatin1Char('W'));
    names = { markup, longName };
    listNow();
    store->setPicked(markup, true);
    store->setPicked(longName, true);
    makePage();
    window->resize(640, 900);
    QApplication::processEvents();
    ASSERT_EQ(page->pickedRows().size(), 2u);
    for (ShortcutPickedRow* row : page->pickedRows()) {
        EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(row->nameLabel()->text(), row->name());
        EXPECT_LT(row->height(), 80);
        EXPECT_LE(row->runButton()->mapTo(window.get(), QPoint(row->runButton()->width(), 0)).x(), window->width())
            << "Run stays on screen";
    }
    EXPECT_TRUE(page->pickedRows()[1]->nameLabel()->isCut());
    for (ShortcutListRow* row : page->listRows()) {
        EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_LT(row->height(), 80);
        EXPECT_LE(row->toggle()->mapTo(window.get(), QPoint(row->toggle()->width(), 0)).x(), window->width());
    }
}

} // namespace
