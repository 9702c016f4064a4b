/*
 * Keeps the NetEase and QQ Music records in the MusicCenter up to date, through read methods meant
 * to be called again and again. For NetEase the song loaded from the player's storage comes first,
 * its play state taken from the sound output unless the helper reports on that song. Without such
 * a song it tries an MPRIS record, the helper's song and a placeholder, in that order. QQ Music is
 * read through the helper alone. What was loaded, fetched or tried is remembered between calls in
 * center.readerState(), and m_readers fetches lyrics and artwork.
 */
#include "widgets/music/NeteaseMusicReader.h"

#include "platform/PulseAudioOutput.h"
#include "records/WallClock.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicReaders.h"
#include "widgets/music/SystemNowPlaying.h"

#include <algorithm>
#include <cmath>

namespace {

const QString localFile = QStringLiteral("local-file");
const QString systemSource = QStringLiteral("system");
const QString simulated = QStringLiteral("simulated");
const QChar unitSeparator(0x1F);

// A duration of zero leaves the position uncapped: 250 becomes 200 for a duration of 200, but
// stays 250 for a duration of 0.
double capped(double position, double duration)
{
    return duration > 0 ? std::min(position, duration) : position;
}

// The helper's playhead now: what it measured, moved on by the uptime since, while it plays.
double helperPlayhead(const SystemPlayhead& latest, double up)
{
    // Measured at 30 with sampledAt 100, a playing song read at uptime 104 is at 34, a paused one
    // still at 30. The difference is held at zero or more, so a sample stamped later than up does
    // not move the playhead back.
    double position = latest.elapsed;
    if (latest.playing)
        position += std::max(up - latest.sampledAt, 0.0);
    return position;
}

double helperPosition(const SystemPlayhead& latest, double up)
{
    return capped(helperPlayhead(latest, up), latest.duration);
}

}

// Empty load, stamp and wallClock hooks get defaults here. nowPlaying gets none and is
// dereferenced by the read methods, so the caller has to supply it. readers is kept by reference
// and must outlive this object.
NeteaseMusicReader::NeteaseMusicReader(Services services, MusicReaders& readers)
    : m_services(std::move(services))
    , m_readers(readers)
{
    if (!m_services.load)
        m_services.load = [](const std::vector<qint64>& pids) { return NeteaseReader::load(pids); };
    if (!m_services.stamp)
        m_services.stamp = [] { return NeteaseReader::stamp(NeteaseReader::storageRoot()); };
    if (!m_services.wallClock)
        m_services.wallClock = wallNow;
}

NeteaseMusicReader::~NeteaseMusicReader() = default;

bool NeteaseMusicReader::outputRunning(const std::vector<qint64>& pids)
{
    if (pids.empty())
        return false;
    // The sound server is asked for nothing until NetEase runs; its answers are cached from then on.
    if (!m_services.audio)
        m_services.audio = std::make_shared<PulseAudioOutput>();
    for (std::int64_t pid : m_services.audio->soundingProcesses()) {
        if (std::find(pids.begin(), pids.end(), pid) != pids.end())
            return true;
    }
    return false;
}

// Resets the song and what belongs to it, so that a later start reads afresh. neteaseMissAt is
// left alone, so the wait between retries carries over.
void NeteaseMusicReader::clearNetease(MusicCenter& center)
{
    MusicReaderState& state = center.readerState();
    state.neteaseHold.reset();
    state.neteaseStamp = -1;
    state.neteaseAnchor = -1;
    state.lyricLines.clear();
    state.lyricForKey.clear();
    state.lyricInflight.clear();
    state.lyricRetryAt = 0;
    state.artInflight.clear();
}

// Runs on each read that has a song, which gives a failed fetch another chance. Artwork counts
// only if its key is this song's id, so a picture left from the previous song does not. Lyrics are
// skipped when held or in flight for this id, and otherwise wait for lyricRetryAt.
void NeteaseMusicReader::fetchNeteaseExtras(MusicCenter& center, const NeteaseReader::Song& song)
{
    auto art = center.artwork().find(MusicPlayerID::netease);
    const bool haveArt = art != center.artwork().end() && art->second.key == song.id;
    if (!haveArt && song.artURL)
        m_readers.fetchRemoteArtwork(center, MusicPlayerID::netease, song.id, *song.artURL);
    const MusicReaderState& state = center.readerState();
    if (state.lyricForKey == song.id || state.lyricInflight == song.id)
        return;
    if (center.uptime() >= state.lyricRetryAt)
        m_readers.fetchLyrics(center, song.id);
}

