#include "app/UpdateChecker.h"

#include "support/LocalHttpServer.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/WidgetHost.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::TempDir;

TEST(UpdateVersions, IsNewerComparesNumberByNumber)
{
    struct {
        QString a, b;
        bool newer;
    } cases[] = {
        { "1.4.0", "1.4", false },
        { "1.10", "1.9", true },
        { "1.9", "1.10", false },
        { "2.0-beta", "2.0", false },
        { "2.0", "2.0-beta", false },
        { "1.2.3-rc1", "1.2.30", true }, // the third piece reads as 31
        { "1..2", "1.1", true },
        { "1.x", "1.0", false },
        { "99999999999999999999", "1", false }, // too large counts as 0
        { "1.٣", "1.2", false }, // other digits count as 0
        { "", "0", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::isNewer(c.a, c.b), c.newer) << c.a.toStdString() << " vs " << c.b.toStdString();
    EXPECT_EQ(UpdateChecker::normalise(" V2.1\n"), "2.1");
    EXPECT_EQ(UpdateChecker::normalise("version"), "ersion");
}

class UpdateCheckerTest : public testing::Test {
protected:
    UpdateCheckerTest()
    {
        // The failure texts are checked as their keys.
        L10n::set(AppLanguage::zhHans);
        m_defaults.setString("tarnlight.update.feed", m_server.url("/feed").toStdString());
        m_defaults.setString("tarnlight.update.api", m_server.url("/api").toStdString());
        m_defaults.setString("tarnlight.update.page", "https://example.org/page");
    }

    std::unique_ptr<UpdateChecker> makeChecker(int timeoutMs = 12000, bool ownLog = true)
    {
        UpdateChecker::Environment env;
        env.defaults = &m_defaults;
        env.wallNow = [this] { return m_now; };
        env.schedule = [this](double s, std::function<void()> f) { m_scheduled.push_back({ s, std::move(f) }); };
        env.repeat = [this](double s, std::function<void()>) { m_repeats.push_back(s); };
        env.chineseInterface = [this] { return m_chinese; };
        env.openUrl = [this](const QUrl& u) { m_opened << u; };
        env.timeoutMs = timeoutMs;
        env.bodyLimitBytes = 4096;
        auto checker = std::make_unique<UpdateChecker>(env);
        checker->announce = [this](const QString& v) { m_announced << v; };
        if (ownLog)
            checker->log = [this](const QString& l) { m_log << l; };
        return checker;
    }

    // Longer than any check's own time-out, so a check always ends within it, even on a busy machine.
    static void waitDone(UpdateChecker& c)
    {
        (void)QTest::qWaitFor([&] { return c.status().kind != UpdateStatus::Kind::checking; }, 30000);
    }

    TempDir m_dir;
    UserDefaults m_defaults { m_dir.file("defaults.json") };
    LocalHttpServer m_server;
    double m_now = 1'800'000'000;
    bool m_chinese = false;
    std::vector<std::pair<double, std::function<void()>>> m_scheduled;
    std::vector<double> m_repeats;
    QList<QUrl> m_opened;
    QStringList m_announced, m_log;
};

TEST_F(UpdateCheckerTest, LinesGoToTheWidgetHostUnlessReplaced)
{
    m_server.routes["/feed"] = { 200, R"({"version":"99.2","notes":"n","url":"https://example.org/v99"})" };
    QStringList hostLines;
    WidgetHost::setLog([&hostLines](const QString& line) { hostLines << line; });
    auto c = makeChecker(12000, false);
    c->check(false, false);
    waitDone(*c);
    WidgetHost::reset();
    EXPECT_EQ(hostLines, QStringList { "update 99.2 available announce=0 skipped=-" });
}

TEST_F(UpdateCheckerTest, GoodFeedAnnouncesNewerVersion)
{
    m_server.routes["/feed"] = { 200,
        R"({"version":" v99.1 ","notes":"中文说明","notes_en":"  English notes ","url":"https://example.org/v99"})" };
    auto c = makeChecker();
    c->check(false, true);
    EXPECT_EQ(c->status().kind, UpdateStatus::Kind::checking);
    waitDone(*c);
    EXPECT_EQ(c->status(), UpdateStatus::available("99.1", "English notes", QUrl("https://example.org/v99")));
    EXPECT_EQ(m_announced, QStringList { "99.1" });
    EXPECT_EQ(m_log, QStringList { "update 99.1 available announce=1 skipped=-" });
    EXPECT_EQ(m_defaults.number("tarnlight.update.lastCheck"), m_now);
    ASSERT_FALSE(m_server.headers.isEmpty());
    EXPECT_TRUE(m_server.headers[0].contains("User-Agent: tarnlight/"));
    c->openDownload();
    EXPECT_EQ(m_opened, QList<QUrl> { QUrl("https://example.org/v99") });
}

TEST_F(UpdateCheckerTest, NotesFollowTheInterfaceLanguageAndAreCut)
{
    m_chinese = true;
    QByteArray longNotes(300, 'n');
    m_server.routes["/feed"] = { 200, R"({"version":"99","notes":")" + longNotes + R"(","notes_en":"en"})" };
    auto c = makeChecker();
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status().notes, QString(280, 'n'));
}

TEST_F(UpdateCheckerTest, OnlyHttpsLinksAreTaken)
{
    m_server.routes["/feed"]
        = { 200, R"x({"version":"99","url":"javascript:alert(1)","page":"http://plain.example"})x" };
    auto c = makeChecker();
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status().url, QUrl("https://example.org/page"));
}

TEST_F(UpdateCheckerTest, SameOrOlderVersionIsUpToDate)
{
    m_server.routes["/feed"] = { 200, R"({"version":"0.0.1"})" };
    auto c = makeChecker();
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status(), UpdateStatus::upToDate(UpdateChecker::localVersion()));
    EXPECT_TRUE(m_announced.isEmpty());
}

struct FallbackCase {
    const char* name;
    LocalHttpServer::Response feed;
    LocalHttpServer::Response api;
    UpdateStatus expected;
};

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateFallbackTest : public UpdateCheckerTest, public testing::WithParamInterface<FallbackCase> { };

TEST_P(UpdateFallbackTest, FallsBackToTheReleaseResource)
{
    m_server.routes["/feed"] = GetParam().feed;
    m_server.routes["/api"] = GetParam().api;
    auto c = makeChecker();
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, UpdateFallbackTest,
    testing::Values(FallbackCase { "badJsonThenRelease", { 200, "{nope" },
                        { 200, R"({"tag_name":"v98.0","html_url":"https://example.org/r","body":" b "})" },
                        UpdateStatus::available("98.0", "b", QUrl("https://example.org/r")) },
        FallbackCase { "emptyVersion", { 200, R"({"version":"  "})" }, { 200, R"({"tag_name":"98"})" },
            UpdateStatus::available("98", "", QUrl("https://example.org/page")) },
        FallbackCase {
            "serverError", { 500, R"({"version":"99"})" }, { 404, "" }, UpdateStatus::failed("还没有公开的更新源") },
        FallbackCase { "missingTagName", { 404, "" }, { 200, R"({"name":"x"})" }, UpdateStatus::failed("查不到更新") },
        FallbackCase { "releaseNotJson", { 404, "" }, { 200, "[1]" }, UpdateStatus::failed("查不到更新") },
        FallbackCase { "releaseServerError", { 404, "" }, { 503, "{}" }, UpdateStatus::failed("查不到更新") },
        FallbackCase { "oversizedFeed", { 200, R"({"version":"99","pad":")" + QByteArray(8000, 'x') + "\"}" },
            { 200, R"({"tag_name":"97"})" }, UpdateStatus::available("97", "", QUrl("https://example.org/page")) },
        // Regression: the release resource had no size limit.
        FallbackCase { "oversizedRelease", { 404, "" },
            { 200, R"({"tag_name":"97","body":")" + QByteArray(8000, 'x') + "\"}" },
            UpdateStatus::failed("查不到更新") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckerTest, DisabledReleaseResourceFails)
{
    m_defaults.setString("tarnlight.update.api", "");
    m_server.routes["/feed"] = { 500, "" };
    auto c = makeChecker();
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status(), UpdateStatus::failed("查不到更新"));
}

TEST_F(UpdateCheckerTest, StallPastTheTimeOutFails)
{
    m_server.routes["/feed"] = { 200, "", true };
    m_server.routes["/api"] = { 200, "", true };
    auto c = makeChecker(150);
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status(), UpdateStatus::failed("查不到更新：请求超时了。"));
    // The reason is in the interface language like the rest of the message.
    L10n::set(AppLanguage::en);
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status(), UpdateStatus::failed("Couldn't check for updates: The request timed out."));
    L10n::set(AppLanguage::zhHans);
}

