/*
 * Runs the Grok quota reader against a local HTTP server and calls its parsing and expiry
 * functions directly. A typical test sets a route, makes a QuotaClient and refreshes it; the
 * reader takes a key from .grok/auth.json under HOME, sends one request, and the change callback
 * tells the test that state and snapshot can be checked. Time-outs and the installed flag are
 * fixture fields, to be set before the step that uses them. The last test gathers the messages of
 * many outcomes and searches them for the key.
 */
#include "quota/GrokReader.h"

#include "foundation/L10nScope.h"
#include "quota/QuotaClient.h"
#include "records/JsonCodec.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "widgets/WidgetHost.h"

#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// Written to the login file by SetUp, expected in the request header, and searched for in all
// collected text by KeyAppearsNowhere.
const char* const secret = "xai-SECRET-0123456789abcdef";
// Routes are looked up with the query included, so this must match the request exactly.
const QString path = QStringLiteral("/v1/billing?format=credits");

QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
}

// The shape the billing endpoint answers with: microsecond fractions, "+00:00" offsets, a weekly period,
// a chat product without a percentage ahead of the one the reader wants.
const QByteArray realAnswer = R"({"config":{"productUsage":[{"product":"GrokChat"},
    {"product":"GrokBuild","usagePercent":12.5}],
    "creditUsagePercent":40.2,
    "currentPeriod":{"start":"2026-07-24T01:47:42.522375+00:00","end":"2026-07-31T01:47:42.522375+00:00"},
    "subscriptionEnd":"2026-07-31T01:47:42.522375+00:00","renewalDate":"2026-08-10T00:00:00Z"}})";

class GrokTest : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    TempDir dir;
    // Has to be declared after dir, since members are initialised in that order. The reader is
    // given no home folder by the fixture and finds the login through this variable.
    EnvGuard home { "HOME", dir.path() };
    LocalHttpServer server;
    bool grokInstalled = true;
    int changes = 0;
    // Copied when client() is called, so a test that wants shorter times must set them first.
    int requestTimeoutMs = QuotaClient::requestTimeoutMs;
    int resourceTimeoutMs = QuotaClient::resourceTimeoutMs;

    // Each test starts with a valid login; tests of other logins remove or replace the file.
    void SetUp() override { dir.write(".grok/auth.json", std::string(R"({"default":{"key":")") + secret + "\"}}"); }

    std::unique_ptr<QuotaClient> client(QUrl base = {})
    {
        QuotaClient::Environment env;
        env.uptime = [] { return 100.0; };
        // Fixed, so that the asOf of a snapshot can be compared exactly.
        env.wallClock = [] { return 1'780'000'000.0; };
        env.detection = [this] {
            std::map<ProviderID, ProviderInstall> found;
            if (grokInstalled)
                found[ProviderID::grok] = ProviderInstall { true, QStringLiteral("/usr/bin/grok") };
            return found;
        };
        env.requestTimeoutMs = requestTimeoutMs;
        env.resourceTimeoutMs = resourceTimeoutMs;
        auto readers = std::make_shared<QuotaReaders>();
        // Without an address the client talks to the fixture's own server, whose port is only
        // known at run time.
        readers->grok = std::make_shared<GrokReader>(
            base.isEmpty() ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())) : base);
        env.readers = readers;
        auto c = std::make_unique<QuotaClient>(ProviderID::grok, env);
        c->setOnChange([this] { ++changes; });
        return c;
    }

    // Refreshes and waits for the answer to be applied.
    void read(QuotaClient& c)
    {
        // Taken before the refresh, because an answer that needs no request may arrive within
        // refresh() itself and would otherwise be missed.
        int before = changes;
        c.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes > before; }, 10000));
    }
};

