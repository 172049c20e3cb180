#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <utility>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests that talk to
// the network: canned answers per path, one request per connection, and
// "Connection: close". It runs on the thread that creates it, from the event
// loop, so a test must let events run (QTest::qWaitFor) while a client waits.
class LocalHttpServer
{
public:
    struct Response
    {
        int status = 200;
        // Empty: no Content-Type header at all.
        QByteArray content_type = QByteArrayLiteral("text/html; charset=utf-8");
        // Location header, when not empty.
        QByteArray location;
        QList<std::pair<QByteArray, QByteArray>> extra_headers;
        QByteArray body;
        // Answer after this many milliseconds; the server keeps serving others meanwhile.
        int delay_ms = 0;
        // Accept and read the request, never answer.
        bool stall = false;
        bool omit_content_length = false;
        // Send the body over and over until the client hangs up (no Content-Length).
        bool endless = false;
        // After the answer, leave the connection open until the client hangs up.
        bool hold_open = false;
    };

    struct Request
    {
        QByteArray method;
        QString path; // with the query, as sent
        // Header names in lower case.
        QHash<QByteArray, QByteArray> headers;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool listening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }

    // Paths without a route answer 404.
    void route(const QString& path, Response r);
    QUrl url(const QString& path) const;

    // Every request received so far, in order.
    const QList<Request>& requests() const { return requests_; }
    // Connections the client has not closed yet (and the server has not finished).
    int open_connections() const { return open_connections_; }

    static Response html(const QByteArray& body);
    static Response redirect(const QByteArray& location, int status = 302);

private:
    void accept_connections();
    void answer(QTcpSocket* socket, const Response& r);

    QTcpServer server_;
    QHash<QString, Response> routes_;
    QList<Request> requests_;
    int open_connections_ = 0;
};
