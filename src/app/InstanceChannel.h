#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The per-user local socket between copies of tarnlight. A copy that gives way hands the running one
// "reopen" or the "tarnlight:" links it was started with, one message per line, then exits.
//
// The socket lives in $XDG_RUNTIME_DIR (or a 0700 folder of ours under /tmp) and the server only reads
// from peers of the same user: a message can open the settings window or post a notice, so another
// local user must not be able to send one.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    static QString defaultSocketPath();

    // Starts serving; a socket file left by a copy that died is replaced. False when another copy serves
    // there: of two copies that try at the same moment, exactly one gets the channel. Only on the
    // channel's own thread; false on any other.
    bool listen();
    const QString& socketPath() const { return m_path; }

    // Sends `messages` to the running copy, waiting at most `timeoutSeconds`; false when nobody answered.
    // A message holding a control character is never sent, and neither is any other of the batch.
    static bool send(const QString& socketPath, const std::vector<std::string>& messages, double timeoutSeconds);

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

    QString m_path;
    QLocalServer* m_server = nullptr;
};
