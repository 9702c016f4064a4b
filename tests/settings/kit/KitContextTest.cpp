#include "settings/kit/KitContext.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The nearest context up the tree wins, a widget moved to another tree reads that tree's, and a
// context goes with the widget it was given to: widgets made later (often at the same address) read
// the default.
TEST(KitContextTest, NearestContextUpTheTreeAndGoneWithItsWidget)
{
    QWidget window;
    setSettingsContext(&window, { ColorScheme::dark, true });
    auto* page = new QWidget(&window);
    auto* row = new QWidget(page);
    EXPECT_EQ(settingsContext(row).scheme, ColorScheme::dark);
    EXPECT_TRUE(settingsContext(row).embedded);

    setSettingsContext(page, { ColorScheme::light, false });
    EXPECT_EQ(settingsContext(row).scheme, ColorScheme::light);
    EXPECT_EQ(settingsContext(&window).scheme, ColorScheme::dark);

    QWidget other;
    setSettingsContext(&other, { ColorScheme::dark, false });
    row->setParent(&other);
    EXPECT_EQ(settingsContext(row).scheme, ColorScheme::dark);
    EXPECT_FALSE(settingsContext(row).embedded);

    for (int round = 0; round < 50; ++round) {
        auto given = std::make_unique<QWidget>();
        setSettingsContext(given.get(), { ColorScheme::dark, true });
        given.reset();
        std::vector<std::unique_ptr<QWidget>> later;
        for (int i = 0; i < 4; ++i) {
            later.push_back(std::make_unique<QWidget>());
            EXPECT_EQ(settingsContext(later.back().get()), SettingsContext {});
        }
    }
}
