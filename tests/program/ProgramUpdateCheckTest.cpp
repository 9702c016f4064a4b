// The General page's "Check for Updates" in the running program, against a release feed on 127.0.0.1:
// the check the user asks for shows its result on the page, and a newer version also on the island, as
// the menu's check does.

#include "app/UpdateChecker.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/IslandView.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "settings/GeneralPane.h"
#include "settings/SettingsController.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "support/LocalHttpServer.h"
#include "support/Tools.h"
#include "widgets/SettingsPane.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct UpdateCase {
    const char* name;
    AppLanguage language;
    LocalHttpServer::Response feed;
    LocalHttpServer::Response api;
    const char* notice; // the version the island announces; nothing for a check that finds none
    std::function<QString()> line; // the page's line once the check is over
};

void PrintTo(const UpdateCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramUpdateCheck : public testing::TestWithParam<UpdateCase> {
protected:
    void SetUp() override
    {
        // Checked a moment ago: no launch check of its own joins the row's.
        std::filesystem::create_directories(ProgramFixture::configFolder());
        std::ofstream(ProgramFixture::configFolder() + "/defaults.json")
            << R"({"tarnlight.update.lastCheck":)" << QDateTime::currentSecsSinceEpoch() << "}";
        unsetenv("http_proxy");
        unsetenv("https_proxy");
    }

    static GeneralPane* shownPane()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* pane = dynamic_cast<GeneralPane*>(widget);
            if (pane && pane->isVisible())
                return pane;
        }
        return nullptr;
    }
};

} // namespace

TEST_P(ProgramUpdateCheck, TheUsersCheckAnnouncesANewerVersionOnTheIsland)
{
    const UpdateCase& c = GetParam();
    LocalHttpServer server;
    LocalHttpServer::Response held;
    held.hold = true;
    server.routes[QStringLiteral("/feed")] = held;
    server.routes[QStringLiteral("/api")] = c.api;
    Prefs::shared().setLanguage(c.language);
    ProgramFixture program;
    program.defaults().setString("tarnlight.update.feed", server.url(QStringLiteral("/feed")).toStdString());
    program.defaults().setString("tarnlight.update.api", server.url(QStringLiteral("/api")).toStdString());
    IslandController& island = program.island();

    program.settings().show(SettingsPane::general);
    GeneralPane* pane = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (pane = shownPane()) != nullptr; }))
        << "the General page never showed";
    QTest::mouseClick(pane->checkButton(), Qt::LeftButton);

    // While the feed is on its way the page says so and the button waits.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return server.heldCount() == 1; })) << "nothing asked the feed";
    EXPECT_EQ(pane->updateLabel()->text(), L(QStringLiteral("正在检查…")));
    EXPECT_FALSE(pane->checkButton()->isEnabled());

    server.release(c.feed);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return pane->checkButton()->isEnabled(); })) << "the check never ended";
    EXPECT_EQ(pane->updateLabel()->text(), c.line());
    if (c.notice) {
        const QString version = QString::fromUtf8(c.notice);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] {
            return island.notices().notice() && island.notices().notice()->id == QStringLiteral("update.") + version;
        })) << "the island showed no update notice";
        EXPECT_EQ(island.notices().notice()->title, L10n::format(QStringLiteral("有新版本 %@"), { version }));
        EXPECT_EQ(island.notices().notice()->status, L(QStringLiteral("点一下看看")));
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.notices().widening().value(island.now()) > 0.99; }));
        ProgramFixture::turn(200);
        QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
        program.view().grab().toImage().save(QString::fromStdString(testsupport::artefactDir())
            + QStringLiteral("/update-notice-%1.png").arg(QString::fromUtf8(c.name)));
    } else {
        // Only a newer version is announced; the page's line says the rest.
        ProgramFixture::turn(500);
        EXPECT_FALSE(island.notices().notice() && island.notices().notice()->id.startsWith(QStringLiteral("update.")));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramUpdateCheck,
    testing::Values(
        UpdateCase { "NewerVersionEnglish", AppLanguage::en, { 200, R"({"version":"99.1"})" }, { 404, "" }, "99.1",
            [] { return L10n::format(QStringLiteral("有新版本 %@"), { QStringLiteral("99.1") }); } },
        UpdateCase { "NewerVersionGerman", AppLanguage::de, { 200, R"({"version":"v99.2"})" }, { 404, "" }, "99.2",
            [] { return L10n::format(QStringLiteral("有新版本 %@"), { QStringLiteral("99.2") }); } },
        UpdateCase { "UpToDate", AppLanguage::en, { 200, R"({"version":"0.0.1"})" }, { 404, "" }, nullptr,
            [] { return L10n::format(QStringLiteral("已是最新（%@）"), { UpdateChecker::localVersion() }); } },
        UpdateCase { "FeedAndReleasesFail", AppLanguage::en, { 500, "" }, { 404, "" }, nullptr,
            [] { return L(QStringLiteral("还没有公开的更新源")); } }),
    [](const testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });
