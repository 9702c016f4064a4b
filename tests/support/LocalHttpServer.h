#pragma once

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// A tiny HTTP server on 127.0.0.1 for tests: each path answers with a fixed status and body, or never
// answers at all (a stall), or sends its body one byte at a time (a slow link that never falls silent),
// or drops the connection unanswered, or waits until the test releases it, or redirects elsewhere. A
// route is found by the whole target first, then by its path without the query. Request heads and
// bodies are kept in arrival order. Large bodies are written as the socket takes them.
class LocalHttpServer : public QTcpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool stall = false;
        int trickleMs = 0; // the pause before each byte of the body
        bool close = false; // the connection is closed without an answer
        bool hold = false; // answered only by release()
        QByteArray contentType = "application/json";
        QByteArray location; // sent as the Location header, for redirects
    };

    // A 302 answer sending the client to `location`.
    static Response redirectTo(QByteArray location)
    {
        Response r { 302, "" };
        r.location = std::move(location);
        return r;
    }

    LocalHttpServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    // Answers every held request, oldest first, with the response given.
    void release(const Response& response)
    {
        QList<QPointer<QTcpSocket>> held = m_held;
        m_held.clear();
        for (const QPointer<QTcpSocket>& socket : held)
            if (socket)
                send(socket, response);
    }
    qsizetype heldCount() const { return m_held.size(); }

    QMap<QString, Response> routes;
    QStringList requests;
    QList<QByteArray> headers;
    QList<QByteArray> bodies;

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        QByteArray body = buffer.mid(headEnd + 4, length);
        buffer.clear();
        QByteArray path = head.split(' ').value(1);
        requests << QString::fromUtf8(path);
        headers << head;
        bodies << body;
        const QString target = QString::fromUtf8(path);
        Response r = routes.contains(target) ? routes.value(target)
                                             : routes.value(target.section(QLatin1Char('?'), 0, 0),
                                                 Response { 404, "not found" });
        if (r.stall)
            return;
        if (r.close) {
            socket->abort();
            return;
        }
        if (r.hold) {
            m_held << QPointer<QTcpSocket>(socket);
            return;
        }
        send(socket, r);
    }

    void send(QTcpSocket* socket, const Response& r)
    {
        QByteArray status = "HTTP/1.1 " + QByteArray::number(r.status)
            + " X\r\nContent-Type: " + r.contentType + "\r\nContent-Length: " + QByteArray::number(r.body.size())
            + (r.location.isEmpty() ? QByteArray() : "\r\nLocation: " + r.location) + "\r\nConnection: close\r\n\r\n";
        if (r.trickleMs <= 0) {
            socket->write(status + r.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(status);
        auto* timer = new QTimer(socket);
        auto left = std::make_shared<QByteArray>(r.body);
        connect(timer, &QTimer::timeout, socket, [socket, timer, left] {
            socket->write(left->left(1));
            left->remove(0, 1);
            if (left->isEmpty()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(r.trickleMs);
    }

    QMap<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};
