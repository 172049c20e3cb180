#include "replay/reconstruction_fetcher.h"

#include "support/kestrune_test.h"
#include "support/local_http_server.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <ostream>
#include <utility>

[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}

namespace {

using Response = LocalHttpServer::Response;
using Routes = QList<std::pair<QString, Response>>;

// Generous: these only have to finish, however slow the machine.
constexpr int WAIT_MS = 30000;

// Both signals, recorded from before fetch() is called.
struct Outcome
{
    explicit Outcome(ReconstructionFetcher& fetcher)
        : fetched(&fetcher, &ReconstructionFetcher::fetched)
        , failed(&fetcher, &ReconstructionFetcher::failed)
    {}

    qsizetype count() const { return fetched.count() + failed.count(); }
    bool wait()
    {
        return QTest::qWaitFor([this] { return count() > 0; }, WAIT_MS);
    }
    QString html() const { return fetched.value(0).value(0).toString(); }
    QUrl url() const { return fetched.value(0).value(1).toUrl(); }
    QString message() const { return failed.value(0).value(0).toString(); }

    QSignalSpy fetched;
    QSignalSpy failed;
};

Response page(const QByteArray& body, const QByteArray& content_type = "text/html; charset=utf-8")
{
    Response r = LocalHttpServer::html(body);
    r.content_type = content_type;
    return r;
}

// /<stem>0 -> /<stem>1 -> ... -> /<stem><count>, which is a page.
Routes redirect_chain(const QString& stem, int count)
{
    Routes routes;
    for (int i = 0; i < count; ++i)
        routes.append(
            {QStringLiteral("/%1%2").arg(stem).arg(i),
             LocalHttpServer::redirect(QStringLiteral("/%1%2").arg(stem).arg(i + 1).toUtf8())});
    routes.append({QStringLiteral("/%1%2").arg(stem).arg(count), page("end of the chain")});
    return routes;
}

const QByteArray UTF8_PAGE =
    QByteArrayLiteral("<html><head><title>Mika Tanaka - 4.22</title></head><body>"
                      "<p>Scramble: R U R' U'</p><p>大会 — Müller “quoted” ✓</p></body></html>");

class ReconstructionFetcherTest : public KestruneTest
{
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        ASSERT_TRUE(server.listening());
    }

    void add_routes(const Routes& routes)
    {
        for (const auto& [path, response] : routes)
            server.route(path, response);
    }

    // The server sees the fetcher hang up (or finish) every connection.
    bool connections_closed()
    {
        return QTest::qWaitFor([this] { return server.open_connections() == 0; }, WAIT_MS);
    }

    LocalHttpServer server;
};

TEST_F(ReconstructionFetcherTest, FetchesPagesAndFollowsRedirects)
{
    const QByteArray at_cap(ReconstructionFetcher::MAX_BYTES, 'a');
    Response bare = page(UTF8_PAGE, {});
    bare.omit_content_length = true;
    const QByteArray absolute = server.url(QStringLiteral("/moved-here")).toEncoded();

    struct Case
    {
        const char* name;
        Routes routes;
        QString start;
        QString final_path;
        QByteArray body;
        qsizetype requests;
    };
    const QList<Case> cases = {
        {"an HTML page with non-ASCII text",
         {{"/solve/123", page(UTF8_PAGE)}},
         "/solve/123",
         "/solve/123",
         UTF8_PAGE,
         1},
        {"no Content-Type and no Content-Length",
         {{"/bare", bare}},
         "/bare",
         "/bare",
         UTF8_PAGE,
         1},
        {"plain text", {{"/plain", page("R U R'", "text/plain")}}, "/plain", "/plain", "R U R'", 1},
        {"an empty page", {{"/empty", page({})}}, "/empty", "/empty", {}, 1},
        {"exactly the size cap", {{"/at-cap", page(at_cap)}}, "/at-cap", "/at-cap", at_cap, 1},
        {"one relative redirect",
         {{"/old", LocalHttpServer::redirect("/solve/7")}, {"/solve/7", page(UTF8_PAGE)}},
         "/old",
         "/solve/7",
         UTF8_PAGE,
         2},
        {"one absolute permanent redirect",
         {{"/moved", LocalHttpServer::redirect(absolute, 301)}, {"/moved-here", page("here")}},
         "/moved",
         "/moved-here",
         "here",
         2},
        {"303, 307 and 308",
         {{"/r1", LocalHttpServer::redirect("/r2", 303)},
          {"/r2", LocalHttpServer::redirect("/r3", 307)},
          {"/r3", LocalHttpServer::redirect("/r4", 308)},
          {"/r4", page("fourth")}},
         "/r1",
         "/r4",
         "fourth",
         4},
        {"as many redirects as allowed",
         redirect_chain(QStringLiteral("ok"), ReconstructionFetcher::MAX_REDIRECTS), "/ok0",
         QStringLiteral("/ok%1").arg(ReconstructionFetcher::MAX_REDIRECTS), "end of the chain",
         ReconstructionFetcher::MAX_REDIRECTS + 1},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add_routes(c.routes);
        const qsizetype requests_before = server.requests().size();
        CapturedStdout out;
        ReconstructionFetcher fetcher;
        Outcome outcome(fetcher);

        fetcher.fetch(server.url(c.start));
        const bool waited = outcome.count() == 0 && fetcher.busy(); // fetch() never blocks
        ASSERT_TRUE(outcome.wait());
        const QString console = out.text();

        EXPECT_TRUE(waited);
        EXPECT_EQ(outcome.failed.count(), 0) << outcome.message().toStdString();
        ASSERT_EQ(outcome.fetched.count(), 1);
        EXPECT_TRUE(outcome.html() == QString::fromUtf8(c.body))
            << "got " << outcome.html().size() << " characters";
        EXPECT_EQ(outcome.url(), server.url(c.final_path));
        EXPECT_FALSE(fetcher.busy());
        const QList<LocalHttpServer::Request> requests = server.requests().mid(requests_before);
        EXPECT_EQ(requests.size(), c.requests);
        for (const LocalHttpServer::Request& request : requests) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.header("User-Agent"), ReconstructionFetcher::USER_AGENT)
                << request.path.toStdString();
        }
        EXPECT_EQ(console, QString());
    }
}

