#include "settings/IslandTab.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "settings/ExpandedLibrary.h"
#include "settings/SettingsTabContent.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillPicker.h"
#include "support/Tools.h"

#include <QAbstractButton>
#include <QLayout>
#include <nlohmann/json.hpp>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <map>

namespace {

// Gives the path of a file in the test output folder. Making the path "." creates the folder
// itself if it isn't there yet.
QString artefact(const QString& name)
{
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

// A stand-in card: a named box with one focusable control, counting how often each card is made.
class FakeCard final : public QWidget {
public:
    FakeCard(IslandCard card, QWidget* parent)
        : QWidget(parent)
        , control(new QAbstractButtonStub(this))
    {
        setObjectName(QString::fromLatin1(IslandCards::name(card)));
        setMinimumHeight(60);
        control->setObjectName(objectName() + QStringLiteral(".control"));
    }
    // QAbstractButton leaves paintEvent pure virtual, so this subclass supplies an empty one to
    // make a button that can be created.
    class QAbstractButtonStub final : public QAbstractButton {
    public:
        using QAbstractButton::QAbstractButton;

    protected:
        void paintEvent(QPaintEvent*) override { }
    };
    // Public so that the Tab order test can compare it with the widget that has the focus.
    QAbstractButton* control;
};

class IslandTabTest : public SettingsModelFixture {
protected:
    IslandTabTest()
    {
        // A settings window made by an earlier test leaves the standard factories installed.
        clearFactories();
        L10n::set(AppLanguage::en);
        // Starts from the standard services and replaces those that would make a test depend on
        // its surroundings: sounds are dropped, motion is reduced, and the uptime is the fixture's
        // own value instead of a running clock.
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) { };
        s.reduceMotion = [] { return true; };
        s.uptime = [this] { return now; };
        kit = std::make_unique<KitServices::Scope>(std::move(s));
    }
    ~IslandTabTest() override
    {
        clearFactories();
        L10n::set(before);
    }

    static void clearFactories()
    {
        // An empty factory unregisters the card; the tab then leaves its place out.
        for (int i = 0; i < IslandCards::count; ++i)
            IslandCards::setFactory(IslandCard(i), {});
    }

    // Every card a stand-in.
    void fakeCards()
    {
        for (int i = 0; i < IslandCards::count; ++i) {
            const IslandCard card = IslandCard(i);
            // The card is captured by value because the factory runs long after the loop has moved
            // on. The count per card lets a test tell a kept card from one that was made again.
            IslandCards::setFactory(card, [this, card](SettingsModel&, QWidget* parent) {
                ++made[card];
                return new FakeCard(card, parent);
            });
        }
    }

    // The tab in a host that carries the window's settings context, shown at a size.
    IslandTab& open(SettingsModel& m, QSize size = { 980, 720 })
    {
        // Replacing the host destroys the previous one together with the tab inside it, so a
        // reference returned by an earlier call is no longer valid.
        host = std::make_unique<QWidget>();
        // The context and the panel host are in place before the tab is built, so they are there
        // for the tab and its cards from the start.
        setSettingsContext(host.get(), { ColorScheme::light, true, &m });
        HoverPanelHost::install(host.get());
        tab = new IslandTab(m, host.get());
        tab->resize(size);
        host->resize(size);
        host->show();
        // Lets the events posted by showing and resizing run, so that geometry and cards are
        // settled when the caller looks.
        QCoreApplication::processEvents();
        return *tab;
    }

    static std::vector<IslandCard> list(std::initializer_list<IslandCard> cards) { return cards; }

    // Initialised before the constructor body runs, so it holds the language from before the
    // switch to English.
    AppLanguage before = L10n::choice();
    std::unique_ptr<KitServices::Scope> kit;
    std::map<IslandCard, int> made;
    // Declared after the service scope and so destroyed before it: the widgets never outlive the
    // services they were built with.
    std::unique_ptr<QWidget> host;
    // Owned by the host through its parent, so it dangles as soon as the host is reset.
    IslandTab* tab = nullptr;
};

using C = IslandCard;

}

