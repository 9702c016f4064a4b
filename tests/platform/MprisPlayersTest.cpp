/*
 * Checks that media players on D-Bus are found, read, followed and forgotten. Each fixture test
 * starts a private bus with one connection for the reader and one for a fake player, which answers
 * property reads from a map the test fills in. The reader reports players that appear, change and
 * vanish to a listener, and the tests wait for those events before they look at the properties
 * held. Messages need a running event loop, so each wait processes events until its condition
 * holds or 30 seconds pass.
 */
#include "platform/DBusMprisPlayers.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using testsupport::PrivateBus;

namespace {

const QString spotify = QStringLiteral("org.mpris.MediaPlayer2.spotify");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A media player answering by hand, so each test chooses the exact D-Bus types it sends.
class FakePlayer final : public QDBusVirtualObject {
public:
    QVariantMap properties;
    qint64 position = 0;
    int raised = 0;

    QString introspect(const QString&) const override { return {}; }

    // Doesn't look at which interface or property is asked for: GetAll sends the whole map and Get
    // sends the position. Returning false tells QtDBus that the message wasn't handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(properties)));
        } else if (member == QLatin1String("Get")) {
            // A property Get is answered with a D-Bus variant, hence the wrapper around the
            // number.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(position)))));
        } else if (member == QLatin1String("Raise")) {
            ++raised;
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }
};

// Title and album are fixed. The other three fields come from the caller, because their types are
// what the tests vary.
QVariantMap metadata(const QVariant& length, const QVariant& trackID, const QVariant& artist)
{
    return {
        { QStringLiteral("xesam:title"), QStringLiteral("Teardrop") },
        { QStringLiteral("xesam:album"), QStringLiteral("Mezzanine") },
        { QStringLiteral("xesam:artist"), artist },
        { QStringLiteral("mpris:trackid"), trackID },
        { QStringLiteral("mpris:length"), length },
    };
}

struct Seen {
    QString name;
    MprisPlayers::Event event;
};

class MprisBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bus = std::make_unique<PrivateBus>();
        // Skipping returns from here with the other pointers still null. TearDown runs all the
        // same, and resetting null pointers does nothing.
        if (!m_bus->running())
            GTEST_SKIP() << "no dbus-daemon";
        // Two differently named connections have separate unique names on the bus, so the reader
        // sees the player as another sender.
        m_readerBus = std::make_unique<QDBusConnection>(m_bus->connect(QStringLiteral("reader")));
        m_playerBus = std::make_unique<QDBusConnection>(m_bus->connect(QStringLiteral("player")));
        ASSERT_TRUE(m_readerBus->isConnected());
        ASSERT_TRUE(m_playerBus->isConnected());
        m_players = std::make_unique<DBusMprisPlayers>(*m_readerBus);
        m_players->setListener([this](const QString& name, MprisPlayers::Event event) {
            seen.push_back({ name, event });
        });
    }

    void TearDown() override
    {
        // Taken down in reverse: first the object that uses the reader's connection, then both
        // connections, and the bus last.
        m_players.reset();
        m_readerBus.reset();
        m_playerBus.reset();
        m_bus.reset();
    }

    void publishPlayer(const QString& name = spotify)
    {
        // The object is registered before the name, so a reader that asks as soon as the name
        // shows up finds something to answer it.
        ASSERT_TRUE(m_playerBus->registerVirtualObject(playerPath, &player));
        ASSERT_TRUE(m_playerBus->registerService(name));
    }

    // The interface given here is the one whose properties changed, sent as the signal's first
    // argument. The signal itself belongs to the standard Properties interface. It comes from the
    // player's connection unless another is given.
    void emitChange(const QString& interface, const QVariantMap& changed, QDBusConnection* from = nullptr)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            playerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        // The last argument would name properties that changed without a new value. None are
        // listed.
        signal.setArguments({ interface, changed, QStringList() });
        ASSERT_TRUE((from ? from : m_playerBus.get())->send(signal));
    }

    bool waitForEvents(std::size_t count)
    {
        // Satisfied by more events than asked for, so a test that forbids extra ones has to check
        // the size itself.
        return QTest::qWaitFor([&] { return seen.size() >= count; }, 30000);
    }

    MprisStatus status(const QString& name = spotify) const
    {
        // A player without properties reads as an empty map, so the fields are absent and the test
        // fails on its own expectations.
        return MprisStatus::fromProperties(m_players->properties(name).value_or(QVariantMap()));
    }

    FakePlayer player;
    std::vector<Seen> seen;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<QDBusConnection> m_readerBus;
    std::unique_ptr<QDBusConnection> m_playerBus;
    std::unique_ptr<DBusMprisPlayers> m_players;
};