// Drops the artwork and lyrics but, despite its name, not the record, which the caller replaces or
// removes itself. The held song, stamp and anchor also stay.
void NeteaseMusicReader::dropNeteaseRecord(MusicCenter& center)
{
    MusicReaderState& state = center.readerState();
    center.removeArtwork(MusicPlayerID::netease);
    state.lyricLines.clear();
    state.lyricForKey.clear();
    state.lyricInflight.clear();
}

// The cases are tried in a fixed order: simulated, not running, held song, MPRIS, helper,
// placeholder, removal. The first that applies ends the read, so moving one changes which source
// wins.
void NeteaseMusicReader::readNetease(MusicCenter& center)
{
    const MusicPlayerID netease = MusicPlayerID::netease;
    MusicReaderState& state = center.readerState();
    auto existing = center.now().find(netease);
    const std::optional<NowPlaying> stored
        = existing == center.now().end() ? std::nullopt : std::optional<NowPlaying>(existing->second);
    if (stored && stored->source == simulated)
        return;

    if (!center.running(netease)) {
        if (stored && stored->source == localFile) {
            center.removeRecord(netease);
            center.removeArtwork(netease);
            clearNetease(center);
            center.writeLog(QStringLiteral("music netease stopped, cleared"));
            center.changed();
        }
        return;
    }

    const std::vector<qint64> pids = center.processIDs(neteaseBundle);
    const bool out = outputRunning(pids);
    const double stamp = m_services.stamp();
    const double t = center.uptime();
    // The retry covers a player that is sounding although no song is held and the stamp has not
    // moved. It waits missRetry after the last miss, so the storage is not loaded on every read.
    const bool retry = !state.neteaseHold && out && t - state.neteaseMissAt >= missRetry;

    if (stamp != state.neteaseStamp || retry) {
        NeteaseReader::Load result = m_services.load(pids);
        switch (result.kind) {
        case NeteaseReader::Load::Kind::song:
            state.neteaseStamp = stamp;
            state.neteaseHold = std::move(result.song);
            break;
        case NeteaseReader::Load::Kind::empty:
            // Taking the stamp here too means an empty result is not loaded again until the stamp
            // changes or the retry falls due.
            state.neteaseStamp = stamp;
            state.neteaseHold.reset();
            state.neteaseMissAt = t;
            break;
        case NeteaseReader::Load::Kind::unread:
            // Stamp and song stay, so the next tick reads again.
            if (retry)
                state.neteaseMissAt = t;
            break;
        }
    }

    if (state.neteaseHold) {
        const NeteaseReader::Song song = *state.neteaseHold;
        // Stands in for the stored record. Without one it is a paused record whose empty title
        // makes sameTrack false, so the song is set up as new.
        NowPlaying old;
        if (stored) {
            old = *stored;
        } else {
            old.player = netease;
            old.state = PlayState::paused;
            old.source = localFile;
            old.updated = t;
        }

        NowPlaying record;
        record.player = netease;
        record.title = song.title;
        record.artist = song.artist;
        record.album = song.album;
        record.duration = song.duration;
        record.source = localFile;
        record.key = song.id;
        record.state = out ? PlayState::playing : PlayState::paused;
        record.updated = old.updated;

        // playtime tells one run of a song from the next: a replay has the same id but a new
        // playtime. With the anchor at 1000, 1000.3 is still the same run and 1180 is a new one.
        const bool sameTrack = old.source == localFile && old.key == song.id
            && std::fabs(state.neteaseAnchor - song.playtime) < 0.5 && !old.title.isEmpty();
        bool changed = false;
        if (!sameTrack) {
            // playtime is taken as the wall clock moment the song began: 1000 with a clock of 1042
            // gives 42 seconds. A playtime of zero or less, or one ahead of the clock, gives 0.
            // positionAt is in uptime instead, so the two clocks must not be mixed.
            const double elapsed = song.playtime > 0 ? std::max(m_services.wallClock() - song.playtime, 0.0) : 0;
            record.position = capped(elapsed, song.duration);
            record.positionAt = t;
            state.neteaseAnchor = song.playtime;
            changed = true;
            // A replay of the same song keeps its lyrics. For another song they are dropped, but a
            // fetch already in flight for the new id stays marked, so it is not started twice.
            if (old.key != song.id) {
                state.lyricLines.clear();
                state.lyricForKey.clear();
                if (state.lyricInflight != song.id)
                    state.lyricInflight.clear();
            }
        } else {
            changed = !(old.title == song.title && old.artist == song.artist && old.album == song.album
                && old.duration == song.duration && old.state == record.state);
            record.position = old.position;
            record.positionAt = old.positionAt;
            const bool wasPlaying = old.state == PlayState::playing;
            // Paused or resumed: the playhead is re-based at the moment the change was seen.
            if (wasPlaying != out) {
                if (std::optional<double> playhead = old.playhead(t)) {
                    record.position = playhead;
                    record.positionAt = t;
                }
            }
        }

        // The helper's report decides play state and playhead when it is about this song.
        if (const std::optional<SystemPlayhead> latest = m_services.nowPlaying->latest();
            latest && latest->bundle == neteaseBundle && (latest->title.isEmpty() || latest->title == song.title)) {
            const double hp = capped(helperPlayhead(*latest, t), song.duration);
            record.state = latest->playing ? PlayState::playing : PlayState::paused;
            record.position = hp;
            record.positionAt = t;
            // The position is compared with the stored one as it is, not moved on since. Going
            // from 40 to 41 is no change, while going from 40 to 60 is a jump and announces one.
            if (!stored || !stored->position || stored->state != record.state
                || std::fabs(*stored->position - hp) > 1.5)
                changed = true;
        }

        if (changed) {
            record.updated = t;
            center.setRecord(record);
            center.writeLog(QStringLiteral("music netease state=") + PlayStates::rawValue(record.state)
                + QStringLiteral(" hasTitle=") + (record.title.isEmpty() ? u'0' : u'1') + QStringLiteral(" dur=")
                + QString::number(static_cast<qint64>(std::trunc(record.duration))));
            fetchNeteaseExtras(center, song);
            center.changed();
        } else {
            // The position is stored on quiet reads too, so it stays fresh, but without a log line
            // or change notice, and updated keeps its old value.
            if (record.position)
                center.setRecord(record);
            fetchNeteaseExtras(center, song);
        }
        return;
    }

    // Without a song of its own record, what NetEase's MPRIS interface tells is its record.
    if (stored && MusicCenter::readOverBus(*stored))
        return;
    if (applyHelperSong(center, netease, neteaseBundle, t))
        return;
    if (out) {
        // The placeholder is set once. Later reads recognise it by its key and return, which
        // avoids a change notice on each of them.
        if (stored && stored->key == QLatin1String("unknown") && stored->state == PlayState::playing)
            return;
        NowPlaying placeholder;
        placeholder.player = netease;
        placeholder.state = PlayState::playing;
        placeholder.source = localFile;
        placeholder.key = QStringLiteral("unknown");
        placeholder.updated = t;
        center.setRecord(placeholder);
        dropNeteaseRecord(center);
        center.changed();
        return;
    }
    if (stored) {
        center.removeRecord(netease);
        dropNeteaseRecord(center);
        center.changed();
    }
}

