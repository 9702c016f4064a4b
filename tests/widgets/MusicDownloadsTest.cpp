/*
 * Checks what the music widget makes of downloaded data: parsing lyrics, fetching them and cover
 * pictures over the network, and turning pictures into tints and small images. MusicDownloadsTest
 * builds a second center, machine, whose SystemMusicReaders talk to a local HTTP server, a
 * scripted transport and a fake window server. A test usually sets a route, makes a track current,
 * calls a fetch method and waits for the in-flight key in readerState() to clear or for a picture
 * to appear. Held answers let a test change the track while a request is still under way.
 */
#include "MusicFixture.h"
#include "platform/FakeWindowServer.h"
#include "support/LocalHttpServer.h"
#include "widgets/music/MusicDownloads.h"
#include "widgets/music/MusicTint.h"
#include "widgets/music/ScriptTransport.h"
#include "widgets/music/SystemMusicReaders.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPainter>
#include <QTest>
#include <cmath>

namespace {

using Line = NeteaseReader::Line;
using P = MusicPlayerID;

// ---- LRC

TEST(ParseLRC, LinesTimesOffsetsAndCredits)
{
    struct Row {
        const char* name;
        QString text;
        std::vector<Line> want;
    };
    // An offset is in milliseconds and is added to the tags after it: +500 turns 10 into 10.5,
    // -1500 turns it into 8.5. A line with several tags gives one entry for each, and the result
    // is sorted by time with equal times left in text order. A credit line is dropped at 5 s but
    // kept at 20 s, and "op:" in lower case is not taken for a credit. Tags without text and text
    // without a tag give nothing.
    const Row rows[] = {
        { "two tags on one line", "[00:12.34][01:02]Both", { { 12.34, "Both" }, { 62, "Both" } } },
        { "an offset shifts only what follows", "[00:05]Early\n[offset:+500]\n[00:10]Late",
            { { 5, "Early" }, { 10.5, "Late" } } },
        { "credits early are dropped, later kept, labels case-sensitive",
            QString::fromUtf8("[00:05]作词：Someone\n[00:20]作词：Someone\n[00:06]op: lower"),
            { { 6, "op: lower" }, { 20, QString::fromUtf8("作词：Someone") } } },
        { "one-digit minutes and seconds", "[1:2]Short", { { 62, "Short" } } },
        { "a tag without text, and no tag", "[00:03]\nplain words\n[00:04]  x  ", { { 4, "x" } } },
        { "every line break", QString("[00:01]a\r\n[00:02]b") + QChar(0x2028) + "[00:03]c" + QChar(0x0085) + "[00:04]d",
            { { 1, "a" }, { 2, "b" }, { 3, "c" }, { 4, "d" } } },
        { "equal times keep their order", "[00:07]first\n[00:02]early\n[00:07]second",
            { { 2, "early" }, { 7, "first" }, { 7, "second" } } },
        { "a negative offset", "[offset:-1500]\n[00:10]x", { { 8.5, "x" } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Line> got = NeteaseReader::parseLRC(row.text);
        // Fatal, because the loop below reads both lists with the same index.
        ASSERT_EQ(got.size(), row.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].time, row.want[i].time, 1e-9);
            EXPECT_EQ(got[i].text, row.want[i].text);
        }
    }
}

TEST(ParseLRC, HostileTextParsesInBoundedTime)
{
    QString many;
    for (int i = 0; i < 1000; ++i)
        many += QStringLiteral("[00:%1]").arg(i % 60, 2, 10, QLatin1Char('0'));
    // A thousand tags share the single text "x", so each tag must give its own line. The times
    // repeat after 59 seconds, and equal times are not merged.
    EXPECT_EQ(NeteaseReader::parseLRC(many + "x").size(), 1000u);

    // One line is 37 characters long, so ten million characters hold about 270,000 lines, well
    // above the 200,000 asked for below.
    QString huge;
    huge.reserve(10'000'000);
    while (huge.size() < 10'000'000)
        huge += QStringLiteral("[01:02.03]some words of a long lyric\n");
    EXPECT_GT(NeteaseReader::parseLRC(huge).size(), 200'000u);

    // QString::fromUtf8 turns invalid bytes into replacement characters instead of failing. The
    // second line therefore still has text after its tag and counts as a line.
    const QByteArray invalid("[00:01]\xff\xfe ok\n[00:02]\xc3");
    const std::vector<Line> lines = NeteaseReader::parseLRC(QString::fromUtf8(invalid));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].text.endsWith("ok"));
}

