#include "settings/SettingsTabButton.h"

#include "kit/KitFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using kittest::KitTest;

class SettingsTabButtonTest : public KitTest { };

TEST_F(SettingsTabButtonTest, APressSoundsBeforeTheActionAndCarriesTheTabsName)
{
    SettingsTabButton button(QStringLiteral("widgets"), QStringLiteral("square.grid.2x2.fill"), QStringLiteral("Widgets"));
    EXPECT_EQ(button.objectName(), QStringLiteral("widgets"));
    EXPECT_TRUE(button.isCheckable());
    QStringList order;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { order << QStringLiteral("action after ") + soundNames().join(','); });
    button.click();
    EXPECT_EQ(order, QStringList { QStringLiteral("action after ui.tab") });
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_FLOAT_EQ(sounds[0].gain, 0.8f);
    EXPECT_DOUBLE_EQ(sounds[0].minGap, 0.02);
    // A click never checks it by itself: the model's page decides.
    EXPECT_FALSE(button.isChecked());
}

TEST_F(SettingsTabButtonTest, SpaceAndReturnPressIt)
{
    SettingsTabButton button(QStringLiteral("ai"), QStringLiteral("sparkles"), QStringLiteral("AI"));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

TEST_F(SettingsTabButtonTest, SelectionAnimatesOnScreenAndJumpsUnderReducedMotion)
{
    QWidget host;
    auto* button = new SettingsTabButton(QStringLiteral("island"), QStringLiteral("capsule.portrait.fill"),
        QStringLiteral("Island"), &host);
    host.show();
    button->setSelected(true);
    EXPECT_TRUE(button->isChecked());
    EXPECT_LT(button->selectionAmount(), 1.0);

    reduceMotion = true;
    button->setSelected(false);
    EXPECT_EQ(button->selectionAmount(), 0.0);
    button->setSelected(true);
    EXPECT_EQ(button->selectionAmount(), 1.0);
}

TEST_F(SettingsTabButtonTest, TitlesWrapToTwoLinesThenShrinkThenAreCut)
{
    struct Case {
        const char* name;
        const char* title;
        int lines;
        bool shrunk;
        bool elided;
    };
    const Case cases[] = {
        { "short", "Island", 1, false, false },
        { "two words too wide for one line", "Notices & Sound", 2, false, false },
        { "Chinese", "通知与声音", 1, false, false },
        { "three lines at full size fit two when shrunk", "Notifications and Sounds", 2, true, false },
        { "far too long", "Notifications and sounds and everything else besides", 2, true, true },
    };
    for (const Case& c : cases) {
        auto layout = SettingsTabButton::layoutTitle(QString::fromUtf8(c.title), false);
        EXPECT_EQ(layout.lines.size(), c.lines) << c.name;
        EXPECT_EQ(layout.pointSize < SettingsTabButton::titleSize, c.shrunk) << c.name;
        EXPECT_GE(layout.pointSize, SettingsTabButton::titleSize * SettingsTabButton::smallestTitleScale - 1e-9) << c.name;
        EXPECT_EQ(layout.elided, c.elided) << c.name;
        if (c.elided)
            EXPECT_TRUE(layout.lines.last().endsWith(QChar(0x2026))) << c.name;
    }
}

} // namespace