// One way a player may type its metadata. The first three values are what is sent, and the last is
// the list of artists expected from them.
struct TypeVariant {
    const char* name;
    QVariant length;
    QVariant trackID;
    QVariant artist;
    QStringList artists;
};

class MprisTypes : public MprisBus, public ::testing::WithParamInterface<TypeVariant> { };

} // namespace

TEST_P(MprisTypes, MetadataReadInEitherTypeOfEachField)
{
    const TypeVariant& row = GetParam();
    player.properties = {
        { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") },
        { QStringLiteral("Metadata"), metadata(row.length, row.trackID, row.artist) },
    };
    publishPlayer();
    // The player is on the bus before the start, so this covers finding one that is already there.
    m_players->start();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(seen[0].name, spotify);
    EXPECT_EQ(seen[0].event, MprisPlayers::Event::appeared);
    EXPECT_EQ(m_players->names(), QStringList { spotify });

    const MprisStatus s = status();
    EXPECT_EQ(s.playbackStatus, QStringLiteral("Playing"));
    EXPECT_EQ(s.title, QStringLiteral("Teardrop"));
    EXPECT_EQ(s.album, QStringLiteral("Mezzanine"));
    EXPECT_EQ(s.artists, row.artists);
    EXPECT_EQ(s.trackID, QStringLiteral("/com/spotify/track/67Hna13dNDkZvBpTXRIaOJ"));
    // The same number is expected whether it was sent signed or unsigned: 330 seconds in
    // microseconds.
    EXPECT_EQ(s.lengthMicroseconds, 330'000'000);
}

// The first row sends a signed length, an object path and a list of artists. The second sends an
// unsigned length and plain text for the other two, and its single artist must come out as a list
// of one.
INSTANTIATE_TEST_SUITE_P(MprisBus, MprisTypes,
    ::testing::Values(
        TypeVariant { "int64_path_list", QVariant::fromValue(qlonglong(330'000'000)),
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/spotify/track/67Hna13dNDkZvBpTXRIaOJ"))),
            QStringList { QStringLiteral("Massive Attack"), QStringLiteral("Elizabeth Fraser") },
            QStringList { QStringLiteral("Massive Attack"), QStringLiteral("Elizabeth Fraser") } },
        TypeVariant { "uint64_text_text", QVariant::fromValue(qulonglong(330'000'000)),
            QStringLiteral("/com/spotify/track/67Hna13dNDkZvBpTXRIaOJ"), QStringLiteral("Massive Attack"),
            QStringList { QStringLiteral("Massive Attack") } }),
    [](const ::testing::TestParamInfo<TypeVariant>& info) { return std::string(info.param.name); });

TEST_F(MprisBus, StatusOnlyChangeIsMergedWithTheLastFullRead)
{
    player.properties = {
        { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") },
        { QStringLiteral("Metadata"),
            metadata(QVariant::fromValue(qlonglong(1000)), QStringLiteral("/t/1"), QStringLiteral("Björk")) },
    };
    publishPlayer();
    m_players->start();
    ASSERT_TRUE(waitForEvents(1));

    // Sent from the player's unique name; it must land on the well-known one.
    emitChange(playerInterface, { { QStringLiteral("PlaybackStatus"), QStringLiteral("Paused") } });
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(seen[1].name, spotify);
    EXPECT_EQ(seen[1].event, MprisPlayers::Event::changed);
    const MprisStatus s = status();
    EXPECT_EQ(s.playbackStatus, QStringLiteral("Paused"));
    // The signal carried only the playback status, so title and artists must still be those of the
    // first read.
    EXPECT_EQ(s.title, QStringLiteral("Teardrop"));
    EXPECT_EQ(s.artists, QStringList { QStringLiteral("Björk") });
}

TEST_F(MprisBus, ChangesOfOtherInterfacesAndOtherSendersAreIgnored)
{
    player.properties = { { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") } };
    publishPlayer();
    m_players->start();
    ASSERT_TRUE(waitForEvents(1));

    // The right sender, but a change of another interface. Taking it in would turn the status to
    // Paused.
    emitChange(
        QStringLiteral("org.mpris.MediaPlayer2"), { { QStringLiteral("PlaybackStatus"), QStringLiteral("Paused") } });
    // The right interface, but from a connection that doesn't own the player's name. Taking it in
    // would turn the status to Stopped.
    QDBusConnection stranger = m_bus->connect(QStringLiteral("stranger"));
    emitChange(playerInterface, { { QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped") } }, &stranger);
    // A real change afterwards: once it arrives, the two before it have been dealt with.
    emitChange(playerInterface, { { QStringLiteral("Volume"), 0.5 } });
    ASSERT_TRUE(waitForEvents(2));
    // Leaves time for an event too many to arrive. The two expected are the appearance and the
    // volume change.
    QTest::qWait(50);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(status().playbackStatus, QStringLiteral("Playing"));
}

TEST_F(MprisBus, PlayerArrivingLaterAndVanishing)
{
    m_players->start();
    // This call blocks until the bus answers, and the bus handles one connection's messages in
    // order, so what start() sent before it has taken effect. The name published next can't be
    // missed.
    m_readerBus->interface()->isServiceRegistered(QStringLiteral("org.example.Nobody")); // match rules are in
    player.properties = { { QStringLiteral("PlaybackStatus"), QStringLiteral("Paused") } };
    publishPlayer();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(seen[0].event, MprisPlayers::Event::appeared);

    ASSERT_TRUE(m_playerBus->unregisterService(spotify));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(seen[1].name, spotify);
    EXPECT_EQ(seen[1].event, MprisPlayers::Event::vanished);
    EXPECT_TRUE(m_players->names().isEmpty());
    // The properties go with the name, so a player that left gives no value rather than its last
    // one.
    EXPECT_FALSE(m_players->properties(spotify));
}

TEST_F(MprisBus, HugeTitleIsKeptWhole)
{
    // 1 << 20 is 1,048,576 characters, all of which must survive the trip over the bus.
    const QString title(1 << 20, u'a');
    player.properties = { { QStringLiteral("Metadata"), QVariantMap { { QStringLiteral("xesam:title"), title } } } };
    publishPlayer();
    m_players->start();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(status().title, title);
}

TEST_F(MprisBus, PositionIsAskedForAndRaiseReachesThePlayer)
{
    player.properties = { { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") } };
    player.position = 42'500'000;
    publishPlayer();
    m_players->start();
    ASSERT_TRUE(waitForEvents(1));

    // The outer optional says whether the callback has run, the inner one whether it brought a
    // position. A single optional couldn't tell "no answer yet" from "answered with nothing".
    std::optional<std::optional<qint64>> answer;
    m_players->requestPosition(spotify, [&](std::optional<qint64> position) { answer = position; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    EXPECT_EQ(*answer, 42'500'000);

    m_players->raise(spotify);
    // The raise call takes no callback here, so the fake's own counter shows that the message
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.raised == 1; }, 30000));

    std::optional<std::optional<qint64>> absent;
    // A player that isn't there must still lead to a callback, with nothing in it, so that a
    // caller isn't left waiting.
    m_players->requestPosition(
        QStringLiteral("org.mpris.MediaPlayer2.nobody"), [&](std::optional<qint64> p) { absent = p; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return absent.has_value(); }, 30000));
    EXPECT_FALSE(*absent);
}

TEST(MprisPlayers, WithoutABusNothingIsReadAndThatIsLoggedOnce)
{
    DBusMprisPlayers players(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus")));
    QStringList lines;
    players.setLog([&](const QString& line) { lines << line; });
    players.start();
    // The second start finds no bus either but must not add a second line to the log.
    players.start();
    EXPECT_EQ(lines, QStringList { QStringLiteral("music mpris no session bus") });
    EXPECT_TRUE(players.names().isEmpty());
    std::optional<std::optional<qint64>> answer;
    players.requestPosition(spotify, [&](std::optional<qint64> p) { answer = p; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    EXPECT_FALSE(*answer);
    // Nothing to expect here except that the call returns without a bus.
    players.raise(spotify);
    // Qt keeps named connections in a list of its own, so this one is taken out by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

TEST(MprisStatus, ValuesOfTheWrongTypeCountAsAbsent)
{
    // Each field has a type it can't be read from, so a value converted by force, such as 7 turned
    // into the album "7", would show up as present.
    const QVariantMap wrong {
        { QStringLiteral("PlaybackStatus"), 1 },
        { QStringLiteral("Metadata"),
            QVariantMap {
                { QStringLiteral("xesam:title"), QStringList { QStringLiteral("a list") } },
                { QStringLiteral("xesam:album"), 7 }, { QStringLiteral("xesam:artist"), 3.5 },
                { QStringLiteral("mpris:trackid"), 12 },
                { QStringLiteral("mpris:length"), 1.5e6 }, // a double, not x or t
            } },
    };
    const MprisStatus s = MprisStatus::fromProperties(wrong);
    EXPECT_FALSE(s.playbackStatus);
    EXPECT_FALSE(s.title);
    EXPECT_FALSE(s.album);
    EXPECT_FALSE(s.artists);
    EXPECT_FALSE(s.trackID);
    EXPECT_FALSE(s.lengthMicroseconds);

    // Here the metadata itself is text instead of a map, which must leave the fields inside it
    // absent.
    const MprisStatus noMap = MprisStatus::fromProperties({ { QStringLiteral("Metadata"), QStringLiteral("text") } });
    EXPECT_FALSE(noMap.title);
}
