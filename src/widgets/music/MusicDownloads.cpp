/*
 * Fetches cover pictures and lyrics for the music players and stores them in MusicCenter. Network
 * replies come in through send(), pictures are decoded and lyrics parsed on one serial queue, and
 * results return through runOnMain(), because the centre belongs to the main thread. The track may
 * change meanwhile, so a result is stored only if the player's record still has the key the
 * request was made for. In-flight keys and lyric retry times live in the centre's reader state,
 * shared with the readers. Callbacks hold the centre as a plain pointer, so it must outlive them,
 * while this object is watched through a QPointer.
 */
#include "widgets/music/MusicDownloads.h"

#include "platform/MainThread.h"
#include "platform/Picture.h"
#include "platform/SerialQueue.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicReaders.h"
#include "widgets/music/ScriptControl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

namespace {

const QByteArray userAgent = QByteArrayLiteral("Mozilla/5.0");

// Guards the song id that fetchLyrics() pastes into a query without escaping: "12345" passes,
// "12&lv=0" does not. Empty text is refused too, so a record without an id sends no request.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

QString name(MusicPlayerID player)
{
    return MusicPlayerIDs::rawValue(player);
}

// A picture read from a local file a player names: a regular file of at most maxBytes.
QByteArray readLocalPicture(const QString& path)
{
    // A failed read becomes empty bytes, so the caller needs no separate error path before
    // decoding.
    return Picture::readFile(path, Picture::Limits { std::size_t(MusicDownloads::maxBytes) }).value_or(QByteArray());
}

}

// The scripts and readers are kept as references and must outlive this object. Pictures and lyrics
// share the one queue, so a long decode delays the lyric parse queued behind it.
MusicDownloads::MusicDownloads(
    std::shared_ptr<QNetworkAccessManager> network, Endpoints endpoints, ScriptControl& scripts, MusicReaders& readers)
    : m_network(std::move(network))
    , m_endpoints(std::move(endpoints))
    , m_scripts(scripts)
    , m_readers(readers)
    , m_queue(std::make_unique<SerialQueue>("tarnlight.music.art", SerialQueue::Priority::Utility))
{
}

MusicDownloads::~MusicDownloads()
{
    stop();
}

// The destructor calls this as well, so after an explicit stop the queue is stopped a second time.
void MusicDownloads::stop()
{
    m_queue->stop();
}

QImage MusicDownloads::decodePicture(const QByteArray& data)
{
    // A header may claim any size; nothing larger than a big cover is ever allocated.
    const Picture::Limits limits { std::size_t(maxBytes), 8192LL * 8192, 64 };
    // The pixel limit is 8192 x 8192 = 67,108,864, a bound on area, while maxBytes bounds the
    // encoded data.
    QImage image = Picture::decode(data, limits, pictureSide);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    return image;
}

// Reads the text at lrc.lyric. A missing level yields an undefined value rather than an error, so
// a malformed body and a song without lyrics both give an empty list, and fetchLyrics() treats
// both as an answer, not a failure.
std::vector<NeteaseReader::Line> MusicDownloads::neteaseLyric(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue lyric = document.object().value(QStringLiteral("lrc")).toObject().value(QStringLiteral("lyric"));
    if (!document.isObject() || !lyric.isString())
        return {};
    return NeteaseReader::parseLRC(lyric.toString());
}

// The two parts are independent: lines are read only when "ok" is the boolean true, but a cover is
// taken either way. So {"ok":false,"cover":"x"} gives no lines and the cover "x".
MusicDownloads::Matched MusicDownloads::matchedLyric(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    Matched matched;
    if (object.value(QStringLiteral("ok")) == QJsonValue(true))
        matched.lines = NeteaseReader::parseLRC(object.value(QStringLiteral("lyric")).toString());
    if (const QJsonValue cover = object.value(QStringLiteral("cover")); cover.isString())
        matched.cover = cover.toString();
    return matched;
}