TEST_F(IslandTabTest, RequestedPagesPickTheSection)
{
    struct Case {
        std::optional<SettingsPane> pane;
        std::optional<IslandSection> section;
    };
    // Pages that belong to another tab map to no section. The live part below relies on that: such
    // a page must not move the tab.
    const std::vector<Case> cases = {
        { SettingsPane::island, IslandSection::interact },
        { SettingsPane::compact, IslandSection::look },
        { SettingsPane::appearance, IslandSection::look },
        { SettingsPane::activity, IslandSection::link },
        { SettingsPane::fileShelf, IslandSection::link },
        { SettingsPane::cat, IslandSection::link },
        { SettingsPane::home, std::nullopt },
        { SettingsPane::widgets, std::nullopt },
        { SettingsPane::music, std::nullopt },
        { SettingsPane::general, std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane ? SettingsPanes::rawValue(*c.pane).toStdString() : "none");
        EXPECT_EQ(IslandSections::forPane(c.pane), c.section);
    }

    // A live tab follows the model's page; a page without a section leaves the stored one.
    fakeCards();
    SettingsModel& m = make();
    IslandTab& t = open(m);
    m.setPane(SettingsPane::island);
    EXPECT_EQ(t.section(), IslandSection::interact);
    EXPECT_EQ(defaults.string(IslandSections::key), std::optional<std::string>("interact"));
    m.setPane(SettingsPane::general);
    EXPECT_EQ(t.section(), IslandSection::interact);
    m.setPane(SettingsPane::cat);
    EXPECT_EQ(t.section(), IslandSection::link);
    // The section changes at once but its cards are swapped on the next turn of the loop.
    QCoreApplication::processEvents();
    const std::vector<IslandCard> placed = t.placed();
    // The last card placed is the one in the library column. It depends on the preview state,
    // which this test doesn't set, so it is left out of the comparison.
    EXPECT_EQ(std::vector(placed.begin(), placed.end() - 1), list({ C::activitySettings, C::fileShelf, C::catPane }));
}

TEST_F(IslandTabTest, OnlyInteractAndLinkAreReadEverythingElseShowsTheLook)
{
    fakeCards();
    // The match is exact: a different case, an empty string, an unknown word and a value that
    // isn't a string all fall back to the look section.
    const std::vector<std::pair<nlohmann::json, IslandSection>> stored = {
        { "Look", IslandSection::look },
        { "", IslandSection::look },
        { "x", IslandSection::look },
        { "LINK", IslandSection::look },
        { 7, IslandSection::look },
        { "interact", IslandSection::interact },
        { "link", IslandSection::link },
    };
    for (const auto& [value, section] : stored) {
        SCOPED_TRACE(value.dump());
        defaults.setValue(IslandSections::key, value);
        SettingsModel& m = make();
        m.setPreviewState(IslandPreviewState::expanded);
        IslandTab& t = open(m);
        EXPECT_EQ(t.section(), section);
        EXPECT_EQ(t.placed().front(), IslandSections::cards(section, IslandPreviewState::expanded).front());
        // Falling back must not tidy up the stored value, so even the 7 is still there after the
        // tab has opened.
        EXPECT_EQ(defaults.value(IslandSections::key), std::optional(value)) << "not rewritten";
        // The tab was built on this round's model, so it goes before the next round makes another.
        host.reset();
    }
}

