#include "settings/CatWidgetSettingsPane.h"

#include "support/Tools.h"
#include "WidgetPaneFixture.h"
#include "cat/CatMood.h"
#include "cat/CatPreview.h"
#include "cat/CatWidgetCenter.h"
#include "settings/WidgetDetail.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/WidgetSettingsViews.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QVBoxLayout>

namespace {

// The pane over a widget centre that keeps "cat.json" in memory and posts to the default centre as the
// program's centre does.
class CatWidgetSettingsPaneTest : public WidgetPaneFixture {
protected:
    CatWidgetCenter& makeCenter()
    {
        CatWidgetCenter::Environment env;
        env.wallNow = [this] { return wall; };
        env.center = &NotificationCenter::defaultCenter();
        env.render = [](CatState, double) { return std::optional<QImage>(); };
        env.load = [this] { return stored; };
        env.save = [this](const CatWidgetFile& file) { saved.push_back(file.toJson()); };
        center = std::make_unique<CatWidgetCenter>(env);
        return *center;
    }

    // The page made inside a window with the widgets tab's embedded context, as the tab makes it.
    CatWidgetSettingsPane& open()
    {
        if (!center)
            makeCenter();
        window = std::make_unique<QWidget>();
        setSettingsContext(window.get(), SettingsContext { ColorScheme::light, true, model.get() });
        page = new CatWidgetSettingsPane(*model, *center, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->resize(640, 1100);
        window->show();
        QCoreApplication::processEvents();
        return *page;
    }

    std::optional<CatWidgetFile> stored;
    std::vector<nlohmann::json> saved;
    std::unique_ptr<CatWidgetCenter> center;
    CatWidgetSettingsPane* page = nullptr;
};

}

TEST_F(CatWidgetSettingsPaneTest, TurningFollowOffWritesTheFileAndThePaneFollowsTheCentre)
{
    CatWidgetSettingsPane& p = open();
    ASSERT_TRUE(p.followSwitch()->isOn());
    EXPECT_TRUE(saved.empty()) << "showing the page wrote the file";
    EXPECT_EQ(p.live()->tick(), 0);

    QTest::mouseClick(p.followSwitch(), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.back(), nlohmann::json({ { "follow", false } }));
    EXPECT_FALSE(p.followSwitch()->isOn());
    EXPECT_EQ(p.live()->tick(), 1) << "the pane did not hear the change";

    // A change made elsewhere reaches the switch through the notification alone.
    center->setFollow(true);
    EXPECT_TRUE(p.followSwitch()->isOn());
    EXPECT_EQ(p.live()->tick(), 2);
}

TEST_F(CatWidgetSettingsPaneTest, ThePreviewShowsTheCentresMoodWithItsReasonsOrItsTrigger)
{
    CatWidgetSettingsPane& p = open();
    ASSERT_NE(p.preview(), nullptr);
    EXPECT_EQ(p.preview()->state(), center->state());
    EXPECT_DOUBLE_EQ(p.preview()->catHeight(), CatWidgetSettingsPane::previewHeight);
    EXPECT_EQ(p.previewFrame()->size(), QSize(108, 80));
    EXPECT_TRUE(p.previewFrame()->geometry().contains(p.preview()->geometry().translated(p.previewFrame()->pos())));
    EXPECT_EQ(p.titleLabel()->text(), L10n::format(QStringLiteral("现在：%@"), { CatStates::title(center->state()) }));
    EXPECT_EQ(p.reasonLabel()->text(), CatStates::trigger(center->state())) << "no reason lines yet";

    CatPreview* preview = p.preview();
    center->update(CatState::working, { QStringLiteral("Claude"), QStringLiteral("tarnlight") }, false);
    EXPECT_EQ(p.preview(), preview) << "the cat was made again";
    EXPECT_EQ(preview->state(), CatState::working);
    EXPECT_EQ(
        p.titleLabel()->text(), L10n::format(QStringLiteral("现在：%@"), { CatStates::title(CatState::working) }));
    EXPECT_EQ(p.reasonLabel()->text(), QStringLiteral("Claude · tarnlight"));

    // Lines emptied again: the trigger of the new mood.
    center->update(CatState::error, {}, false);
    EXPECT_EQ(p.reasonLabel()->text(), CatStates::trigger(CatState::error));
}

TEST_F(CatWidgetSettingsPaneTest, ALongReasonKeepsToThreeLines)
{
    CatWidgetSettingsPane& p = open();
    QStringList parts;
    for (int i = 0; i < 40; ++i)
        parts << QStringLiteral("项目 %1 在跑一个很长的工具调用").arg(i);
    center->update(CatState::busy, parts, false);
    // Each level of the page lays out on its own turn of the loop.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();

    KitLabel* reason = p.reasonLabel();
    const double line = QFontMetricsF(reason->font()).lineSpacing();
    ASSERT_GT(reason->heightForWidth(reason->width()), 3 * line) << "the text is not long enough to be cut";
    EXPECT_LE(reason->height(), std::ceil(3 * line));
    EXPECT_GE(reason->height(), std::floor(3 * line) - 1) << "fewer than three lines show";
}

TEST_F(CatWidgetSettingsPaneTest, TheCatPageButtonOpensTheCatPage)
{
    CatWidgetSettingsPane& p = open();
    EXPECT_EQ(p.catPageButton()->text(), QStringLiteral("打开「小猫」页"));
    QTest::mouseClick(p.catPageButton(), Qt::LeftButton);
    EXPECT_EQ(model->pane(), SettingsPane::cat);
}

TEST_F(CatWidgetSettingsPaneTest, ThePageStartsWithThePlacementCardOfTheCatWidget)
{
    CatWidgetSettingsPane& p = open();
    WidgetPlacementCard* placement = nullptr;
    for (QWidget* child : p.findChildren<QWidget*>()) {
        if ((placement = dynamic_cast<WidgetPlacementCard*>(child)))
            break;
    }
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->kind(), WidgetKind::cat);
}

// The widgets tab's page table makes the pane for the cat widget, over the program's centre.
TEST_F(CatWidgetSettingsPaneTest, TheWidgetsTabShowsThePaneForTheCatWidget)
{
    WidgetSettingsViews::install();
    std::unique_ptr<QWidget> made(WidgetDetail::pane(WidgetKind::cat, *model));
    auto* pane = dynamic_cast<CatWidgetSettingsPane*>(made.get());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->followSwitch()->isOn(), CatWidgetCenter::shared().file().follow);
    // The table is the process's: later tests expect no kind's page registered.
    for (WidgetKind kind : WidgetKinds::allCases)
        WidgetDetail::setPane(kind, {});
}

// The page in both appearances with a reason line, for review.
TEST_F(CatWidgetSettingsPaneTest, ScreenshotsInBothAppearances)
{
    CatWidgetSettingsPane& p = open();
    center->update(CatState::working,
        { QStringLiteral("Claude Code"), QStringLiteral("tarnlight"), QStringLiteral("Bash") }, false);
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const bool dark = scheme == ColorScheme::dark;
        setSettingsContext(window.get(), { scheme, true, model.get() });
        QCoreApplication::processEvents();
        QImage image(p.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
        p.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        EXPECT_TRUE(image.save(dir.filePath(dark ? "cat-widget-pane-dark.png" : "cat-widget-pane-light.png")));
    }
    EXPECT_FALSE(p.titleLabel()->isCut());
}