// The headline comes from creditUsagePercent, 40.2 rounded to 40, and not from the 12.5 of the
// product, which only gives the plan name. The period from 24 to 31 July makes 7 * 24 * 60 = 10080
// minutes.
TEST_F(GrokTest, RealShapedAnswer)
{
    server.routes[path] = { 200, realAnswer };
    auto c = client();
    read(*c);
    ASSERT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
    const QuotaSnapshot& s = *c->snapshot();
    EXPECT_EQ(s.provider, ProviderID::grok);
    EXPECT_EQ(s.percent, 40);
    EXPECT_DOUBLE_EQ(s.percentExact, 40.2);
    EXPECT_EQ(s.planName, QStringLiteral("GrokBuild"));
    EXPECT_EQ(s.windowMinutes, 10080);
    // 2026-07-31T01:47:42 with the fraction .522375 cut to milliseconds.
    EXPECT_EQ(s.resetDate, at(1785462462.522));
    EXPECT_EQ(s.asOf, at(1780000000));
    EXPECT_EQ(s.source, QStringLiteral("xAI 官方接口（用 Grok CLI 自己的登录）"));
    EXPECT_TRUE(s.others.empty());
    // The subscription end equals the period end; the renewal ten days later is the independent one.
    EXPECT_EQ(s.subscriptionEnds, at(1786320000));

    // Exactly the two headers of the request, each once.
    ASSERT_EQ(server.headers.size(), 1);
    const QByteArray head = server.headers[0];
    EXPECT_TRUE(head.startsWith("GET /v1/billing?format=credits HTTP/1.1\r\n"));
    EXPECT_EQ(head.count("Authorization: Bearer " + QByteArray(secret) + "\r\n"), 1);
    EXPECT_EQ(head.count("\r\nX-XAI-Token-Auth: xai-grok-cli"), 1);
    // Compared in lower case, so a second header in another spelling would be noticed too.
    EXPECT_EQ(head.toLower().count("authorization"), 1);
    EXPECT_EQ(head.toLower().count("cookie"), 0);
}

struct ParseCase {
    const char* name;
    const char* answer;
    std::optional<int> percent; // nothing: no snapshot
    // Nothing when the period has no start to measure from.
    std::optional<int> minutes;
};

class GrokParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(GrokParse, Snapshot)
{
    auto s = GrokReader::parseGrok(GetParam().answer, 1.0);
    ASSERT_EQ(s.has_value(), GetParam().percent.has_value());
    if (!s)
        return;
    EXPECT_EQ(s->percent, *GetParam().percent);
    EXPECT_EQ(s->windowMinutes, GetParam().minutes);
}

// The end is bare text, but the start must bring its own key, quotes and trailing comma, so that
// it can be left empty. PERIOD("", "2026-02-01") gives "currentPeriod":{"end":"2026-02-01"}. Both
// must be literals, as the pieces are joined at compile time.
#define PERIOD(start, end) R"("currentPeriod":{)" start R"("end":")" end R"("})"