TEST_F(IslandTabTest, TheSizeAndLibraryCardsFollowThePreviewStateAndKeepTheOthers)
{
    fakeCards();
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::collapsed);
    IslandTab& t = open(m);
    EXPECT_EQ(t.placed(), list({ C::islandLook, C::islandStyle, C::background, C::compactSize, C::compactIcons }));
    QWidget* look = t.card(C::islandLook);

    struct Step {
        std::optional<IslandSection> section;
        IslandPreviewState state;
        std::vector<IslandCard> cards;
    };
    // The steps run one after the other on the same tab. A step without a section keeps the one
    // before it, so the last three all show the interact section.
    const std::vector<Step> steps = {
        { std::nullopt, IslandPreviewState::hover,
            { C::islandLook, C::islandStyle, C::background, C::bandSize, C::bandSettings } },
        { std::nullopt, IslandPreviewState::expanded,
            { C::islandLook, C::islandStyle, C::background, C::compactSize, C::expandedLibrary } },
        { IslandSection::interact, IslandPreviewState::expanded,
            { C::expandMethod, C::animation, C::runtimeSettings, C::size, C::expandedLibrary } },
        { std::nullopt, IslandPreviewState::hover,
            { C::expandMethod, C::animation, C::runtimeSettings, C::bandSize, C::bandSettings } },
        { std::nullopt, IslandPreviewState::collapsed,
            { C::expandMethod, C::animation, C::runtimeSettings, C::size, C::compactIcons } },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(IslandPreviewStates::rawValue(s.state).toStdString());
        // The section and the state change within the same turn, so one pass of the event loop has
        // to bring both up to date.
        if (s.section)
            t.setSection(*s.section);
        m.setPreviewState(s.state);
        QCoreApplication::processEvents();
        EXPECT_EQ(t.placed(), s.cards);
        EXPECT_EQ(t.statePicker()->selection().toString(), IslandPreviewStates::rawValue(s.state));
    }
    // The third step makes this card and the next two keep it. The size card is also made in the
    // third step, gives way to the band size in the fourth and is made again in the fifth, hence
    // 2.
    EXPECT_EQ(made[C::expandMethod], 1) << "cards that stay are kept, with their state";
    EXPECT_EQ(made[C::size], 2) << "the size card left for the band's and came back new";

    // Back in the look section the look card is a new one; the first went with its section.
    t.setSection(IslandSection::look);
    QCoreApplication::processEvents();
    EXPECT_NE(t.card(C::islandLook), nullptr);
    (void)look;
}

TEST_F(IslandTabTest, ReplacingCardsWaitsForTheNextTurnOfTheLoop)
{
    fakeCards();
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::expanded);
    IslandTab& t = open(m);
    // A QPointer turns null when its widget is destroyed, which lets the test ask about the old
    // card without touching freed memory.
    QPointer<QWidget> library = t.card(C::expandedLibrary);
    // As when a control inside the card asks for the change.
    m.setPreviewState(IslandPreviewState::hover);
    EXPECT_EQ(t.card(C::expandedLibrary), library.data()) << "the pressed card lives through its own press";
    EXPECT_FALSE(library.isNull());
    QCoreApplication::processEvents();
    // processEvents doesn't carry out deleteLater requests when called outside a running event
    // loop, so they are sent here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(t.card(C::expandedLibrary), nullptr);
    EXPECT_NE(t.card(C::bandSettings), nullptr);
    EXPECT_TRUE(library.isNull());
}

TEST_F(IslandTabTest, CardsWithoutAFactoryLeaveTheirPlaceEmpty)
{
    // Just one card gets a factory. Four others belong to this section and state, and they must be
    // skipped without a gap or a null entry.
    IslandCards::setFactory(C::background, [](SettingsModel&, QWidget* parent) { return new FakeCard(C::background, parent); });
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::collapsed);
    IslandTab& t = open(m);
    EXPECT_EQ(t.placed(), list({ C::background }));
    EXPECT_EQ(t.settingsColumn()->layout()->count(), 2) << "the picker and the one card";
}

TEST_F(IslandTabTest, SideBySideFrom800PointsStackedWithTheLibraryFirstBelow)
{
    fakeCards();
    SettingsModel& m = make();
    IslandTab& t = open(m, { 799, 720 });
    EXPECT_FALSE(t.wide());
    EXPECT_LT(t.libraryColumn()->geometry().bottom(), t.settingsColumn()->geometry().top());
    EXPECT_EQ(t.libraryColumn()->width(), t.settingsColumn()->width());

    // The host has no layout that would size the tab, so both are resized by hand. One point more
    // than before is enough to switch the arrangement.
    t.resize(800, 720);
    host->resize(800, 720);
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.wide());
    EXPECT_EQ(t.libraryColumn()->geometry().top(), t.settingsColumn()->geometry().top());
    // QRect::right() is left + width - 1, so 1 is added to reach the true edge before the spacing.
    EXPECT_EQ(t.libraryColumn()->geometry().left(), t.settingsColumn()->geometry().right() + 1 + IslandTab::spacing);
    // An odd number of points can't be split evenly, so the columns may differ by one.
    EXPECT_NEAR(t.libraryColumn()->width(), t.settingsColumn()->width(), 1);
}

TEST_F(IslandTabTest, OpeningWritesNothingButThePaneRule)
{
    fakeCards();
    // Gives the comparison a stored value that opening the tab could disturb.
    defaults.setString("island.shape", "notch");
    // Home has no section, so nothing at all may be written. The file shelf belongs to the link
    // section, and that one key is the allowed write.
    for (std::optional<SettingsPane> pane : { std::optional(SettingsPane::home), std::optional(SettingsPane::fileShelf) }) {
        SCOPED_TRACE(pane ? SettingsPanes::rawValue(*pane).toStdString() : "none");
        defaults.remove(IslandSections::key);
        SettingsModel& m = make();
        // The page is set before the defaults are copied, so anything the model itself writes for
        // it isn't blamed on the tab.
        m.setPane(pane);
        std::map<std::string, std::optional<nlohmann::json>> before;
        for (const std::string& key : defaults.keys())
            before[key] = defaults.value(key);
        open(m);
        std::map<std::string, std::optional<nlohmann::json>> after;
        for (const std::string& key : defaults.keys())
            after[key] = defaults.value(key);
        if (pane == SettingsPane::fileShelf) {
            EXPECT_EQ(after[IslandSections::key], std::optional<nlohmann::json>("link"));
            // The expected write is taken out, so that the comparison below must match exactly in
            // both rounds.
            after.erase(IslandSections::key);
        }
        EXPECT_EQ(after, before);
        host.reset();
    }
}

TEST_F(IslandTabTest, TabGoesThroughThePickersAndTheCardsInTheOrderTheyStand)
{
    fakeCards();
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::expanded);
    // One width on each side of the 800-point limit, since the order of the columns differs
    // between the two arrangements.
    for (QSize size : { QSize(980, 720), QSize(700, 720) }) {
        SCOPED_TRACE(size.width());
        IslandTab& t = open(m, size);
        // Qt gives keyboard focus to widgets of the active window, so without this the key presses
        // would have no focus widget to go to.
        QApplication::setActiveWindow(host.get());
        std::vector<QWidget*> expected;
        // Appends what one column should contribute: each segment of its picker, then the control
        // of each card from top to bottom. The cast holds because every factory here makes a
        // FakeCard.
        auto column = [&](PillPicker* picker, std::vector<IslandCard> cards) {
            for (int i = 0; i < picker->count(); ++i)
                expected.push_back(picker->segment(i));
            for (IslandCard card : cards)
                expected.push_back(static_cast<FakeCard*>(t.card(card))->control);
        };
        const std::vector<IslandCard> look = { C::islandLook, C::islandStyle, C::background, C::compactSize };
        if (t.wide()) {
            column(t.sectionPicker(), look);
            column(t.statePicker(), { C::expandedLibrary });
        } else {
            column(t.statePicker(), { C::expandedLibrary });
            column(t.sectionPicker(), look);
        }
        expected.front()->setFocus(Qt::TabFocusReason);
        // The first widget was focused by hand, so the walk starts at the second. Each Tab goes to
        // whatever has the focus now, which means one wrong stop throws off those after it.
        for (size_t i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
        }
        host.reset();
    }
}

TEST_F(IslandTabTest, ThePickersStoreTheSectionAndMoveThePreview)
{
    fakeCards();
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::collapsed);
    IslandTab& t = open(m);
    // The choice is stored and shown at once, so these checks need no event processing. The new
    // cards do, further down.
    t.sectionPicker()->segment(2)->click();
    EXPECT_EQ(defaults.string(IslandSections::key), std::optional<std::string>("link"));
    EXPECT_EQ(t.sectionPicker()->selection().toString(), QStringLiteral("link"));
    t.statePicker()->segment(2)->click();
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.placed(), list({ C::activitySettings, C::fileShelf, C::catPane, C::expandedLibrary }));
}