// Regression: the 12 s limit counted the whole answer, so a slow link that kept delivering failed.
TEST_F(UpdateCheckerTest, ASlowAnswerThatNeverFallsSilentIsRead)
{
    LocalHttpServer::Response slow { 200, R"({"version":"99.1"})" };
    slow.trickleMs = 40; // 18 bytes: about 720 ms in all, never more than 40 ms apart
    m_server.routes["/feed"] = slow;
    auto c = makeChecker(400);
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status().kind, UpdateStatus::Kind::available);
    EXPECT_EQ(c->status().version, "99.1");
}

TEST_F(UpdateCheckerTest, FileFeedReadsLikeAnAnswer)
{
    m_dir.write("feed.json", R"({"version":"99.0"})");
    m_defaults.setString("tarnlight.update.feed",
        QUrl::fromLocalFile(QString::fromStdString(m_dir.file("feed.json"))).toString().toStdString());
    auto c = makeChecker();
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status().kind, UpdateStatus::Kind::available);
    EXPECT_EQ(c->status().version, "99.0");
}

TEST_F(UpdateCheckerTest, NewerCheckCancelsTheOlderSilently)
{
    m_server.routes["/feed"] = { 200, "", true };
    auto c = makeChecker();
    c->check(false, true);
    m_server.routes["/feed"] = { 200, R"({"version":"99"})" };
    c->check(true, true);
    waitDone(*c);
    EXPECT_EQ(c->status().version, "99");
    EXPECT_EQ(m_announced, QStringList { "99" });
}

