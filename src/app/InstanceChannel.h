#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The per-user local socket between copies of tarnlight. A copy that gives way hands the running one
// "reopen" or the "tarnlight:" links it was started with, one message per line, then exits.
//
// The socket lives in $XDG_RUNTIME_DIR (or a 0700 folder of ours under /tmp) and the server only reads
// from peers of the same user: a message can open the settings window or post a notice, so another
// local user must not be able to send one. Both ends check whose process is at the other end: a
// copy never hands its links to another user's socket either, which in a runtime folder others can
// write could stand at our path.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // Whose process holds the other end of a connected local socket (SO_PEERCRED); nothing when that
    // cannot be told. Tests stand in for it.
    using PeerUser = std::function<std::optional<uid_t>(int socketDescriptor)>;
    static std::optional<uid_t> peerUser(int socketDescriptor);

    explicit InstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    static QString defaultSocketPath();

    // Starts serving; a socket file left by a copy that died is replaced. False when another copy serves
    // there: of two copies that try at the same moment, exactly one gets the channel. Only on the
    // channel's own thread; false on any other. Another user's server answering at the path is no copy
    // of ours: it is logged, and replaced when the folder is our own; otherwise the channel cannot serve.
    bool listen();
    const QString& socketPath() const { return m_path; }

    // Why the last listen() gave false.
    enum class Refusal {
        none,
        ourCopyServes,
        cannotServe, // a folder at the path, another user's socket, an unwritable folder, another thread
    };
    Refusal refusal() const { return m_refusal; }
    // For `cannotServe`: one line naming the path and what stands in the way.
    const QString& failure() const { return m_failure; }

    void setPeerUser(PeerUser peerUser) { m_peerUser = std::move(peerUser); }

    // Sends `messages` to the running copy, waiting at most `timeoutSeconds`; false when nobody answered
    // or the server at the path is another user's. A message holding a control character is never sent,
    // and neither is any other of the batch.
    static bool send(const QString& socketPath, const std::vector<std::string>& messages, double timeoutSeconds,
        const PeerUser& peerUser = &InstanceChannel::peerUser);

    // One message as the running copy reads it; nothing when it is malformed.
    struct Message {
        enum class Kind {
            reopen,
            url,
        };
        Kind kind;
        QString url;
    };
    static std::optional<Message> parse(const QByteArray& line);

    // A link the channel carries: the scheme "tarnlight:" in any case and something after it, and no
    // control character, which could split it into two messages.
    static bool isLink(QByteArrayView text);

signals:
    void reopenRequested();
    void urlReceived(const QString& url);
    void logLine(const QString& line);

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    bool refuse(Refusal refusal, const QString& failure = {});

    QString m_path;
    QLocalServer* m_server = nullptr;
    PeerUser m_peerUser = &InstanceChannel::peerUser;
    Refusal m_refusal = Refusal::none;
    QString m_failure;
};