// ---- the network, against a local server

// Sends https addresses of the made-up host "cover.test" to the local server, so covers that must be
// https can be served by it; everything else goes where it names.
class LoopbackNetwork final : public QNetworkAccessManager {
public:
    explicit LoopbackNetwork(LocalHttpServer& server)
        : m_server(server)
    {
    }
    // Counts requests as they leave the client, which lets a test show that nothing was sent at
    // all.
    int sent = 0;

protected:
    // QNetworkAccessManager passes get and post calls through this virtual method, so every
    // request made with this object can be counted and redirected here.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override
    {
        ++sent;
        QNetworkRequest request(original);
        // Only the host is compared, so http addresses of cover.test would be redirected too. A
        // test that expects plain http to be refused therefore depends on the code under test and
        // not on this class. The new address keeps just the path; a query would be lost.
        if (original.url().host() == QLatin1String("cover.test"))
            request.setUrl(QUrl(m_server.url(original.url().path())));
        return QNetworkAccessManager::createRequest(op, request, data);
    }

private:
    LocalHttpServer& m_server;
};

// Answers an artwork read with the address the test sets.
class ArtTransport final : public ScriptTransport {
public:
    QString url;
    ScriptAnswer run(const QString&, ScriptOperation operation) override
    {
        if (operation == ScriptOperation::artworkURL)
            return { QVariantList { url }, 0 };
        // Other operations get an empty list with the same number 0, so they bring no address.
        return { QVariantList(), 0 };
    }
};

// An answer; `hold` keeps it until the test releases it.
LocalHttpServer::Response answer(int status, QByteArray body, QByteArray type = "application/json", bool hold = false)
{
    LocalHttpServer::Response r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(type);
    r.hold = hold;
    return r;
}

