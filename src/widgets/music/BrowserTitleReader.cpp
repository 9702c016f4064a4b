/*
 * Finds a track name in the window titles of browsers and keeps it as a record of the music
 * centre. read() gathers process ids and hands the window list to a queue, titleIn() picks the
 * title there, and apply() stores it back on the main thread. One query runs at a time: read()
 * sets the flag and apply() clears it, so a query has to end in apply() even when it finds
 * nothing.
 */
#include "widgets/music/BrowserTitleReader.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/WindowServer.h"
#include "widgets/music/MusicCenter.h"

namespace {

const QString separator = QStringLiteral(" - YouTube Music");

}

BrowserTitleReader::BrowserTitleReader(std::shared_ptr<const WindowServer> windows)
    : m_windows(std::move(windows))
    , m_queue(std::make_unique<SerialQueue>("tarnlight.music.windows", SerialQueue::Priority::Utility))
{
}

BrowserTitleReader::~BrowserTitleReader()
{
    stop();
}

void BrowserTitleReader::stop()
{
    m_queue->stop();
}

// "Song - YouTube Music - Browser" gives "Song". The last separator counts, so a track name that
// contains it stays whole; a window with nothing before it is passed over for the next.
std::optional<QString> BrowserTitleReader::titleIn(const std::vector<ServerWindow>& windows, const QSet<qint64>& pids)
{
    for (const ServerWindow& window : windows) {
        if (!window.ownerPID || !pids.contains(*window.ownerPID))
            continue;
        // The end of a cut name is missing, and with it the separator's last occurrence.
        if (window.layer != 0 || !window.name || window.nameCut)
            continue;
        const qsizetype at = window.name->lastIndexOf(separator);
        if (at < 0)
            continue;
        const QString title = window.name->left(at).trimmed();
        if (!title.isEmpty())
            return title;
    }
    return std::nullopt;
}

void BrowserTitleReader::read(MusicCenter& center)
{
    const MusicPlayerID youtube = MusicPlayerID::youtubeMusic;
    // With neither a browser nor the app running no window can match, so a leftover record goes at
    // once, without a query.
    if (!center.browserRunning() && !center.running(youtube)) {
        if (center.now().contains(youtube)) {
            center.removeRecord(youtube);
            center.changed();
        }
        return;
    }

    // Collected before the queue takes over, so the centre is not read from its thread.
    QSet<qint64> pids;
    QStringList bundleIDs = MusicCenter::browsers();
    bundleIDs << MusicCenter::player(youtube).bundleIDs;
    for (const QString& bundleID : std::as_const(bundleIDs)) {
        for (qint64 pid : center.processIDs(bundleID))
            pids.insert(pid);
    }

    MusicReaderState& state = center.readerState();
    if (state.browserQueryRunning)
        return;
    state.browserQueryRunning = true;

    MusicCenter* target = &center;
    // This reader outlives no centre it reads for (the centre owns its readers), and its queue stops
    // before it goes; an answer for a centre that is gone is dropped by runOnMain.
    m_queue->async([windows = m_windows, pids, target] {
        // A window list that cannot be read leaves the title unset, and apply() treats that like a
        // title not found.
        std::optional<QString> title;
        if (std::optional<std::vector<ServerWindow>> list = windows->windows())
            title = titleIn(*list, pids);
        runOnMain(target, [target, title] { apply(*target, title); });
    });
}

void BrowserTitleReader::apply(MusicCenter& center, const std::optional<QString>& title)
{
    const MusicPlayerID youtube = MusicPlayerID::youtubeMusic;
    // Cleared before the early returns below; left set, it would make read() give up from then on.
    center.readerState().browserQueryRunning = false;
    auto existing = center.now().find(youtube);
    const bool present = existing != center.now().end();
    // The desktop app's MPRIS interface tells more than a window title.
    if (present && (existing->second.source == QLatin1String("simulated") || MusicCenter::readOverBus(existing->second)))
        return;
    if (title) {
        // The same title again changes nothing and is not announced.
        if (present && existing->second.title == *title)
            return;
        NowPlaying record;
        record.player = youtube;
        record.title = *title;
        // A window title does not tell whether the track plays.
        record.state = PlayState::unknown;
        record.source = QStringLiteral("window-title");
        record.key = *title;
        record.updated = center.uptime();
        center.setRecord(record);
        center.writeLog(QStringLiteral("music youtubeMusic tab title found"));
        center.changed();
        return;
    }
    if (!present)
        return;
    center.removeRecord(youtube);
    center.changed();
}
