#include "settings/SettingsFrame.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// Qt's global coordinates; a panel of `panel` points along the top of the visible frame.
ScreenInfo screen(const char* name, double x, double y, double width, double height, double panel = 0)
{
    ScreenInfo s;
    s.name = QString::fromLatin1(name);
    s.frame = { x, y, width, height };
    s.visibleFrame = { x, y + panel, width, height - panel };
    return s;
}

const QSize minimum(880, 600);

struct FitCase {
    const char* name;
    std::vector<ScreenInfo> screens;
    SettingsFrame::Saved saved;
    QRect expected;
};

void PrintTo(const FitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsFrameFit : public ::testing::TestWithParam<FitCase> { };

TEST_P(SettingsFrameFit, OpensWhollyOnAScreen)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(SettingsFrame::fit(c.saved, c.screens, minimum), c.expected);
}

const ScreenInfo laptop = screen("eDP-1", 0, 0, 1512, 982, 32);
const ScreenInfo external = screen("HDMI-A-1", 1512, 0, 1920, 1080);
// One 3840 × 2160 panel at scale 2 and at scale 1, as Qt's coordinates give it.
const ScreenInfo scaledTwo = screen("DP-1", 0, 0, 1920, 1080, 30);
const ScreenInfo scaledOne = screen("DP-1", 0, 0, 3840, 2160, 30);

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFrameFit,
    ::testing::Values(
        FitCase { "inside a screen: as saved", { laptop, external }, { QRect(200, 150, 900, 700), {} },
            QRect(200, 150, 900, 700) },
        FitCase { "saved with its screen's area, which is there: as saved", { laptop, external },
            { QRect(1700, 100, 1000, 700), QRect(1512, 0, 1920, 1080) }, QRect(1700, 100, 1000, 700) },
        // It straddled the seam, most of it on the external screen.
        FitCase { "straddling two screens: onto the one it overlaps most", { laptop, external },
            { QRect(1200, 200, 1000, 700), {} }, QRect(1512, 200, 1000, 700) },
        FitCase { "straddling, most on the laptop: onto the laptop", { laptop, external },
            { QRect(900, 300, 1000, 700), {} }, QRect(512, 282, 1000, 700) },
        FitCase { "under the laptop's panel: below it", { laptop, external }, { QRect(100, 0, 900, 700), {} },
            QRect(100, 32, 900, 700) },
        FitCase { "off every screen: centred on the primary", { laptop, external },
            { QRect(9000, 9000, 900, 700), {} }, QRect(306, 157, 900, 700) },
        FitCase { "larger than the screen: its available area", { laptop, external },
            { QRect(-100, -50, 2000, 1400), {} }, QRect(0, 32, 1512, 950) },
        FitCase { "smaller than the window's smallest: grown about its centre", { external },
            { QRect(2000, 300, 720, 560), {} }, QRect(1920, 280, 880, 600) },
        FitCase { "a screen smaller than the window's smallest: the screen", { screen("VGA-1", 0, 0, 800, 600) },
            { QRect(10, 10, 1000, 700), {} }, QRect(0, 0, 800, 600) },
        // Saved centred at scale 2, it opened in the top-left quarter at scale 1.
        FitCase { "saved at scale 2, opened at scale 1: still centred", { scaledOne },
            { QRect(520, 255, 880, 600), QRect(0, 30, 1920, 1050) }, QRect(1480, 795, 880, 600) },
        FitCase { "saved at scale 1, opened at scale 2: still centred", { scaledTwo },
            { QRect(1480, 795, 880, 600), QRect(0, 30, 3840, 2130) }, QRect(520, 255, 880, 600) },
        FitCase { "saved at scale 1 without its area, opened at scale 2: inside", { scaledTwo },
            { QRect(1480, 795, 880, 600), {} }, QRect(1040, 480, 880, 600) },
        FitCase { "saved on a screen that has gone, off today's: centred on the primary", { laptop },
            { QRect(2000, 200, 1000, 700), QRect(1512, 0, 1920, 1080) }, QRect(256, 157, 1000, 700) },
        FitCase { "no screen: as saved", {}, { QRect(10, 20, 900, 700), {} }, QRect(10, 20, 900, 700) }));

TEST(SettingsFrameText, ReadsWhatItWritesAndNothingElse)
{
    EXPECT_EQ(SettingsFrame::text(QRect(-12, 34, 900, 700), std::nullopt), "-12 34 900 700");
    EXPECT_EQ(SettingsFrame::text(QRect(12, 34, 900, 700), QRect(1512, 0, 1920, 1050)), "12 34 900 700 1512 0 1920 1050");

    struct Case {
        const char* text;
        std::optional<QRect> frame;
        std::optional<QRect> screen;
    };
    for (const Case& c : {
             Case { "12 34 900 700", QRect(12, 34, 900, 700), std::nullopt },
             Case { "12 34 900 700 1512 0 1920 1050", QRect(12, 34, 900, 700), QRect(1512, 0, 1920, 1050) },
             Case { " 12.4  34 900 700 ", QRect(12, 34, 900, 700), std::nullopt },
             Case { "12 34 900 700 1512 0 0 1050", std::nullopt, std::nullopt },
             Case { "12 34 900 700 1512 0 1920", std::nullopt, std::nullopt },
             Case { "12 34 wide 700", std::nullopt, std::nullopt },
             Case { "10 10 0 0", std::nullopt, std::nullopt },
             Case { "1e9 0 900 700", std::nullopt, std::nullopt },
             Case { "", std::nullopt, std::nullopt },
         }) {
        std::optional<SettingsFrame::Saved> saved = SettingsFrame::parse(QString::fromLatin1(c.text));
        ASSERT_EQ(saved.has_value(), c.frame.has_value()) << c.text;
        if (saved) {
            EXPECT_EQ(saved->frame, *c.frame) << c.text;
            EXPECT_EQ(saved->screen, c.screen) << c.text;
        }
    }
}

TEST(SettingsFrameText, TheScreenUnderAFrameIsTheOneItOverlapsMost)
{
    const std::vector<ScreenInfo> screens = { laptop, external };
    EXPECT_EQ(SettingsFrame::screenUnder(QRect(1200, 200, 1000, 700), screens), QRect(1512, 0, 1920, 1080));
    EXPECT_EQ(SettingsFrame::screenUnder(QRect(100, 0, 900, 20), screens), QRect(0, 32, 1512, 950))
        << "over the panel alone";
    EXPECT_EQ(SettingsFrame::screenUnder(QRect(9000, 0, 900, 700), screens), std::nullopt);
}

}