// Without a numeric creditUsagePercent the GrokBuild percentage is used: 12.5 rounds to 13 and
// 12.4 to 12. January has 31 * 24 * 60 = 44640 minutes. A period end that is only a date gives no
// snapshot, while a missing start merely leaves the length open.
INSTANTIATE_TEST_SUITE_P(Answers, GrokParse,
    ::testing::Values(ParseCase { "JanuaryMonth",
                          R"({"config":{"productUsage":[{"product":"GrokBuild","usagePercent":12.5}],)" PERIOD(
                              R"("start":"2026-01-01T00:00:00Z",)", "2026-02-01T00:00:00.000Z") "}}",
                          13, 44640 },
        ParseCase { "EndWithoutStart",
            R"({"config":{"productUsage":[{"product":"GrokBuild","usagePercent":12.5}],)" PERIOD(
                "", "2026-02-01T00:00:00Z") "}}",
            13, std::nullopt },
        ParseCase { "NoGrokBuild",
            R"({"config":{"productUsage":[{"product":"GrokChat","usagePercent":12.5}],)" PERIOD(
                "", "2026-02-01T00:00:00Z") "}}",
            std::nullopt },
        ParseCase { "BareDateEnd",
            R"({"config":{"productUsage":[{"product":"GrokBuild","usagePercent":12.5}],)" PERIOD("", "2026-02-01") "}}",
            std::nullopt },
        ParseCase { "PercentAsText",
            R"({"config":{"productUsage":[{"product":"GrokBuild","usagePercent":"12"}],)" PERIOD(
                "", "2026-02-01T00:00:00Z") "}}",
            std::nullopt },
        ParseCase { "CreditNotNumber",
            R"({"config":{"creditUsagePercent":"9","productUsage":[{"product":"GrokBuild","usagePercent":12.4}],)" PERIOD(
                "", "2026-02-01T00:00:00Z") "}}",
            12, std::nullopt },
        ParseCase { "NoConfig", R"({"productUsage":[]})", std::nullopt },
        ParseCase { "NotJson", "<html>hi</html>", std::nullopt }, ParseCase { "Empty", "", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GrokExpiry, CandidatesInOrder)
{
    // 2026-07-31T01:47:42Z, the same moment as the first expiresAt below, which therefore says
    // nothing new and gives no expiry.
    QDateTime end = at(1785462462);
    auto config = [](const char* text) { return *records::parseJson(text); };
    EXPECT_EQ(GrokReader::independentExpiry(config(R"({"expiresAt":"2026-07-31T01:47:42Z"})"), end), std::nullopt);
    // Within an hour of the period end counts as the period end; the next key is tried.
    EXPECT_EQ(GrokReader::independentExpiry(
                  config(R"({"subscriptionEnd":"2026-07-31T02:47:00Z","renewsAt":"2027-01-01T00:00:00Z"})"), end),
        at(1798761600));
    // renewalDate is taken although it stands second in the JSON; 1785542400 is 2026-08-01, more
    // than 22 hours after the period end.
    EXPECT_EQ(
        GrokReader::independentExpiry(
            config(R"({"subscriptionRenewalDate":"2026-09-01T00:00:00Z","renewalDate":"2026-08-01T00:00:00Z"})"), end),
        at(1785542400));
    // A number is not read as a date.
    EXPECT_EQ(GrokReader::independentExpiry(config(R"({"subscriptionEnd":17})"), end), std::nullopt);
}

struct FailureCase {
    const char* name;
    LocalHttpServer::Response response;
    QString text;
};

// Derives from GrokTest to get the server and login; WithParamInterface adds only the parameter.
class GrokFailures : public GrokTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(GrokFailures, Message)
{
    server.routes[path] = GetParam().response;
    auto c = client();
    read(*c);
    EXPECT_EQ(c->state(), QuotaState::failed(GetParam().text));
    EXPECT_FALSE(c->snapshot());
}

// The 401 and 500 cases carry a perfectly good body, so the status alone must decide. An empty 200
// gets the general text, while one that cannot be understood has a message of its own.
INSTANTIATE_TEST_SUITE_P(Answers, GrokFailures,
    ::testing::Values(FailureCase { "Unauthorized", { 401, realAnswer }, QStringLiteral("HTTP 401") },
        FailureCase { "ServerError", { 500, realAnswer }, QStringLiteral("HTTP 500") },
        FailureCase { "EmptyOk", { 200, "" }, QStringLiteral("读取失败") },
        FailureCase { "NotJson", { 200, "<html></html>" }, QStringLiteral("返回的数据看不懂") },
        FailureCase { "OverOneMebibyte", { 200, R"({"config":{},"pad":")" + QByteArray(1100 * 1024, 'x') + "\"}" },
            QStringLiteral("返回的数据看不懂") }),
    [](const auto& info) { return std::string(info.param.name); });

// Both reads must go through the same client, since it is the one that holds the old numbers.
TEST_F(GrokTest, FailureKeepsTheOldNumbersStale)
{
    server.routes[path] = { 200, realAnswer };
    auto c = client();
    read(*c);
    server.routes[path] = { 503, "{}" };
    read(*c);
    EXPECT_EQ(c->state(), QuotaState::failed(QStringLiteral("HTTP 503")));
    ASSERT_TRUE(c->snapshot());
    EXPECT_TRUE(c->stale());
}

TEST_F(GrokTest, ConnectionRefused)
{
    // Noted before the server closes, because a closed server no longer reports its port.
    quint16 port = server.serverPort();
    server.close();
    auto c = client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    read(*c);
    // The wording comes from the network layer, so only its presence is checked, and that it is
    // not presented as an HTTP status.
    ASSERT_EQ(c->state().kind(), QuotaState::Kind::failed);
    EXPECT_FALSE(c->state().message().isEmpty());
    EXPECT_FALSE(c->state().message().startsWith(QStringLiteral("HTTP")));
}

TEST_F(GrokTest, StallEndsAtTheTimeOut)
{
    // Well below the 10 seconds that read() waits, so the failure has to come from the client's
    // own limits.
    requestTimeoutMs = 300;
    resourceTimeoutMs = 600;
    server.routes[path] = { 200, realAnswer, true };
    auto c = client();
    read(*c);
    ASSERT_EQ(c->state().kind(), QuotaState::Kind::failed);
    EXPECT_FALSE(c->state().message().isEmpty());
}

// Another port is another origin. The redirect is reported as a failure, and the empty list of the
// second server shows that no request reached it, with or without the key.
TEST_F(GrokTest, CrossOriginRedirectKeepsTheKeyHome)
{
    LocalHttpServer other;
    other.routes[path] = { 200, realAnswer };
    server.routes[path] = LocalHttpServer::redirectTo(other.url(path).toUtf8());
    auto c = client();
    read(*c);
    EXPECT_EQ(c->state(), QuotaState::failed(QStringLiteral("HTTP 302")));
    EXPECT_TRUE(other.headers.isEmpty());
}

TEST_F(GrokTest, SameOriginRedirectIsFollowed)
{
    server.routes[path] = LocalHttpServer::redirectTo(server.url(QStringLiteral("/v2")).toUtf8());
    server.routes[QStringLiteral("/v2")] = { 200, realAnswer };
    auto c = client();
    read(*c);
    EXPECT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
}

TEST_F(GrokTest, ClientGoneMidRequest)
{
    server.routes[path] = { 200, realAnswer, false, 20 };
    auto c = client();
    c->refresh();
    // Makes sure the request has reached the server before the client is destroyed; otherwise the
    // test could pass without anything being under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.headers.isEmpty(); }, 30000));
    c.reset();
    // Gives a late answer the time to arrive; it must not reach the callback of the destroyed
    // client.
    QTest::qWait(100);
    EXPECT_EQ(changes, 0);
}

struct LoginCase {
    const char* name;
    std::optional<std::string> auth; // nothing: no file
    // Decides how a missing key is reported: as a failure to find the login, or as not installed.
    bool installed;
    std::optional<QuotaState> state; // nothing: a request goes out
};

class GrokLogin : public GrokTest, public ::testing::WithParamInterface<LoginCase> { };

TEST_P(GrokLogin, KeyOrFailure)
{
    const LoginCase& c = GetParam();
    // SetUp has already written a valid login, which would hide the case without a file.
    std::remove(dir.file(".grok/auth.json").c_str());
    if (c.auth)
        dir.write(".grok/auth.json", *c.auth);
    grokInstalled = c.installed;
    server.routes[path] = { 200, realAnswer };
    // The local variable hides the method of the same name, hence this->.
    auto client = this->client();
    read(*client);
    if (c.state) {
        EXPECT_EQ(client->state(), *c.state);
        // Without a key no request may go out at all.
        EXPECT_TRUE(server.headers.isEmpty());
    } else {
        EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::ok));
        ASSERT_EQ(server.headers.size(), 1);
        EXPECT_TRUE(server.headers[0].contains("Authorization: Bearer good-key\r\n"));
    }
}

