#include "app/UpdateChecker.h"
#include "app/UpdateCheckerSource.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/GeneralPane.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

#include <QTest>
#include <gtest/gtest.h>

// The General page's check button against the real checker and a feed on 127.0.0.1.
class GeneralUpdateCheckTest : public testing::Test {
protected:
    GeneralUpdateCheckTest()
    {
        L10n::set(AppLanguage::zhHans);
        m_defaults.setString("tarnlight.update.feed", m_server.url("/feed").toStdString());
        m_defaults.setString("tarnlight.update.api", m_server.url("/api").toStdString());
        UpdateChecker::Environment env;
        env.defaults = &m_defaults;
        env.wallNow = [] { return 1'800'000'000.0; };
        env.schedule = [](double, std::function<void()>) {};
        env.repeat = [](double, std::function<void()>) {};
        env.chineseInterface = [] { return false; };
        env.openUrl = [](const QUrl&) {};
        m_checker = std::make_unique<UpdateChecker>(env);
        m_checker->announce = [this](const QString& version) { m_announced << version; };
        m_checker->log = [](const QString&) {};
        m_source = std::make_unique<UpdateCheckerSource>(*m_checker);
        SettingsModel::Services services;
        services.prefs = &m_prefs;
        m_model = std::make_unique<SettingsModel>(services);
        m_host = std::make_unique<QWidget>();
        setSettingsContext(m_host.get(), { ColorScheme::light, true, m_model.get() });
        GeneralTab* tab = GeneralTab::make(*m_model, *m_source);
        tab->setParent(m_host.get());
        m_pane = tab->pane();
    }
    ~GeneralUpdateCheckTest() override { L10n::set(AppLanguage::system); }

    // Presses the check button and records every line the card shows until the check ends.
    QStringList pressAndFollow()
    {
        QStringList lines;
        QObject::connect(m_source.get(), &UpdateSource::changed, m_host.get(),
            [this, &lines] { lines << m_pane->updateLabel()->text(); });
        m_pane->checkButton()->click();
        EXPECT_FALSE(m_pane->checkButton()->isEnabled());
        (void)QTest::qWaitFor([&] { return m_checker->status().kind != UpdateStatus::Kind::checking; }, 30000);
        EXPECT_TRUE(m_pane->checkButton()->isEnabled());
        return lines;
    }

    testsupport::TempDir m_dir;
    UserDefaults m_defaults { m_dir.file("defaults.json") };
    NotificationCenter m_center;
    Prefs m_prefs { m_defaults, m_center,
        Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } } };
    LocalHttpServer m_server;
    std::unique_ptr<UpdateChecker> m_checker;
    std::unique_ptr<UpdateCheckerSource> m_source;
    std::unique_ptr<SettingsModel> m_model;
    std::unique_ptr<QWidget> m_host;
    GeneralPane* m_pane = nullptr;
    QStringList m_announced;
};

// Regression: the page's check announced nothing on the island, unlike the menu's.
TEST_F(GeneralUpdateCheckTest, NewerFeedVersionShowsAvailableAndAnnouncesIt)
{
    m_server.routes["/feed"] = { 200, R"({"version":"99.1","notes_en":"Faster.","url":"https://example.org/v99"})" };
    EXPECT_EQ(pressAndFollow(), (QStringList { "正在检查…", "有新版本 99.1" }));
    EXPECT_EQ(m_announced, QStringList { "99.1" });
    EXPECT_TRUE(m_pane->downloadButton()->isVisibleTo(m_host.get()));
    EXPECT_EQ(m_pane->notesLabel()->text(), "Faster.");
}

TEST_F(GeneralUpdateCheckTest, SameVersionIsUpToDate)
{
    m_server.routes["/feed"] = { 200, R"({"version":"0.0.1"})" };
    EXPECT_EQ(pressAndFollow(),
        (QStringList { "正在检查…", L10n::format(QStringLiteral("已是最新（%@）"), { UpdateChecker::localVersion() }) }));
    EXPECT_TRUE(m_announced.isEmpty());
    EXPECT_FALSE(m_pane->downloadButton()->isVisibleTo(m_host.get()));
}