TEST_F(ReconstructionFetcherTest, RefusesBadAnswersAndStopsReading)
{
    const QByteArray over_cap(ReconstructionFetcher::MAX_BYTES + 1, 'a');
    Response announced = page(over_cap);
    Response unannounced = page(over_cap);
    unannounced.omit_content_length = true;
    // Only the announced length can stop this one: its body never comes.
    Response claims = page({});
    claims.omit_content_length = true;
    claims.hold_open = true;
    claims.extra_headers = {
        {"Content-Length", QByteArray::number(ReconstructionFetcher::MAX_BYTES + 1)}};
    Response endless = page(QByteArray(64 * 1024, 'b'));
    endless.endless = true;
    Routes loop = {{"/loop-a", LocalHttpServer::redirect("/loop-b")},
                   {"/loop-b", LocalHttpServer::redirect("/loop-a")}};
    const QString too_large = QStringLiteral("The page is larger than 5 MB.");
    const QString not_a_page = QStringLiteral("The address did not return a web page.");

    struct Case
    {
        const char* name;
        Routes routes;
        QString start;
        QString message;
    };
    const QList<Case> cases = {
        {"over the cap with Content-Length", {{"/big", announced}}, "/big", too_large},
        {"over the cap without Content-Length",
         {{"/big-quiet", unannounced}},
         "/big-quiet",
         too_large},
        {"an announced length over the cap", {{"/claims", claims}}, "/claims", too_large},
        {"a page that never ends", {{"/endless", endless}}, "/endless", too_large},
        {"a redirect loop", loop, "/loop-a", "Too many redirects."},
        {"one redirect more than allowed",
         redirect_chain(QStringLiteral("long"), ReconstructionFetcher::MAX_REDIRECTS + 1), "/long0",
         "Too many redirects."},
        {"a redirect to ftp",
         {{"/to-ftp", LocalHttpServer::redirect("ftp://127.0.0.1/solve/1")}},
         "/to-ftp",
         "The page redirected to an address that cannot be fetched."},
        {"an image", {{"/image", page("\x89PNG\r\n\x1a\n", "image/png")}}, "/image", not_a_page},
        {"binary data",
         {{"/binary", page("\x01\x02", "application/octet-stream")}},
         "/binary",
         not_a_page},
        {"not found", {}, "/missing", "The server answered with HTTP status 404 (Not Found)."},
        {"a server error",
         {{"/error",
           [] {
               Response r = page("oops");
               r.status = 500;
               return r;
           }()}},
         "/error",
         "The server answered with HTTP status 500 (Internal Server Error)."},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add_routes(c.routes);
        const qsizetype requests_before = server.requests().size();
        CapturedStdout out;
        ReconstructionFetcher fetcher;
        Outcome outcome(fetcher);

        fetcher.fetch(server.url(c.start));
        ASSERT_TRUE(outcome.wait());
        const QString console = out.text();

        EXPECT_EQ(outcome.fetched.count(), 0);
        ASSERT_EQ(outcome.failed.count(), 1);
        EXPECT_EQ(outcome.message(), c.message);
        EXPECT_FALSE(fetcher.busy());
        // The endless page only ends when the fetcher hangs up.
        EXPECT_TRUE(connections_closed());
        EXPECT_LE(server.requests().size() - requests_before,
                  ReconstructionFetcher::MAX_REDIRECTS + 1);
        EXPECT_TRUE(console.contains(QStringLiteral("127.0.0.1"))) << console.toStdString();
        EXPECT_TRUE(console.contains(c.message)) << console.toStdString();
        EXPECT_EQ(console.count(QLatin1Char('\n')), 1) << console.toStdString();
    }
}

