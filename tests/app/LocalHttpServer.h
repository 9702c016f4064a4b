#pragma once

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

// A tiny HTTP server on 127.0.0.1 for tests: each path answers with a fixed status and body, or never
// answers at all (a stall).
class LocalHttpServer : public QTcpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool stall = false;
    };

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

    QMap<QString, Response> routes;
    QStringList requests;
    QList<QByteArray> headers;

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        QByteArray head = buffer.left(buffer.indexOf("\r\n\r\n"));
        buffer.clear();
        QByteArray path = head.split(' ').value(1);
        requests << QString::fromUtf8(path);
        headers << head;
        Response r = routes.value(QString::fromUtf8(path), Response { 404, "not found" });
        if (r.stall)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status)
            + " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(r.body.size())
            + "\r\nConnection: close\r\n\r\n" + r.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QMap<QTcpSocket*, QByteArray> m_buffers;
};