const QuotaState noLogin = QuotaState::failed(QStringLiteral("没找到 Grok CLI 的登录信息（~/.grok/auth.json）"));

// An empty key is skipped and the next entry tried. A key that is not text, a top level that is
// not an object, binary data and a 5 MiB file with a good key all count as no login. The binary
// text gives its length, 3, because its first byte is zero and would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(Files, GrokLogin,
    ::testing::Values(
        LoginCase { "EmptyThenGoodKey", R"({"a":{"key":""},"b":{"key":"good-key"}})", true, std::nullopt },
        LoginCase { "OnlyEmptyKey", R"({"a":{"key":""}})", true, noLogin },
        LoginCase { "KeyNotText", R"({"a":{"key":5}})", true, noLogin },
        LoginCase { "NotObject", R"(["good-key"])", true, noLogin },
        LoginCase { "Missing", std::nullopt, true, noLogin },
        LoginCase { "MissingNotInstalled", std::nullopt, false, QuotaState(QuotaState::Kind::notInstalled) },
        LoginCase { "Binary", std::string("\x00\x01\xff", 3), false, QuotaState(QuotaState::Kind::notInstalled) },
        LoginCase {
            "Huge", R"({"a":{"key":"good-key"},"p":")" + std::string(5 * 1024 * 1024, 'x') + "\"}", true, noLogin }),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that simply opened the path would wait here for a writer. The regular file has to go