// Returns true when the helper's report became the record, and false to let the caller go on to
// its fallbacks. The report must be younger than snapshotLifetime, come from this bundle and have
// a title.
bool NeteaseMusicReader::applyHelperSong(MusicCenter& center, MusicPlayerID player, const QString& bundle, double up)
{
    if (!center.running(player))
        return false;
    const std::optional<SystemPlayhead> latest = m_services.nowPlaying->latest();
    if (!latest)
        return false;
    if (m_services.wallClock() - latest->reportedAt >= snapshotLifetime)
        return false;
    if (latest->bundle != bundle || latest->title.isEmpty())
        return false;

    const QString key = latest->title + unitSeparator + latest->artist;
    const PlayState state = latest->playing ? PlayState::playing : PlayState::paused;
    auto existing = center.now().find(player);
    // Worked out before setRecord, because afterwards the comparison would be against the new
    // record itself. Album and duration are stored on each read but do not count as a change.
    const bool changed = existing == center.now().end() || existing->second.title != latest->title
        || existing->second.artist != latest->artist || existing->second.state != state || existing->second.key != key;

    NowPlaying record;
    record.player = player;
    record.title = latest->title;
    record.artist = latest->artist;
    record.album = latest->album;
    record.state = state;
    record.source = systemSource;
    record.key = key;
    record.updated = up;
    record.duration = latest->duration;
    record.position = helperPosition(*latest, up);
    record.positionAt = up;
    center.setRecord(record);

    if (changed) {
        center.writeLog(QStringLiteral("music ") + MusicPlayerIDs::rawValue(player) + QStringLiteral(" helper hasTitle=1"));
        center.changed();
    }
    MusicReaderState& readerState = center.readerState();
    if (key != readerState.lyricForKey && key != readerState.lyricInflight) {
        readerState.lyricInflight = key;
        m_readers.fetchMatchedLyrics(center, player, key, latest->title, latest->artist, latest->duration);
    }
    return true;
}