// Encodes a picture of one colour in memory, so the server can hand out real PNG bytes without
// picture files beside the tests.
QByteArray png(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Reuses the fakes of MusicFixture but puts them into a new center with real readers. Tests here
// must work on machine; the inherited center is not connected to these readers.
class MusicDownloadsTest : public MusicFixture {
protected:
    void SetUp() override
    {
        // Runs first, because the base members are handed to the new center below.
        MusicFixture::SetUp();
        MusicCenter::Services services;
        services.mpris = mpris;
        services.runningApps = running;
        services.installedApps = installed;
        services.icons = icons;
        SystemMusicReaders::Services readerServices;
        readerServices.transport = transport;
        readerServices.windows = std::make_shared<FakeWindowServer>();
        readerServices.network = network;
        // Both addresses point at the local server. Song lyrics are asked for at api/song/lyric
        // below the first one, while the second is the complete address for matching by title.
        readerServices.netease = QUrl(server.url("/"));
        readerServices.lyricMatch = QUrl(server.url("/api/lyric"));
        services.readers = std::make_shared<SystemMusicReaders>(readerServices);
        services.defaults = &defaults;
        services.notifications = &notifications;
        // Read through the fixture on each call, so a test moves time for the center by assigning
        // clock.
        services.uptime = [this] { return clock; };
        machine = std::make_unique<MusicCenter>(services);
        machine->setLog([this](const QString& line) { log << line; });
        machine->setOnChange([this] { ++changes; });
        // Kept apart from the center so that tests can call the fetch methods directly and
        // TearDown can stop the readers.
        readersOf = services.readers;
    }
    void TearDown() override
    {
        // The fetch methods receive the center by reference, so the readers are stopped while it
        // still exists.
        readersOf->stop();
        machine.reset();
    }

    void current(P player, const QString& key)
    {
        // The title is the same for each call, so two tracks made here differ by key even when
        // clock has not moved.
        NowPlaying r = record(player, PlayState::playing, clock, "Song");
        r.key = key;
        machine->setRecord(r);
    }
    template<typename F>
    void waitFor(F done)
    {
        // A timeout ends only this helper, not the test that called it, so the checks after the
        // call still run. qWaitFor keeps handling events and returns as soon as the condition
        // holds; 30 seconds is just the upper limit.
        ASSERT_TRUE(QTest::qWaitFor(done, 30000));
    }
    // Lets any answer that might still come arrive.
    void settle() { QTest::qWait(150); }

    // Declared before network, whose initialiser takes it by reference. Members are destroyed in
    // reverse order, so the server also outlives the fixture's own share of the network object.
    LocalHttpServer server;
    std::shared_ptr<LoopbackNetwork> network = std::make_shared<LoopbackNetwork>(server);
    std::shared_ptr<ArtTransport> transport = std::make_shared<ArtTransport>();
    std::shared_ptr<MusicReaders> readersOf;
    std::unique_ptr<MusicCenter> machine;
    int changes = 0;
};

TEST_F(MusicDownloadsTest, NeteaseLyricAnswers)
{
    struct Row {
        const char* name;
        LocalHttpServer::Response response;
        QStringList log;
        std::size_t lines;
        // True when the answer is final for the track: its key is then remembered, even if no
        // lines came, and no retry time is set.
        bool settled;
        int changes;
    };
    const Row rows[] = {
        { "lyric", answer(200, R"({"lrc":{"lyric":"[00:01.00]a\n[00:02]b"}})"), { "music netease lyric lines=2" }, 2,
            true, 1 },
        { "not JSON: answered, empty and final", answer(200, "<html>"), { "music netease lyric lines=0" }, 0, true,
            0 },
        { "server error", answer(500, "{}"), { "music netease lyric failed" }, 0, false, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        changes = 0;
        // Clears the key and retry time of the previous row, since all rows use the same track.
        machine->readerState() = {};
        server.routes["/api/song/lyric"] = row.response;
        current(P::netease, "123");
        readersOf->fetchLyrics(*machine, "123");
        // The key is set before fetchLyrics() returns. The wait below needs that, because an empty
        // key means the request has finished.
        EXPECT_EQ(machine->readerState().lyricInflight, "123");
        waitFor([&] { return machine->readerState().lyricInflight.isEmpty(); });
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(machine->readerState().lyricLines.size(), row.lines);
        // An unreadable answer with status 200 still settles the track with zero lines. Status 500
        // leaves the key empty and allows another try 20 seconds later; clock does not move during
        // the wait, so the time can be compared exactly.
        EXPECT_EQ(machine->readerState().lyricForKey, row.settled ? "123" : "");
        EXPECT_EQ(machine->readerState().lyricRetryAt, row.settled ? 0 : clock + 20);
        EXPECT_EQ(changes, row.changes);
    }
    EXPECT_EQ(server.requests.last(), "/api/song/lyric?id=123&lv=1&kv=1&tv=-1");
    EXPECT_TRUE(server.headers.last().contains("Referer: " + server.url("/").toUtf8()));
    EXPECT_TRUE(server.headers.last().contains("User-Agent: Mozilla/5.0"));

    // Ids that are not all digits are never asked for.
    const int before = network->sent;
    readersOf->fetchLyrics(*machine, "12a");
    readersOf->fetchLyrics(*machine, "");
    EXPECT_EQ(network->sent, before);
}

TEST_F(MusicDownloadsTest, ALyricForATrackNoLongerCurrentIsDropped)
{
    server.routes["/api/song/lyric"] = answer(200, R"({"lrc":{"lyric":"[00:01]a"}})", "application/json", true);
    current(P::netease, "123");
    readersOf->fetchLyrics(*machine, "123");
    // Waiting until the server holds the request makes sure it is under way before the track
    // changes.
    waitFor([&] { return server.heldCount() == 1; });
    current(P::netease, "456");
    server.release(answer(200, R"({"lrc":{"lyric":"[00:01]a"}})"));
    settle();
    EXPECT_EQ(machine->readerState().lyricInflight, "123") << "kept until the reader resets it";
    EXPECT_TRUE(machine->readerState().lyricLines.empty());
    // The late answer leaves no trace in the log either, not even a line about zero lyrics.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MusicDownloadsTest, LyricMatchAsksWithTitleArtistAndLength)
{
    // The answer carries a lyric but says ok is false, and the expected result is no lines, so ok
    // decides over the text.
    server.routes["/api/lyric"] = answer(200, R"({"ok":false,"lyric":"[00:01]a"})");
    current(P::qqmusic, "k");
    // Set by hand so that the wait below has a key to see cleared. QQ Music has its own fields for
    // this, separate from the lyricInflight used for NetEase.
    machine->readerState().qqLyricInflight = "k";
    readersOf->fetchMatchedLyrics(*machine, P::qqmusic, "k", "Title", "Artist", 187.5);
    waitFor([&] { return machine->readerState().qqLyricInflight.isEmpty(); });
    const QJsonObject sent = QJsonDocument::fromJson(server.bodies.last()).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also catches a field sent in addition.
    EXPECT_EQ(sent.keys(), QStringList({ "artist", "duration", "title" }));
    EXPECT_EQ(sent.value("title").toString(), "Title");
    EXPECT_EQ(sent.value("duration").toDouble(), 187.5);
    // Lower-cased first, because the case of HTTP header names carries no meaning.
    EXPECT_TRUE(server.headers.last().toLower().contains("content-type: application/json"));
    EXPECT_EQ(machine->readerState().qqLyricKey, "k") << "settled although empty";
    EXPECT_TRUE(machine->readerState().qqLyricLines.empty());
    EXPECT_EQ(log, QStringList { "music qq lyric lines=0" });
}

TEST_F(MusicDownloadsTest, OnlyHttpsCoversAreFetched)
{
    server.routes["/cover.png"] = answer(200, png({ 600, 300 }, Qt::red), "image/png", false);
    struct Row {
        const char* cover;
        bool fetched;
    };
    // QNetworkAccessManager can open file and qrc addresses itself, and LoopbackNetwork would
    // serve the http one, so each of the last three would load if the scheme were not checked
    // first.
    const Row rows[] = {
        { "https://cover.test/cover.png", true },
        { "http://cover.test/cover.png", false },
        { "file:///etc/hostname", false },
        { "qrc:/l10n/Strings.json", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cover);
        machine->readerState() = {};
        // Without this the cover from the first row would still be there and the later rows would
        // find a picture.
        machine->removeArtwork(P::netease);
        current(P::netease, "7");
        machine->readerState().lyricInflight = "7";
        server.routes["/api/lyric"] = answer(
            200, QJsonDocument(QJsonObject { { "ok", true }, { "lyric", "[00:01]a" }, { "cover", row.cover } }).toJson());
        const qsizetype before = server.requests.size();
        readersOf->fetchMatchedLyrics(*machine, P::netease, "7", "T", "A", 100);
        waitFor([&] { return machine->readerState().lyricInflight.isEmpty(); });
        if (row.fetched) {
            // The cover is a second request that starts from the lyric answer, so the in-flight
            // lyric key can clear before the picture arrives.
            waitFor([&] { return machine->artwork().contains(P::netease); });
            const QImage& image = machine->artwork().at(P::netease).image;
            // The served picture is 600 × 300; the longer side comes down to 400 and the shape is
            // kept, which makes the other side 200.
            EXPECT_EQ(image.size(), QSize(400, 200)) << "scaled on reading";
            EXPECT_TRUE(log.contains("music netease artwork 400x200"));
        } else {
            settle();
            EXPECT_FALSE(machine->artwork().contains(P::netease));
        }
        // A fetched cover makes two requests, one for the match and one for the picture. A file or
        // qrc address would not reach the server in any case, so those rows rest on the artwork
        // check above.
        EXPECT_EQ(server.requests.size() - before, row.fetched ? 2 : 1);
    }
}

TEST_F(MusicDownloadsTest, OversizedOrBrokenPicturesAreDroppedAndTriedAgain)
{
    current(P::netease, "9");
    const QUrl url("https://cover.test/big.png");
    server.routes["/big.png"] = answer(200, QByteArray(11 * 1024 * 1024, 'x'), "image/png", false);
    readersOf->fetchRemoteArtwork(*machine, P::netease, "9", url);
    EXPECT_EQ(machine->readerState().artInflight, "9");
    // Asks again for the same track while the first request is open. The count after the wait
    // shows that this call sent nothing.
    readersOf->fetchRemoteArtwork(*machine, P::netease, "9", url);
    waitFor([&] { return machine->readerState().artInflight.isEmpty(); });
    EXPECT_FALSE(machine->artwork().contains(P::netease));
    EXPECT_EQ(server.requests.count("/big.png"), 1) << "no second request while one is under way";

    // A body that is no image, then a header claiming 30,000 × 30,000 pixels.
    QByteArray claim = png({ 4, 4 }, Qt::red);
    // In a PNG the signature, the length and the type of the first chunk take 16 bytes, followed
    // by width and height as four big-endian bytes each. Hex 7530 is 30,000. At four bytes a pixel
    // such a picture would take 3.6 GB, so it has to be refused.
    claim.replace(16, 8, QByteArray::fromHex("0000753000007530"));
    for (const QByteArray& body : { QByteArray("not an image"), claim }) {
        server.routes["/big.png"] = answer(200, body, "image/png", false);
        readersOf->fetchRemoteArtwork(*machine, P::netease, "9", url);
        waitFor([&] { return machine->readerState().artInflight.isEmpty(); });
        settle();
        EXPECT_FALSE(machine->artwork().contains(P::netease));
    }
    // One request for the large body and one for each of the two broken ones: a failed picture
    // does not stop later attempts for the same key.
    EXPECT_EQ(server.requests.count("/big.png"), 3) << "tried again on each call";
    EXPECT_TRUE(MusicDownloads::decodePicture(claim).isNull());
}

TEST_F(MusicDownloadsTest, APlayerPictureIsKeptOnlyForItsOwnTrack)
{
    // The player has to be running for its artwork to be asked for; the end of this test shows the
    // answer when it is not.
    launch(P::spotify);
    machine->tick();
    server.routes["/art.png"] = answer(200, png({ 64, 64 }, Qt::blue), "image/png", true);
    transport->url = "https://cover.test/art.png";
    current(P::spotify, "one");
    readersOf->fetchArtwork(*machine, P::spotify, "one");
    waitFor([&] { return server.heldCount() == 1; });
    // The track changes while the picture for "one" is held at the server, so the released answer
    // belongs to a track that is over.
    current(P::spotify, "two");
    server.release(answer(200, png({ 64, 64 }, Qt::blue), "image/png", false));
    settle();
    EXPECT_FALSE(machine->artwork().contains(P::spotify)) << "the slow picture of the last track";

    // A local file the player names, and an address of no use.
    testsupport::TempDir files;
    QFile file(files.file("cover.png").c_str());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png({ 32, 32 }, Qt::green));
    file.close();
    // A file address is accepted here because the player itself names it, unlike the cover
    // addresses in a lyric match, which must be https.
    transport->url = QUrl::fromLocalFile(file.fileName()).toString();
    readersOf->fetchArtwork(*machine, P::spotify, "two");
    waitFor([&] { return machine->artwork().contains(P::spotify); });
    // Artwork is stored by player together with the key of its track, so this shows which track
    // the picture was saved for.
    EXPECT_EQ(machine->artwork().at(P::spotify).key, "two");

    log.clear();
    transport->url = "ftp://example.org/cover.png";
    readersOf->fetchArtwork(*machine, P::spotify, "three");
    waitFor([&] { return !log.isEmpty(); });
    EXPECT_EQ(log, QStringList { "music spotify no artwork url (0)" });
    quit(P::spotify);
    machine->tick();
    log.clear();
    readersOf->fetchArtwork(*machine, P::spotify, "four");
    // Checked without waiting: for a player that is not running, the line is already in the log
    // when the call returns.
    EXPECT_EQ(log, QStringList { "music spotify no artwork url (-600)" });
}

TEST_F(MusicDownloadsTest, LyricLineAndTimingReadAhead)
{
    NowPlaying r = record(P::netease, PlayState::paused, clock, "Song");
    r.key = "5";
    r.position = 9.95;
    r.positionAt = clock;
    machine->setRecord(r);
    // The lines are stored under the same key as the record, so they count as the lyrics of this
    // track.
    machine->readerState().lyricForKey = "5";
    machine->readerState().lyricLines = { { 10, "first" }, { 20, "second" } };
    // A line appears slightly early. At 9.95 the line for 10 already shows, at 9.9 it does not,
    // and at 19.91 the line for 20 is still to come. The lead is therefore at least 0.05 and less
    // than 0.09 seconds.
    EXPECT_EQ(machine->lyricLine(r), "first");
    auto timing = machine->lyricTiming(r);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->start, 10);
    EXPECT_EQ(timing->next, 20);
    // The position is reported as it is in the record, without the lead added.
    EXPECT_EQ(timing->pos, 9.95);
    // Only the local copy changes from here on; the results follow the record passed in and not
    // the one stored in the center.
    r.position = 19.91;
    EXPECT_EQ(machine->lyricLine(r), "first");
    r.position = 9.9;
    EXPECT_EQ(machine->lyricLine(r), std::nullopt);
    r.position = std::nullopt;
    EXPECT_EQ(machine->lyricTiming(r), std::nullopt);
}

// ---- tint

QImage filled(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(MusicTintColour, LiftTable)
{
    struct Row {
        const char* name;
        QColor in;
        double s, v;
    };
    // Dull colours are raised and vivid ones held back while the hue stays: saturation goes from
    // 0.3 to 0.5 and from 0.95 to 0.85, brightness from 0.2 to 0.82, and a brightness of 0.9 is
    // left alone.
    const Row rows[] = {
        { "dull dark", QColor::fromHsvF(0.6f, 0.3f, 0.2f), 0.5, 0.82 },
        { "vivid", QColor::fromHsvF(0.1f, 0.95f, 0.9f), 0.85, 0.9 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QColor out = MusicTint::lift(row.in);
        EXPECT_NEAR(out.hsvSaturationF(), row.s, 0.01);
        EXPECT_NEAR(out.valueF(), row.v, 0.01);
        EXPECT_NEAR(out.hsvHueF(), row.in.hsvHueF(), 0.01);
    }
    // Grey has no hue to strengthen, so it becomes a fixed warm light tone instead of being lifted
    // like the others.
    const QColor grey = MusicTint::lift(*MusicTint::average(filled({ 50, 50 }, QColor(90, 90, 90))));
    EXPECT_NEAR(grey.redF(), 0.92, 0.005);
    EXPECT_NEAR(grey.greenF(), 0.86, 0.005);
    EXPECT_NEAR(grey.blueF(), 0.80, 0.005);
}

TEST_F(MusicDownloadsTest, TheTintIsComputedOncePerArtworkKey)
{
    EXPECT_EQ(MusicTint::color(*machine, P::spotify), MusicPlayerIDs::brand(P::spotify)) << "no artwork";
    // The tint cache outlives the test: keys of this run alone, so an earlier run's key is never found.
    static int runs = 0;
    // The initialiser of a runs before that of b, so both keys carry the same new number.
    const QString a = QStringLiteral("a%1").arg(++runs), b = QStringLiteral("b%1").arg(runs);
    machine->setArtwork(P::spotify, { a, filled({ 20, 20 }, Qt::red) });
    machine->setArtwork(P::appleMusic, { b, filled({ 20, 20 }, Qt::blue) });
    // The counter also holds averages from earlier tests in the process, so only the difference
    // from this value is compared.
    const int start = MusicTint::averagesComputed();
    const QColor red = MusicTint::color(*machine, P::spotify);
    MusicTint::color(*machine, P::spotify);
    EXPECT_EQ(MusicTint::averagesComputed(), start + 1);
    MusicTint::color(*machine, P::appleMusic);
    EXPECT_EQ(MusicTint::color(*machine, P::spotify), red);
    // Spotify is averaged once for its first two calls, Apple Music makes it two, and going back
    // to Spotify makes it three.
    EXPECT_EQ(MusicTint::averagesComputed(), start + 3) << "one slot: switching players computes again";
    // The picture is green on purpose: getting red back shows that the cache looks at the key
    // alone, not at the player or the pixels. A new picture therefore needs a new key to get its
    // own tint.
    machine->setArtwork(P::netease, { a, filled({ 20, 20 }, Qt::green) });
    EXPECT_EQ(MusicTint::color(*machine, P::netease), red) << "the same key shares the colour";
    EXPECT_EQ(MusicTint::averagesComputed(), start + 3);
}

TEST_F(MusicDownloadsTest, EarPictures)
{
    // 2:1 artwork: green quarter, red half, blue quarter; only the red middle is left.
    QImage wide(200, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QPainter paint(&wide);
    paint.fillRect(0, 0, 50, 100, Qt::green);
    paint.fillRect(150, 0, 50, 100, Qt::blue);
    paint.end();
    machine->setArtwork(P::spotify, { "w", wide });
    // Size 20 at scale 2 gives 40 × 40 pixels.
    std::optional<QImage> picture = MusicTint::image(*machine, P::spotify, 20, 2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(40, 40));
    // The middle square covers x from 50 to 149, so each output pixel stands for 2.5 source pixels
    // and both edges are red. Squeezing the full width into 40 would put pixel 1 at about x = 5,
    // in the green part, where red is 0.
    EXPECT_EQ(QColor(picture->pixel(1, 20)).red(), 255);
    EXPECT_EQ(QColor(picture->pixel(38, 20)).red(), 255);

    // No artwork: a gradient lighter at the top, the icon in the middle 60 %.
    installed->install(bundleOf(P::qqmusic));
    icons->icons.insert(bundleOf(P::qqmusic), filled({ 16, 16 }, Qt::black));
    // The app and its icon are put in place first, so that they are there when the center starts.
    machine->start();
    picture = MusicTint::image(*machine, P::qqmusic, 20, 2);
    ASSERT_TRUE(picture);
    // Read at x = 2, left of the icon, so only the gradient is compared.
    EXPECT_GT(QColor(picture->pixel(2, 1)).lightness(), QColor(picture->pixel(2, 38)).lightness());
    // 60 % of 40 is 24 pixels, so the icon covers 8 to 31 in each direction: pixel 20 lies inside
    // it and pixel 6 outside.
    EXPECT_EQ(QColor(picture->pixel(20, 20)).rgb(), QColor(Qt::black).rgb());
    EXPECT_NE(QColor(picture->pixel(6, 20)).rgb(), QColor(Qt::black).rgb());

    // An empty picture stored as artwork must still give an image.
    machine->setArtwork(P::tidal, { "z", QImage() });
    EXPECT_TRUE(MusicTint::image(*machine, P::tidal, 20, 2));
    EXPECT_FALSE(MusicTint::image(*machine, P::tidal, 0, 2));
    // NaN fails every ordered comparison, so a check for size <= 0 alone would let it through.
    EXPECT_FALSE(MusicTint::image(*machine, P::tidal, NAN, 2));
    EXPECT_TRUE(MusicTint::average(QImage()).has_value()) << "an empty picture averages its clear pixels";
}

}