// first, since mkfifo fails on an existing name.
TEST_F(GrokTest, LoginFifoIsAbsent)
{
    std::remove(dir.file(".grok/auth.json").c_str());
    ASSERT_EQ(::mkfifo(dir.file(".grok/auth.json").c_str(), 0600), 0);
    EXPECT_EQ(GrokReader::loadGrokKey(dir.path()), std::nullopt);
}

// Qt takes a plain function as message handler, which cannot capture, so the list is reached
// through this pointer; null means that nothing is collected.
QStringList* capturedMessages = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedMessages)
        *capturedMessages << text;
}

// Every way a read can end, with every log sink and Qt's own messages captured: the key is nowhere.
TEST_F(GrokTest, KeyAppearsNowhere)
{
    QStringList everything;
    capturedMessages = &everything;
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // Holds a reference to the local list and therefore has to be reset before the test returns.
    WidgetHost::setLog([&](const QString& line) { everything << line; });
    requestTimeoutMs = 300;
    resourceTimeoutMs = 600;

    LocalHttpServer other;
    other.routes[path] = { 200, realAnswer };
    // One answer for each ending: success, two error statuses, an empty and an unreadable body, a
    // stall, a redirect to another origin and an oversized body.
    std::vector<LocalHttpServer::Response> answers { { 200, realAnswer }, { 401, realAnswer }, { 500, "{}" },
        { 200, "" }, { 200, "nope" }, { 200, realAnswer, true }, LocalHttpServer::redirectTo(other.url(path).toUtf8()),
        { 200, QByteArray(2 * 1024 * 1024, '{') } };
    for (const auto& answer : answers) {
        server.routes[path] = answer;
        // A new client for each answer, so that no snapshot from an earlier one is carried over.
        auto c = client();
        read(*c);
        everything << c->state().message() << c->noteForMissing();
        if (c->snapshot())
            everything << c->snapshot()->source << c->snapshot()->planName;
    }
    {
        auto c = client(QUrl(QStringLiteral("http://127.0.0.1:1")));
        read(*c);
        everything << c->state().message();
    }

    // Undone before the checks: a message arriving during the loop below would append to the list
    // being walked. The test body has no fatal assertion of its own, and one failing in read()
    // leaves only that helper, so this point is still reached.
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    WidgetHost::reset();
    for (const QString& text : everything)
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << text.toStdString();
    EXPECT_EQ(other.headers.size(), 0);
}

}