void NeteaseMusicReader::readQQ(MusicCenter& center)
{
    const MusicPlayerID qq = MusicPlayerID::qqmusic;
    MusicReaderState& state = center.readerState();
    auto existing = center.now().find(qq);
    // A record from QQ Music's own MPRIS interface is not read again through the helper.
    if (existing != center.now().end()
        && (existing->second.source == simulated || MusicCenter::readOverBus(existing->second)))
        return;

    std::optional<SystemPlayhead> latest;
    if (center.running(qq)) {
        latest = m_services.nowPlaying->latest();
        // A stale report, one from another player and one without a title are all turned into no
        // report. The code below then has just two cases, and a player that is not running falls
        // into the second.
        if (latest
            && !(m_services.wallClock() - latest->reportedAt < snapshotLifetime && latest->bundle == qqBundle
                && !latest->title.isEmpty()))
            latest.reset();
    }

    if (latest) {
        const double t = center.uptime();
        const QString key = latest->title + unitSeparator + latest->artist;
        const PlayState playState = latest->playing ? PlayState::playing : PlayState::paused;
        const bool changed = existing == center.now().end() || existing->second.title != latest->title
            || existing->second.artist != latest->artist || existing->second.state != playState
            || existing->second.key != key;
        NowPlaying record;
        record.player = qq;
        record.title = latest->title;
        record.artist = latest->artist;
        record.album = latest->album;
        record.state = playState;
        record.source = systemSource;
        record.key = key;
        record.updated = t;
        record.duration = latest->duration;
        record.position = helperPosition(*latest, t);
        record.positionAt = t;
        center.setRecord(record);
        if (changed) {
            center.writeLog(QStringLiteral("music qq state=") + (latest->playing ? QStringLiteral("playing") : QStringLiteral("paused"))
                + QStringLiteral(" title=1"));
            center.changed();
        }
        // QQ Music has lyric fields of its own, so its fetches do not disturb those of NetEase. A
        // key that is held or in flight is not asked for again, and others wait for
        // qqLyricRetryAt.
        if (state.qqLyricKey != key && state.qqLyricInflight != key && t >= state.qqLyricRetryAt) {
            state.qqLyricInflight = key;
            m_readers.fetchMatchedLyrics(center, qq, key, latest->title, latest->artist, latest->duration);
        }
        return;
    }

    // Only a record taken from the helper is removed. Clearing the retry time lets the next song
    // ask for lyrics at once.
    if (existing != center.now().end() && existing->second.source == systemSource) {
        center.removeRecord(qq);
        state.qqLyricRetryAt = 0;
        state.qqLyricLines.clear();
        state.qqLyricKey.clear();
        state.qqLyricInflight.clear();
        center.changed();
    }
}