QNetworkRequest MusicDownloads::request(const QUrl& url) const
{
    QNetworkRequest request(url);
    // A stalled transfer is aborted after this time and still emits finished, so the callback in
    // send() runs instead of waiting forever.
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("User-Agent", userAgent);
    // A web service's redirect is not followed to wherever it points: only to https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Reports each reply to `done` once, with status 0 and an empty body when there was no HTTP status
// or the body was too large; callers test for 0 rather than for network errors. The finished
// handler is tied to this object, so `done` is not called after its destruction.
void MusicDownloads::send(QNetworkReply* reply, std::function<void(int status, const QByteArray& body)> done)
{
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        // The announced total is tested too, so an oversized body is dropped before it has all
        // arrived; an unknown total is -1 and passes. The flag must be set before abort(), which
        // emits finished at once.
        if (received > maxBytes || total > maxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, done = std::move(done)] {
        // The reply is still emitting its signal here, so it may not be deleted directly.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An aborted reply can already carry a valid status such as 200, hence the separate flag.
        if (*tooLarge || !status.isValid()) {
            done(0, {});
            return;
        }
        const QByteArray body = reply->readAll();
        // The size is measured again on the bytes actually read; a body of exactly maxBytes is
        // still accepted.
        done(body.size() > maxBytes ? 0 : status.toInt(), body.size() > maxBytes ? QByteArray() : body);
    });
}

// --- Pictures ---

void MusicDownloads::fetchArtwork(MusicCenter& center, MusicPlayerID player, const QString& key)
{
    if (key.isEmpty())
        return;
    if (auto art = center.artwork().find(player); art != center.artwork().end() && art->second.key == key)
        return;
    if (!MusicCenter::player(player).scripted())
        return;
    // A player that is not running is not asked by script. The empty address leads
    // takePlayerPicture() to its last branch, which only logs.
    if (!center.running(player)) {
        takePlayerPicture(center, player, key, {}, ScriptAnswer::notRunning);
        return;
    }
    MusicCenter* target = &center;
    QPointer<MusicDownloads> self(this);
    m_scripts.script(center, player, ScriptOperation::artworkURL,
        [self, target, player, key](const std::optional<QVariantList>& items, int error) {
            if (!self)
                return;
            QUrl url;
            // Only a string in first place counts. With anything else the address stays empty, and
            // StrictMode makes malformed text invalid, so both end in the log line for a missing
            // picture.
            if (items && !items->isEmpty() && items->at(0).metaType().id() == QMetaType::QString)
                url = QUrl(items->at(0).toString(), QUrl::StrictMode);
            self->takePlayerPicture(*target, player, key, url, error);
        });
}

// Takes the picture from an https address or a local file, the two kinds a player's own script
// answer may name. `error` is used only in the log line written when neither applies.
void MusicDownloads::takePlayerPicture(
    MusicCenter& center, MusicPlayerID player, const QString& key, const QUrl& url, int error)
{
    MusicCenter* target = &center;
    // Stored only while the track is still the one the picture belongs to, as every download is.
    auto store = [target, player, key](const QImage& image) {
        auto record = target->now().find(player);
        if (image.isNull() || record == target->now().end() || record->second.key != key)
            return;
        target->setArtwork(player, { key, image });
        target->changed();
    };

    if (url.isValid() && url.scheme() == QLatin1String("https")) {
        // Built apart from request(), so no User-Agent header is set here; the timeout and
        // redirect policy are the same.
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QPointer<MusicDownloads> self(this);
        send(m_network->get(request), [self, target, store](int status, const QByteArray& body) {
            // Whatever the status: a picture is a picture.
            if (!self || body.isEmpty() || status == 0)
                return;
            self->m_queue->async([target, store, body] {
                QImage image = decodePicture(body);
                runOnMain(target, [store, image] { store(image); });
            });
        });
        return;
    }
    if (url.isValid() && url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // The file is read inside the queued task as well, so a slow disk does not hold up the
        // calling thread.
        m_queue->async([target, store, path] {
            QImage image = decodePicture(readLocalPicture(path));
            runOnMain(target, [store, image] { store(image); });
        });
        return;
    }
    // No address, or one of another scheme: no picture.
    if (player == MusicPlayerID::appleMusic)
        center.writeLog(QStringLiteral("music appleMusic no artwork (") + QString::number(error) + u')');
    else
        center.writeLog(QStringLiteral("music ") + name(player) + QStringLiteral(" no artwork url (")
            + QString::number(error) + u')');
}

