#include "app/InstanceChannel.h"

#include "records/UniqueFd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line longer than this is no message of ours.
constexpr qsizetype maxLine = 8192;

// A control character has no place in a message; a line feed inside one would make it two.
bool hasControl(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Holds an exclusive lock on an open file until it goes out of scope; without the file it holds
// nothing, and binding goes on unguarded rather than not at all.
class FileLock {
public:
    explicit FileLock(int fd)
        : m_fd(fd)
    {
        if (m_fd.valid())
            ::flock(m_fd.get(), LOCK_EX);
    }

private:
    UniqueFd m_fd;
};

bool peerIsSameUser(QLocalSocket* socket)
{
    ucred cred {};
    socklen_t size = sizeof cred;
    int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == getuid();
}

}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
{
}

// Closing the server removes its socket file, so the next copy finds the channel free.
InstanceChannel::~InstanceChannel()
{
    delete m_server;
}

QString InstanceChannel::defaultSocketPath()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/'))
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/tarnlight.sock");
    QString folder = QStringLiteral("/tmp/tarnlight-%1").arg(getuid());
    ::mkdir(folder.toLocal8Bit().constData(), 0700);
    struct stat st { };
    // Someone else's folder of that name must not receive our socket.
    if (::lstat(folder.toLocal8Bit().constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    ::chmod(folder.toLocal8Bit().constData(), 0700);
    return folder + QStringLiteral("/tarnlight.sock");
}

bool InstanceChannel::listen()
{
    if (m_path.isEmpty())
        return false;
    if (m_server && m_server->isListening())
        return true;
    // The server is the channel's child and takes its events on the channel's thread. Made on another
    // thread it would get no parent and no event loop: it would never accept, and nothing would free it.
    if (QThread::currentThread() != thread()) {
        emit logLine(QStringLiteral("instance channel: not listening from another thread"));
        return false;
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    }
    // Qt replaces an existing socket file when it listens, so ask first whether a copy answers there: a
    // second server must never take the channel from a running copy. A file nobody answers on was left
    // by a copy that died. The lock makes asking and binding one step: two copies starting together
    // could otherwise both find nobody, and the second would remove the first one's socket.
    QByteArray lockPath = (m_path + QStringLiteral(".lock")).toLocal8Bit();
    FileLock lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(200))
        return false;
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            emit logLine(QStringLiteral("instance channel: refused a peer of another user"));
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void InstanceChannel::readFrom(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(maxLine + 1);
        if (line.endsWith('\n'))
            line.chop(1);
        else {
            emit logLine(QStringLiteral("instance channel: ignored an overlong message"));
            socket->abort();
            return;
        }
        auto message = parse(line);
        if (!message) {
            emit logLine(QStringLiteral("instance channel: ignored a malformed message"));
            continue;
        }
        socket->write("ok\n");
        if (message->kind == Message::Kind::reopen)
            emit reopenRequested();
        else
            emit urlReceived(message->url);
    }
    if (socket->bytesAvailable() > maxLine) {
        emit logLine(QStringLiteral("instance channel: ignored an overlong message"));
        socket->abort();
    }
}

std::optional<InstanceChannel::Message> InstanceChannel::parse(const QByteArray& line)
{
    if (line == "reopen")
        return Message { Message::Kind::reopen, {} };
    if (line.startsWith("url ")) {
        QByteArray url = line.mid(4);
        if (isLink(url))
            return Message { Message::Kind::url, QString::fromUtf8(url) };
    }
    return std::nullopt;
}

bool InstanceChannel::isLink(QByteArrayView text)
{
    constexpr QByteArrayView scheme = "tarnlight:";
    return text.size() > scheme.size() && text.first(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0
        && !hasControl(text);
}

bool InstanceChannel::send(const QString& socketPath, const std::vector<std::string>& messages, double timeoutSeconds)
{
    if (socketPath.isEmpty())
        return false;
    for (const auto& m : messages) {
        if (hasControl(QByteArrayView(m.data(), static_cast<qsizetype>(m.size()))))
            return false;
    }
    QElapsedTimer timer;
    timer.start();
    auto left
        = [&] { return std::max(0, static_cast<int>(timeoutSeconds * 1000) - static_cast<int>(timer.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(left()))
        return false;
    for (const auto& m : messages) {
        socket.write(QByteArray::fromStdString(m));
        socket.write("\n");
    }
    if (!socket.waitForBytesWritten(left()))
        return false;
    // The running copy answers each message it took; waiting for them keeps this copy alive until the
    // messages are read.
    std::size_t acknowledged = 0;
    while (acknowledged < messages.size() && left() > 0) {
        if (!socket.canReadLine() && !socket.waitForReadyRead(left()))
            break;
        while (socket.canReadLine()) {
            socket.readLine();
            ++acknowledged;
        }
    }
    socket.disconnectFromServer();
    return acknowledged == messages.size();
}