TEST_F(ReconstructionFetcherTest, ReportsAnUnreachableServer)
{
    quint16 port = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    CapturedStdout out;
    ReconstructionFetcher fetcher;
    Outcome outcome(fetcher);

    fetcher.fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/solve/1").arg(port)));
    ASSERT_TRUE(outcome.wait());
    const QString console = out.text();

    ASSERT_EQ(outcome.failed.count(), 1);
    EXPECT_TRUE(outcome.message().startsWith(QStringLiteral("Could not fetch the page: ")))
        << outcome.message().toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("127.0.0.1"))) << console.toStdString();
}

TEST_F(ReconstructionFetcherTest, GivesUpOnSlowPagesWhileTheEventLoopRuns)
{
    Response slow = page("too late");
    slow.delay_ms = 2000;
    Response silent = page("never");
    silent.stall = true;
    server.route(QStringLiteral("/slow"), slow);
    server.route(QStringLiteral("/silent"), silent);

    struct Case
    {
        const char* name;
        QString path;
        int timeout_ms;
        QString message;
    };
    const QList<Case> cases = {
        {"a late answer", "/slow", 300, "The page did not answer within 0.3 seconds."},
        {"no answer at all", "/silent", 1000, "The page did not answer within 1 second."},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedStdout out;
        ReconstructionFetcher fetcher;
        fetcher.set_timeout_ms(c.timeout_ms);
        Outcome outcome(fetcher);
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start();

        fetcher.fetch(server.url(c.path));
        const bool waited = outcome.count() == 0 && fetcher.busy();
        ASSERT_TRUE(outcome.wait());
        const QString console = out.text();

        EXPECT_TRUE(waited);
        EXPECT_EQ(outcome.fetched.count(), 0);
        ASSERT_EQ(outcome.failed.count(), 1);
        EXPECT_EQ(outcome.message(), c.message);
        EXPECT_GT(ticks, 0);
        EXPECT_TRUE(connections_closed());
        EXPECT_TRUE(console.contains(QStringLiteral("127.0.0.1"))) << console.toStdString();
        EXPECT_TRUE(console.contains(c.message)) << console.toStdString();
    }
}

TEST_F(ReconstructionFetcherTest, RefusesAddressesThatAreNotWebPagesLater)
{
    struct Case
    {
        QString address;
        QString message;
        QString site; // as the console line names it
    };
    const QString only_web = QStringLiteral("Only http and https addresses can be fetched.");
    const QList<Case> cases = {
        {"ftp://127.0.0.1/solve/1", only_web, "127.0.0.1"},
        {"file:///etc/hosts", only_web, "\"file:///etc/hosts\""},
        {"not a url", only_web, "\"not a url\""},
        {"", "The address is empty.", "(no address)"},
        {"http://", "The address is not valid.", "\"http://\""},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        CapturedStdout out;
        ReconstructionFetcher fetcher;
        Outcome outcome(fetcher);

        fetcher.fetch(QUrl(c.address));
        // Delivered from the event loop, not inside fetch().
        const bool later = outcome.count() == 0 && fetcher.busy();
        ASSERT_TRUE(outcome.wait());
        const QString console = out.text();

        EXPECT_TRUE(later);
        EXPECT_EQ(outcome.fetched.count(), 0);
        ASSERT_EQ(outcome.failed.count(), 1);
        EXPECT_EQ(outcome.message(), c.message);
        EXPECT_FALSE(fetcher.busy());
        EXPECT_TRUE(console.contains(c.message)) << console.toStdString();
        EXPECT_TRUE(console.contains(QStringLiteral("from ") + c.site + QStringLiteral(": ")))
            << console.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ReconstructionFetcherTest, CancelSilencesTheFetch)
{
    Response slow = page("slow page");
    slow.delay_ms = 500;
    server.route(QStringLiteral("/slow"), slow);

    for (const QUrl& address :
         {server.url(QStringLiteral("/slow")), QUrl(QStringLiteral("ftp://127.0.0.1/solve/1"))}) {
        SCOPED_TRACE(address.toString().toStdString());
        CapturedStdout out;
        ReconstructionFetcher fetcher;
        Outcome outcome(fetcher);

        fetcher.fetch(address);
        // Let the request reach the server first, where there is one.
        if (address.scheme() == QLatin1String("http")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.open_connections() == 1; }, WAIT_MS));
        }
        fetcher.cancel();
        EXPECT_FALSE(fetcher.busy());

        EXPECT_TRUE(connections_closed());
        // Past the moment the page would have come.
        QTest::qWait(slow.delay_ms + 500);
        const QString console = out.text();
        EXPECT_EQ(outcome.count(), 0);
        EXPECT_EQ(console, QString());
    }
}

