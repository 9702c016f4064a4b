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

bool isOwnUser(const InstanceChannel::PeerUser& peerUser, const QLocalSocket& socket)
{
    return peerUser && peerUser(static_cast<int>(socket.socketDescriptor())) == getuid();
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Only from a folder of our own is another user's socket ours to remove: under a runtime folder that is
// not ours (another user's, reached through a borrowed environment) it may be that user's channel.
bool isOwnFolder(const QString& folder)
{
    struct stat st { };
    return ::stat(folder.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// What stands at the path when binding failed, in words for the user.
QString bindFailure(const QString& path, const QString& error)
{
    struct stat st { };
    if (::lstat(path.toLocal8Bit().constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is a folder").arg(path);
        if (!S_ISSOCK(st.st_mode))
            return QStringLiteral("%1 is not a socket").arg(path);
        if (st.st_uid != getuid())
            return QStringLiteral("%1 is another user's socket").arg(path);
    }
    return QStringLiteral("cannot serve %1: %2").arg(path, error);
}
}

std::optional<uid_t> InstanceChannel::peerUser(int socketDescriptor)
{
    ucred cred {};
    socklen_t size = sizeof cred;
    if (socketDescriptor < 0 || getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return std::nullopt;
    return cred.uid;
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

bool InstanceChannel::refuse(Refusal refusal, const QString& failure)
{
    m_refusal = refusal;
    m_failure = failure;
    return false;
}

bool InstanceChannel::listen()
{
    if (m_path.isEmpty())
        return refuse(Refusal::cannotServe, QStringLiteral("no private folder for the channel's socket"));
    if (m_server && m_server->isListening())
        return true;
    // The server is the channel's child and takes its events on the channel's thread. Made on another
    // thread it would get no parent and no event loop: it would never accept, and nothing would free it.
    if (QThread::currentThread() != thread()) {
        emit logLine(QStringLiteral("instance channel: not listening from another thread"));
        return refuse(Refusal::cannotServe, QStringLiteral("not listening from another thread"));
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
    if (probe.waitForConnected(200)) {
        const std::optional<uid_t> owner
            = m_peerUser ? m_peerUser(static_cast<int>(probe.socketDescriptor())) : std::nullopt;
        if (owner == getuid())
            return refuse(Refusal::ourCopyServes);
        probe.abort();
        const QString who = owner ? QStringLiteral("uid %1").arg(*owner) : QStringLiteral("an unknown user");
        emit logLine(
            QStringLiteral("instance channel: %1 answers as another user (%2), not a copy of ours").arg(m_path, who));
        if (!isOwnFolder(folderOf(m_path)))
            return refuse(Refusal::cannotServe, QStringLiteral("%1 is another user's socket").arg(m_path));
    }
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path))
        return refuse(Refusal::cannotServe, bindFailure(m_path, m_server->errorString()));
    m_refusal = Refusal::none;
    m_failure.clear();
    return true;
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isOwnUser(m_peerUser, *socket)) {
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

bool InstanceChannel::send(const QString& socketPath, const std::vector<std::string>& messages, double timeoutSeconds,
    const PeerUser& peerUser)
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
    // Links and "reopen" go to our own copy only, never to whoever else answers at the path.
    if (!isOwnUser(peerUser, socket)) {
        socket.abort();
        return false;
    }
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