// Fetches a cover from an address the player did not supply by script. Unlike takePlayerPicture(),
// it marks the key as in flight, insists on status 200 and takes no local files.
void MusicDownloads::fetchRemoteArtwork(MusicCenter& center, MusicPlayerID player, const QString& key, const QUrl& url)
{
    MusicReaderState& state = center.readerState();
    if (auto art = center.artwork().find(player); art != center.artwork().end() && art->second.key == key)
        return;
    if (state.artInflight == key)
        return;
    // An address from outside is fetched over https only: file:, qrc: and the like are never opened.
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return;
    state.artInflight = key;
    MusicCenter* target = &center;
    QPointer<MusicDownloads> self(this);
    send(m_network->get(request(url)), [self, target, player, key](int status, const QByteArray& body) {
        auto apply = [target, player, key](const QImage& image) {
            MusicReaderState& state = target->readerState();
            // Only this request's own mark is cleared. If A is in flight and the track changes to
            // B, the mark becomes B; A's late answer leaves it alone, and its picture then fails
            // the record test below.
            if (state.artInflight == key)
                state.artInflight.clear();
            auto record = target->now().find(player);
            if (image.isNull() || record == target->now().end() || record->second.key != key)
                return;
            target->setArtwork(player, { key, image });
            target->writeLog(QStringLiteral("music ") + name(player) + QStringLiteral(" artwork ")
                + QString::number(image.width()) + u'x' + QString::number(image.height()));
            target->changed();
        };
        if (!self || status != 200 || body.isEmpty()) {
            // The null image stores nothing; the call is made to release the in-flight key so the
            // cover can be requested again.
            apply(QImage());
            return;
        }
        self->m_queue->async([target, apply, body] {
            QImage image = decodePicture(body);
            runOnMain(target, [apply, image] { apply(image); });
        });
    });
}

// --- Lyrics ---

void MusicDownloads::fetchLyrics(MusicCenter& center, const QString& songID)
{
    if (!allDigits(songID))
        return;
    // The path is absolute, so it replaces any path in the configured endpoint.
    QUrl url = m_endpoints.netease.resolved(QUrl(QStringLiteral("/api/song/lyric")));
    url.setQuery(QStringLiteral("id=") + songID + QStringLiteral("&lv=1&kv=1&tv=-1"));
    if (!url.isValid())
        return;
    center.readerState().lyricInflight = songID;
    QNetworkRequest req = request(url);
    req.setRawHeader("Referer", m_endpoints.netease.resolved(QUrl(QStringLiteral("/"))).toEncoded());
    MusicCenter* target = &center;
    QPointer<MusicDownloads> self(this);
    send(m_network->get(req), [self, target, songID](int status, const QByteArray& body) {
        auto apply = [target, songID](bool answered, const std::vector<NeteaseReader::Line>& lines) {
            MusicReaderState& state = target->readerState();
            auto record = target->now().find(MusicPlayerID::netease);
            // Both must still match: the mark shows that no other request took over, the record
            // that the song is still the current one.
            if (state.lyricInflight != songID || record == target->now().end() || record->second.key != songID)
                return;
            state.lyricInflight.clear();
            if (!answered) {
                // A failure sets only the retry time; the stored lyrics and their key stay as they
                // were.
                state.lyricRetryAt = target->uptime() + lyricRetrySeconds;
                target->writeLog(QStringLiteral("music netease lyric failed"));
                return;
            }
            state.lyricForKey = songID;
            state.lyricLines = lines;
            target->writeLog(QStringLiteral("music netease lyric lines=") + QString::number(lines.size()));
            // An empty answer is still stored under its key above, but with no line to show there
            // is no change to announce.
            if (!lines.empty())
                target->changed();
        };
        if (!self || status != 200) {
            runOnMain(target, [apply] { apply(false, {}); });
            return;
        }
        self->m_queue->async([target, apply, body] {
            std::vector<NeteaseReader::Line> lines = neteaseLyric(body);
            runOnMain(target, [apply, lines = std::move(lines)] { apply(true, lines); });
        });
    });
}

