#pragma once

#include "widgets/music/MusicCatalog.h"
#include "widgets/music/NeteaseRecords.h"

#include <QImage>
#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

class MusicCenter;
class MusicReaders;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class ScriptControl;
class SerialQueue;

// Covers and synchronised lyrics: the players' own pictures (MPRIS mpris:artUrl), pictures at web
// addresses, NetEase's lyric web interface and the lyric-match service. Requests share the centre's
// one network manager; bodies are parsed and pictures decoded on a worker queue, and every answer is
// applied on the main thread, dropped when the centre is gone or the track is no longer current.
//
// Addresses handed in from outside (a player's artUrl, a cover named by the lyric-match service, a
// picture address from NetEase's storage) are fetched only over https (a player's artUrl may also name
// a local file), and no answer is taken past 10 MiB.
class MusicDownloads final : public QObject {
public:
    struct Endpoints {
        // NetEase's web site: the lyric interface's host and the Referer it expects.
        QUrl netease = QUrl(QStringLiteral("https://music.163.com/"));
        // The lyric-match service; empty: none runs, and nothing is asked.
        QUrl lyricMatch;
    };

    static constexpr qint64 maxBytes = 10 * 1024 * 1024;
    // Pictures are scaled on reading so that neither side exceeds this, in pixels.
    static constexpr int pictureSide = 400;
    static constexpr int timeoutMs = 8000;
    // A failed lyric request is not repeated before this many seconds.
    static constexpr double lyricRetrySeconds = 20;

    // `scripts` reads the players' artUrl; `readers` is where a cover found with lyrics is fetched, so an
    // override of that call is seen.
    MusicDownloads(std::shared_ptr<QNetworkAccessManager> network, Endpoints endpoints, ScriptControl& scripts,
        MusicReaders& readers);
    ~MusicDownloads() override;

    void fetchArtwork(MusicCenter& center, MusicPlayerID player, const QString& key);
    void fetchRemoteArtwork(MusicCenter& center, MusicPlayerID player, const QString& key, const QUrl& url);
    void fetchLyrics(MusicCenter& center, const QString& songID);
    void fetchMatchedLyrics(MusicCenter& center, MusicPlayerID player, const QString& key, const QString& title,
        const QString& artist, double duration);
    // Drops every answer still to come.
    void stop();

    // A picture from encoded bytes: nothing for data that is no image or claims more pixels than a
    // picture of this size can hold; scaled on reading to at most pictureSide pixels a side.
    static QImage decodePicture(const QByteArray& data);
    // The lyric of NetEase's answer ("lrc" → "lyric"); empty for any other body.
    static std::vector<NeteaseReader::Line> neteaseLyric(const QByteArray& body);
    struct Matched {
        std::vector<NeteaseReader::Line> lines;
        QString cover;
    };
    // The lyric-match answer: lines only when "ok" is true; a body that is no JSON object gives nothing.
    static Matched matchedLyric(const QByteArray& body);

private:
    // Sends a request whose answer is cut off past maxBytes; `done` gets the status (0 without an HTTP
    // answer, or when cut off) and the body, on the main thread.
    void send(QNetworkReply* reply, std::function<void(int status, const QByteArray& body)> done);
    QNetworkRequest request(const QUrl& url) const;
    void takePlayerPicture(MusicCenter& center, MusicPlayerID player, const QString& key, const QUrl& url, int error);

    std::shared_ptr<QNetworkAccessManager> m_network;
    Endpoints m_endpoints;
    ScriptControl& m_scripts;
    MusicReaders& m_readers;
    std::unique_ptr<SerialQueue> m_queue;
};
