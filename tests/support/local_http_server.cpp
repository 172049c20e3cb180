#include "support/local_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Keep this much queued on an endless answer; more is written as it drains.
constexpr qint64 ENDLESS_BACKLOG = 256 * 1024;
constexpr qsizetype MAX_HEAD = 64 * 1024;

} // namespace

LocalHttpServer::LocalHttpServer()
{
    QObject::connect(&server_, &QTcpServer::newConnection, &server_,
                     [this] { accept_connections(); });
    server_.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer()
{
    // The sockets are the server's children; drop them before the bookkeeping goes.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
        socket->disconnect();
        socket->abort();
    }
    server_.close();
}

void LocalHttpServer::route(const QString& path, Response r)
{
    routes_.insert(path, std::move(r));
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

LocalHttpServer::Response LocalHttpServer::html(const QByteArray& body)
{
    Response r;
    r.body = body;
    return r;
}

LocalHttpServer::Response LocalHttpServer::redirect(const QByteArray& location, int status)
{
    Response r;
    r.status = status;
    r.location = location;
    r.body = "moved";
    r.content_type = "text/plain";
    return r;
}

void LocalHttpServer::accept_connections()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++open_connections_;
        auto head = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            --open_connections_;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, handled] {
            const QByteArray data = socket->readAll();
            if (*handled)
                return;
            head->append(data);
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                if (head->size() > MAX_HEAD)
                    socket->disconnectFromHost();
                return;
            }
            *handled = true;
            const QList<QByteArray> lines = head->left(end).split('\n');
            const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
            Request request;
            request.method = request_line.value(0);
            request.path = QString::fromUtf8(request_line.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            requests_.append(request);

            const QString path = request.path.section(QLatin1Char('?'), 0, 0);
            Response r;
            if (routes_.contains(path)) {
                r = routes_.value(path);
            } else {
                r.status = 404;
                r.content_type = "text/plain";
                r.body = "not found";
            }
            if (r.stall)
                return;
            if (r.delay_ms > 0)
                QTimer::singleShot(r.delay_ms, socket, [this, socket, r] { answer(socket, r); });
            else
                answer(socket, r);
        });
    }
}

void LocalHttpServer::answer(QTcpSocket* socket, const Response& r)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason_phrase(r.status) + "\r\n";
    if (!r.content_type.isEmpty())
        head += "Content-Type: " + r.content_type + "\r\n";
    if (!r.location.isEmpty())
        head += "Location: " + r.location + "\r\n";
    for (const auto& [name, value] : r.extra_headers)
        head += name + ": " + value + "\r\n";
    if (!r.omit_content_length && !r.endless)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    if (!r.endless) {
        socket->write(r.body);
        if (!r.hold_open)
            socket->disconnectFromHost(); // after the queued bytes are out
        return;
    }
    const QByteArray chunk = r.body.isEmpty() ? QByteArray(64 * 1024, 'x') : r.body;
    auto top_up = [socket, chunk] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < ENDLESS_BACKLOG)
            socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, top_up);
    top_up();
}