void MusicDownloads::fetchMatchedLyrics(MusicCenter& center, MusicPlayerID player, const QString& key,
    const QString& title, const QString& artist, double duration)
{
    // No lyric-match service runs for this program until an address is set.
    if (m_endpoints.lyricMatch.isEmpty() || !m_endpoints.lyricMatch.isValid())
        return;
    QNetworkRequest req = request(m_endpoints.lyricMatch);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // JSON has no infinity or NaN, so a duration that is not finite is sent as 0.
    QJsonObject body { { QStringLiteral("title"), title }, { QStringLiteral("artist"), artist },
        { QStringLiteral("duration"), std::isfinite(duration) ? duration : 0.0 } };
    MusicCenter* target = &center;
    QPointer<MusicDownloads> self(this);
    send(m_network->post(req, QJsonDocument(body).toJson(QJsonDocument::Compact)),
        [self, target, player, key](int status, const QByteArray& answer) {
            // Every player other than qqmusic uses the netease fields and the netease record,
            // whereas the cover below is requested for `player` itself.
            const bool qq = player == MusicPlayerID::qqmusic;
            auto apply = [self, target, player, key, qq](bool answered, const Matched& matched) {
                MusicReaderState& state = target->readerState();
                QString& inflight = qq ? state.qqLyricInflight : state.lyricInflight;
                auto record = target->now().find(qq ? MusicPlayerID::qqmusic : MusicPlayerID::netease);
                // This method does not set the in-flight key itself, unlike fetchLyrics(); the
                // caller must have set it to `key`, or the answer is dropped here.
                if (inflight != key || record == target->now().end() || record->second.key != key)
                    return;
                inflight.clear();
                const QString who = qq ? QStringLiteral("qq") : QStringLiteral("netease");
                if (!answered) {
                    (qq ? state.qqLyricRetryAt : state.lyricRetryAt) = target->uptime() + lyricRetrySeconds;
                    target->writeLog(QStringLiteral("music ") + who + QStringLiteral(" lyric failed"));
                    return;
                }
                (qq ? state.qqLyricKey : state.lyricForKey) = key;
                (qq ? state.qqLyricLines : state.lyricLines) = matched.lines;
                target->writeLog(
                    QStringLiteral("music ") + who + QStringLiteral(" lyric lines=") + QString::number(matched.lines.size()));
                const QUrl cover(matched.cover, QUrl::StrictMode);
                // The cover is requested even when no lines matched. `self` is tested again
                // because this runs later on the main thread, and the readers are reached through
                // it.
                if (!matched.cover.isEmpty() && cover.isValid() && self)
                    self->m_readers.fetchRemoteArtwork(*target, player, key, cover);
                if (!matched.lines.empty())
                    target->changed();
            };
            if (!self || status != 200) {
                runOnMain(target, [apply] { apply(false, {}); });
                return;
            }
            self->m_queue->async([target, apply, answer] {
                Matched matched = matchedLyric(answer);
                runOnMain(target, [apply, matched = std::move(matched)] { apply(true, matched); });
            });
        });
}