TEST_F(IslandTabTest, TheTabContentBuildsTheIslandTabFromItsRegisteredFactory)
{
    IslandCards::installStandard();
    SettingsModel& m = make();
    SettingsTabContent content(m);
    EXPECT_NE(dynamic_cast<IslandTab*>(content.view(SettingsTab::island)), nullptr);
    // The fixture's destructor clears the card factories but not this one for the tab, so the test
    // takes it out itself.
    SettingsTabContent::setFactory(SettingsTab::island, {});
}

// Every section at both widths with the cards that exist, for review; the wide layout's library column
// starts halfway across the padded content, past the spacing.
TEST_F(IslandTabTest, ScreenshotsOfEachSection)
{
    IslandCards::installStandard();
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::expanded);
    for (int width : { 980, 820 }) {
        for (IslandSection section : IslandSections::allCases) {
            SCOPED_TRACE(IslandSections::rawValue(section).toStdString());
            // Stored before the tab opens, so the tab starts in this section and no cards have to
            // be swapped.
            defaults.setString(IslandSections::key, IslandSections::rawValue(section).toStdString());
            IslandTab& t = open(m, { width, 720 });
            // A known flat background lets the pixel checks below tell the picker's track from
            // what lies beside it.
            host->setAutoFillBackground(true);
            host->setPalette(QPalette(QColor(236, 236, 236)));
            // The position worked out below holds just for two columns side by side.
            ASSERT_TRUE(t.wide());
            QImage image(width * 2, 1440, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            host->render(&image);
            image.save(artefact(QStringLiteral("island-tab-%1-%2.png").arg(IslandSections::rawValue(section)).arg(width)));

            const int viewport = t.scroll()->scrollArea()->viewport()->width();
            // The content is capped at the tab's greatest width and has 28 points of padding on
            // each side, 56 together. In an uncapped viewport of 980 that leaves 924, and the
            // library starts at 28 + (924 - spacing) / 2 + spacing.
            const int column = std::min(viewport, int(IslandTab::maxWidth)) - 56;
            const int libraryLeft = (viewport - std::min(viewport, int(IslandTab::maxWidth))) / 2 + 28
                + (column - IslandTab::spacing) / 2 + IslandTab::spacing;
            // The middle of the picker's left edge in the host's coordinates, which are also the
            // picture's points.
            const QPoint picker = t.statePicker()->mapTo(host.get(), QPoint(0, t.statePicker()->height() / 2));
            EXPECT_NEAR(picker.x(), libraryLeft, 1);
            // The picker's track begins there: background just before, the darker track just inside.
            const QColor outside = image.pixelColor((picker.x() - 3) * 2, picker.y() * 2);
            const QColor inside = image.pixelColor((picker.x() + 4) * 2, picker.y() * 2);
            EXPECT_EQ(outside, QColor(236, 236, 236));
            EXPECT_NE(inside, outside);
            host.reset();
        }
    }
}

TEST_F(IslandTabTest, TheRegisteredTabAnswersTheModelsScrollRequests)
{
    IslandCards::installStandard();
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::expanded);
    SettingsTabContent content(m);
    auto* t = dynamic_cast<IslandTab*>(content.view(SettingsTab::island));
    ASSERT_NE(t, nullptr);
    // Kept low on purpose, so that the content is taller than the tab and there is something to
    // scroll.
    content.resize(980, 500);
    content.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = t->scroll()->scrollArea()->verticalScrollBar();
    // Without a range the check below would compare 0 with 0 and prove nothing.
    ASSERT_GT(bar->maximum(), 0) << "the library is taller than the tab";
    m.setScrollRequest(QStringLiteral("bottom"));
    // No events are processed in between, so the request has to be answered within the call that
    // sets it.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(m.scrollRequest(), std::nullopt) << "consumed";
    SettingsTabContent::setFactory(SettingsTab::island, {});
}
