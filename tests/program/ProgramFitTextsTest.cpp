// Texts of the running program that must say what this user has: the widgets' summaries name the
// providers followed, and a pomodoro notice carries the timer symbol.

#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/NoticeDrawing.h"
#include "program/ProgramFixture.h"
#include "settings/SettingsController.h"
#include "settings/WidgetRow.h"
#include "settings/kit/KitLabel.h"
#include "settings/WidgetsTab.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<ProgramFixture> startIn(const std::string& language)
{
    const std::string path = ProgramFixture::configFolder() + "/defaults.json";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << R"({"language":")" + language
            + R"(","quotaProvider":"claude","quotaProviders":["claude","codex"]})";
    return std::make_unique<ProgramFixture>();
}

struct SummaryCase {
    const char* language;
    const char* usage;
    const char* reset;
};

class ProgramWidgetSummaries : public ::testing::TestWithParam<SummaryCase> { };

// Regression: the Widgets tab said "Grok usage this week" while the user follows Claude and Codex.
TEST_P(ProgramWidgetSummaries, NameBothFollowedProviders)
{
    const SummaryCase& c = GetParam();
    std::unique_ptr<ProgramFixture> program = startIn(c.language);
    program->settings().show(SettingsPane::widgets);
    WidgetsTab* tab = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* found = dynamic_cast<WidgetsTab*>(widget); found && found->isVisible())
                tab = found;
        }
        return tab && tab->row(WidgetKind::usage) && tab->row(WidgetKind::reset);
    }));
    EXPECT_EQ(tab->row(WidgetKind::usage)->summaryLabel()->text().toStdString(), c.usage);
    EXPECT_EQ(tab->row(WidgetKind::reset)->summaryLabel()->text().toStdString(), c.reset);
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramWidgetSummaries,
    ::testing::Values(SummaryCase { "en", "Claude and Codex usage this week", "When Claude and Codex's quota resets" },
        SummaryCase { "de", "Claude und Codex-Nutzung diese Woche",
            "Wann das Kontingent von Claude und Codex zurückgesetzt wird" }),
    [](const auto& info) { return std::string(info.param.language); });

// Regression: a finished pomodoro block dropped a notice with the agents' check mark.
TEST(ProgramPomodoroNotice, CarriesTheTimerSymbol)
{
    ProgramFixture program;
    IslandController& c = program.island();
    WidgetHost::notify(QStringLiteral("番茄钟"), QStringLiteral("专注完成"), QStringLiteral("timer"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.notices().notice().has_value(); }));
    NoticeDrawing::Badge badge = NoticeDrawing::badge(*c.notices().notice());
    EXPECT_EQ(badge.glyph, NoticeDrawing::Badge::Glyph::symbol);
    EXPECT_EQ(badge.symbol, QStringLiteral("timer"));
}

}