TEST_F(UpdateCheckerTest, SkippedVersionIsAnnouncedOnlyWhenAsked)
{
    m_server.routes["/feed"] = { 200, R"({"version":"99"})" };
    auto c = makeChecker();
    c->skip("99");
    EXPECT_EQ(m_defaults.string("tarnlight.update.skip"), "99");
    struct {
        bool userInitiated, announce;
        bool shown;
    } cases[] = { { false, true, false }, { true, true, true }, { true, false, false }, { false, false, false } };
    for (const auto& k : cases) {
        m_announced.clear();
        m_log.clear();
        c->check(k.userInitiated, k.announce);
        waitDone(*c);
        EXPECT_EQ(c->status().kind, UpdateStatus::Kind::available);
        EXPECT_EQ(m_announced.size(), k.shown ? 1 : 0) << k.userInitiated << k.announce;
        EXPECT_EQ(m_log, QStringList { QString("update 99 available announce=%1 skipped=99").arg(k.shown ? 1 : 0) });
    }
}

TEST_F(UpdateCheckerTest, LaunchScheduling)
{
    struct {
        const char* name;
        std::optional<double> lastCheckAgo;
        bool login;
        std::optional<double> delay;
    } cases[] = {
        { "firstLaunch", std::nullopt, false, 4 },
        { "firstLoginLaunch", std::nullopt, true, 1800 },
        { "exactly85800", 85800, false, std::nullopt },
        { "85801", 85801, false, 4 },
        { "recent", 60, false, std::nullopt },
    };
    for (const auto& k : cases) {
        m_scheduled.clear();
        m_repeats.clear();
        if (k.lastCheckAgo)
            m_defaults.setNumber("tarnlight.update.lastCheck", m_now - *k.lastCheckAgo);
        else
            m_defaults.remove("tarnlight.update.lastCheck");
        auto c = makeChecker();
        c->checkOnLaunchIfNeeded(k.login);
        c->checkOnLaunchIfNeeded(k.login);
        EXPECT_EQ(m_repeats, std::vector<double> { 86400 }) << k.name;
        ASSERT_EQ(m_scheduled.size(), k.delay ? 1u : 0u) << k.name;
        if (k.delay) {
            EXPECT_EQ(m_scheduled[0].first, *k.delay) << k.name;
        }
    }
}

TEST_F(UpdateCheckerTest, WithoutAFeedAddressNothingIsAsked)
{
    // The built-in addresses are empty: only the user's feed is ever asked. A release-API address alone is
    // not a source, and a blank or broken feed address is none.
    m_server.routes["/api"] = { 200, R"({"tag_name":"99.0","html_url":"https://example.org/r"})" };
    for (const char* feed : { static_cast<const char*>(nullptr), "", "   ", "not a url" }) {
        SCOPED_TRACE(feed ? feed : "no key");
        if (feed)
            m_defaults.setString("tarnlight.update.feed", feed);
        else
            m_defaults.remove("tarnlight.update.feed");
        m_defaults.remove("tarnlight.update.lastCheck");
        auto c = makeChecker();
        EXPECT_FALSE(c->hasSource());
        EXPECT_EQ(c->status(), UpdateStatus::noSource()) << "said before any check";

        // The launch check and the user's check alike.
        c->checkOnLaunchIfNeeded(false);
        ASSERT_EQ(m_scheduled.size(), 1u);
        m_scheduled.front().second();
        m_scheduled.clear();
        c->check(true, true);
        EXPECT_EQ(c->status(), UpdateStatus::noSource());
        EXPECT_FALSE(c->findChild<QNetworkReply*>()) << "a request was started";
        QTest::qWait(50);
        EXPECT_TRUE(m_server.requests.isEmpty());
        EXPECT_TRUE(m_announced.isEmpty());
        EXPECT_FALSE(m_defaults.number("tarnlight.update.lastCheck")) << "no check ran";
    }
    EXPECT_FALSE(UpdateFeed::feedURL().isValid());
    EXPECT_FALSE(UpdateFeed::apiURL(UserDefaults(m_dir.file("empty.json"))));

    // No download page either: the download button opens nothing rather than an empty address.
    m_defaults.remove("tarnlight.update.page");
    makeChecker()->openDownload();
    EXPECT_TRUE(m_opened.isEmpty());

    // A feed set later is asked at the next check.
    m_defaults.setString("tarnlight.update.feed", m_server.url("/feed").toStdString());
    m_server.routes["/feed"] = { 200, R"({"version":"99.1"})" };
    auto c = makeChecker();
    EXPECT_TRUE(c->hasSource());
    EXPECT_EQ(c->status().kind, UpdateStatus::Kind::idle);
    c->check(true, false);
    waitDone(*c);
    EXPECT_EQ(c->status().kind, UpdateStatus::Kind::available);
    EXPECT_EQ(m_server.requests.size(), 1);
}