TEST_F(ReconstructionFetcherTest, ASecondFetchReplacesTheFirst)
{
    Response slow = page("first page");
    slow.delay_ms = 800;
    server.route(QStringLiteral("/first"), slow);
    server.route(QStringLiteral("/second"), page("second page"));
    const QUrl bad(QStringLiteral("ftp://127.0.0.1/x"));

    struct Case
    {
        const char* name;
        QUrl first;
        QUrl second;
        QString html;    // expected from the second fetch, or
        QString message; // this failure
    };
    const QList<Case> cases = {
        {"slow page, then a quick one",
         server.url("/first"),
         server.url("/second"),
         "second page",
         {}},
        {"bad address, then a page", bad, server.url("/second"), "second page", {}},
        {"slow page, then a bad address",
         server.url("/first"),
         bad,
         {},
         "Only http and https addresses can be fetched."},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedStdout out;
        ReconstructionFetcher fetcher;
        Outcome outcome(fetcher);

        fetcher.fetch(c.first);
        fetcher.fetch(c.second);
        ASSERT_TRUE(outcome.wait());
        // Past the moment the first would have answered.
        QTest::qWait(slow.delay_ms + 500);
        const QString console = out.text();

        ASSERT_EQ(outcome.count(), 1);
        if (c.message.isEmpty()) {
            ASSERT_EQ(outcome.fetched.count(), 1);
            EXPECT_EQ(outcome.html(), c.html);
            EXPECT_EQ(outcome.url(), c.second);
        } else {
            ASSERT_EQ(outcome.failed.count(), 1);
            EXPECT_EQ(outcome.message(), c.message);
        }
        // Only a failure that was reported is printed.
        EXPECT_EQ(console.count(QLatin1Char('\n')), c.message.isEmpty() ? 0 : 1)
            << console.toStdString();
        EXPECT_TRUE(connections_closed());
    }
}

TEST_F(ReconstructionFetcherTest, FetchesAgainFromItsOwnFailure)
{
    server.route(QStringLiteral("/page"), page("retried"));
    CapturedStdout out;
    ReconstructionFetcher fetcher;
    Outcome outcome(fetcher);
    bool retried = false;
    QObject::connect(&fetcher, &ReconstructionFetcher::failed, &fetcher, [&] {
        if (!retried) {
            retried = true;
            fetcher.fetch(server.url(QStringLiteral("/page")));
        }
    });

    fetcher.fetch(server.url(QStringLiteral("/missing")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.fetched.count() == 1; }, WAIT_MS));
    const QString console = out.text();

    EXPECT_EQ(outcome.failed.count(), 1);
    EXPECT_EQ(outcome.html(), QStringLiteral("retried"));
    EXPECT_EQ(outcome.url(), server.url(QStringLiteral("/page")));
    EXPECT_FALSE(fetcher.busy());
    EXPECT_TRUE(console.contains(QStringLiteral("404"))) << console.toStdString();
}

TEST_F(ReconstructionFetcherTest, DestroyingAFetcherHangsUp)
{
    Response silent = page("never");
    silent.stall = true;
    server.route(QStringLiteral("/silent"), silent);

    auto fetcher = std::make_unique<ReconstructionFetcher>();
    fetcher->fetch(server.url(QStringLiteral("/silent")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, WAIT_MS));
    fetcher.reset();
    EXPECT_TRUE(connections_closed());

    // A failure still queued when the fetcher goes must not arrive anywhere.
    fetcher = std::make_unique<ReconstructionFetcher>();
    fetcher->fetch(QUrl(QStringLiteral("not a url")));
    fetcher.reset();
    QTest::qWait(50);
}

} // namespace
