// The HTTP client against the fault server: what it sends, what it gives back, and how each
// misbehaviour of a server fails. The time limits are shortened, so a fetch that ignored them
// would run into the test's time-out instead of passing.

#include "FaultServer.h"
#include "common/Cp1251.h"
#include "harvest/HttpClient.h"

#include "TestClasses.h"

#include <QTest>

#include <memory>

using namespace quorvant;
using demo::FaultServer;
using Kind = FetchError::Kind;

Q_DECLARE_METATYPE(FetchError::Kind)

namespace {

QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

FetchLimits shortLimits()
{
    FetchLimits limits;
    limits.connectSeconds = 2;
    limits.stallSeconds = 2;
    limits.stallBytesPerSecond = 16;
    limits.totalSeconds = 8;
    return limits; // the size cap stays the program's own
}

// The error of a fetch that must fail; a fetch that returns a body gives "no error".
struct Failure {
    QString text = QStringLiteral("no error");
    Kind kind = Kind::Connection;
};
Failure failureOf(HttpClient& client, const std::string& url)
{
    try {
        client.get(url);
    } catch (const FetchError& error) {
        return { QString::fromUtf8(error.what()), error.kind() };
    }
    return {};
}

const char* const kRequestTarget = "/echo/a/../b/./c?x=1&y=%41+z/../";

} // namespace

class TestTIdHTTP : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FaultServer> server_;
    HttpClient client_; // one client through every fault, as the window keeps one

    std::string at(const QString& target) const { return server_->url(target.toStdString()); }

private slots:
    void initTestCase()
    {
        // A proxy the environment names must not be used: it would refuse every fetch.
        for (const char* name : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" })
            qputenv(name, "http://127.0.0.1:9");
        demo::FaultServerOptions options;
        // /huge and /huge-chunked send 70 MiB, more than the cap of 64 MiB.
        options.trickleInterval = std::chrono::milliseconds(100); // 10 bytes a second, below the stall rate
        options.keepAlive = true;
        server_ = std::make_unique<FaultServer>(options);
        server_->start();
        server_->serve(kRequestTarget, "ok");
        server_->serve("/bytes", "\xCF\xF0\xFF\xFE\x80");
        server_->serve("/empty", "");
        server_->serve("/located-201", "here", 201, { { "Location", "/target" } });
        server_->serve("/long-header", "ok", 200, { { "X-Long", std::string(200'000, 'a') } });
        for (int size : { 10, 100, 101, 1000, 1'000'000 })
            server_->serve("/size/" + std::to_string(size), std::string(std::size_t(size), 'x'));
        client_.setLimits(shortLimits());
    }
    void cleanupTestCase() { server_.reset(); }
    void init() { server_->clearRequests(); }

    void requestAsTheServerSeesIt()
    {
        HttpClient client;
        QCOMPARE(bytes(client.get(server_->url(kRequestTarget))), QByteArray("ok"));

        const auto requests = server_->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const demo::LoggedRequest& seen = requests[0];
        QCOMPARE(bytes(seen.method), QByteArray("GET"));
        QCOMPARE(bytes(seen.version), QByteArray("HTTP/1.1"));
        QCOMPARE(bytes(seen.target), QByteArray(kRequestTarget));
        QCOMPARE(bytes(seen.header("Host")), QByteArray("127.0.0.1:") + QByteArray::number(server_->port()));
        QCOMPARE(bytes(seen.header("User-Agent")), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(bytes(seen.header("Accept")), QByteArray("text/html, */*"));
        QCOMPARE(bytes(seen.header("Content-Type")), QByteArray("text/html"));
        for (const char* absent :
            { "Accept-Encoding", "Authorization", "Cookie", "Proxy-Connection", "Expect" })
            QVERIFY2(!seen.hasHeader(absent), absent);
    }

    // Cookies live as long as the client that received them, and belong to it alone.
    void cookieIsSentBackToTheServer()
    {
        HttpClient client;
        QCOMPARE(failureOf(client, at("/need-cookie")).text, QStringLiteral("HTTP/1.1 403 Forbidden"));
        client.get(at("/set-cookie"));
        QVERIFY(client.get(at("/need-cookie")).find("cookie seen") != std::string::npos);
        QCOMPARE(server_->requests().back().header("Cookie"), std::string("fault=1"));
        HttpClient other;
        QCOMPARE(failureOf(other, at("/need-cookie")).text, QStringLiteral("HTTP/1.1 403 Forbidden"));
    }

    void bodiesComeBackAsSent_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("pageText");
        const QByteArray nul = bytes(demo::nulSample());
        QTest::newRow("NUL inside") << "/nul" << nul << nul;
        QTest::newRow("8-bit bytes") << "/bytes" << QByteArray("\xCF\xF0\xFF\xFE\x80") << QByteArray();
        QTest::newRow("chunked") << "/chunked" << QByteArray("part1part2") << QByteArray("part1part2");
        // Not asked for and not decoded: the compressed bytes are no UTF-8 and give no text.
        QTest::newRow("gzip sent unasked") << "/gzip" << bytes(demo::gzipSample()) << QByteArray();
        QTest::newRow("empty") << "/empty" << QByteArray() << QByteArray();
        QTest::newRow("204, no body") << "/no-content" << QByteArray() << QByteArray();
    }
    void bodiesComeBackAsSent()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, pageText);
        const std::string got = client_.get(at(target));
        QCOMPARE(bytes(got), body);
        QCOMPARE(bytes(cp1251::fromUtf8(got)), pageText);
    }

    // Every failure, each followed by a good fetch with the same client: a fault leaves
    // nothing behind for the next one, and no redirection is ever followed.
    void faultsFailWithAReadableText_data()
    {
        QTest::addColumn<QString>("target"); // "" for a port on which nothing listens
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("exact"); // else: the text starts with `expected`
        QTest::addColumn<Kind>("kind");

        QTest::newRow("connection refused")
            << ""
            << "Failed to connect to 127.0.0.1 port" << false << Kind::Connection;
        QTest::newRow("never answers") << "/silent"
                                       << "Operation too slow" << false << Kind::Connection;
        QTest::newRow("headers, then the body stalls") << "/stall-body"
                                                       << "Operation too slow" << false << Kind::Connection;
        QTest::newRow("a byte at a time") << "/trickle"
                                          << "Operation too slow" << false << Kind::Connection;
        QTest::newRow("reset half-way")
            << "/reset"
            << "Recv failure: Connection reset by peer" << true << Kind::Connection;
        QTest::newRow("chunked body cut off")
            << "/truncated-chunked"
            << "transfer closed with outstanding read data remaining" << true << Kind::Connection;
        const QString tooLarge = QStringLiteral("The response is too large: its body exceeds 67108864 bytes");
        QTest::newRow("announced body over the cap") << "/huge" << tooLarge << true << Kind::TooLarge;
        QTest::newRow("chunked body over the cap") << "/huge-chunked" << tooLarge << true << Kind::TooLarge;
        QTest::newRow("endless body") << "/endless" << tooLarge << true << Kind::TooLarge;
        QTest::newRow("header line over the client's limit")
            << "/long-header"
            << "The response headers are too large" << true << Kind::TooLarge;

        const struct {
            int status;
            const char* line;
        } redirections[] = { { 301, "HTTP/1.1 301 Moved Permanently" }, { 302, "HTTP/1.1 302 Found" },
            { 303, "HTTP/1.1 303 See Other" }, { 307, "HTTP/1.1 307 Temporary Redirect" },
            { 308, "HTTP/1.1 308 Permanent Redirect" } };
        for (const auto& r : redirections) {
            QTest::addRow("%d with Location, not followed", r.status)
                << QStringLiteral("/redirect/%1").arg(r.status) << r.line << true << Kind::Status;
            QTest::addRow("%d without Location", r.status)
                << QStringLiteral("/status/%1").arg(r.status) << r.line << true << Kind::Status;
        }
        QTest::newRow("200 with Location")
            << "/location-200"
            << "HTTP/1.1 200 OK with a Location header: redirections are not followed" << true
            << Kind::Status;
        QTest::newRow("201 with Location")
            << "/located-201"
            << "HTTP/1.1 201 Created with a Location header: redirections are not followed" << true
            << Kind::Status;
        for (const auto& [status, line] :
            { std::pair { 304, "HTTP/1.1 304 Not Modified" }, { 401, "HTTP/1.1 401 Unauthorized" },
                { 403, "HTTP/1.1 403 Forbidden" }, { 404, "HTTP/1.1 404 Not Found" },
                { 500, "HTTP/1.1 500 Internal Server Error" }, { 503, "HTTP/1.1 503 Service Unavailable" } })
            QTest::addRow("%d", status)
                << QStringLiteral("/status/%1").arg(status) << line << true << Kind::Status;
    }
    void faultsFailWithAReadableText()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QFETCH(bool, exact);
        QFETCH(Kind, kind);
        const std::string url = target.isEmpty()
            ? "http://127.0.0.1:" + std::to_string(FaultServer::refusedPort()) + "/ok"
            : at(target);

        const Failure failure = failureOf(client_, url);

        if (exact)
            QCOMPARE(failure.text, expected);
        else
            QVERIFY2(failure.text.startsWith(expected), qPrintable(failure.text));
        QCOMPARE(failure.kind, kind);
        QCOMPARE(server_->requests().size(), std::size_t(target.isEmpty() ? 0 : 1));
        QVERIFY(client_.get(at("/ok")).find("ok") != std::string::npos);
    }

    // 10 bytes a second pass a stall rate of 1 byte a second; the limit on the whole fetch
    // still ends it.
    void tricklePastTheStallRateMeetsTheTotalLimit()
    {
        HttpClient client;
        FetchLimits limits = shortLimits();
        limits.stallBytesPerSecond = 1;
        limits.totalSeconds = 2;
        client.setLimits(limits);
        const QString message = failureOf(client, at("/trickle")).text;
        QVERIFY2(message.startsWith("Operation timed out after"), qPrintable(message));
    }

    // Addresses that cannot be sent byte for byte over http fail before any request.
    void refusedAddresses_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("fragment");
        const QByteArray host = "127.0.0.1:" + QByteArray::number(server_->port());
        QTest::newRow("https") << "https://" + host + "/ok"
                               << QStringLiteral("only http addresses are supported");
        QTest::newRow("ftp") << "ftp://" + host + "/ok"
                             << QStringLiteral("only http addresses are supported");
        QTest::newRow("no scheme") << host + "/ok" << QStringLiteral("is not an absolute http address");
        QTest::newRow("no scheme, two slashes")
            << "//" + host + "/ok" << QStringLiteral("is not an absolute http address");
        QTest::newRow("one slash") << "http:/" + host + "/ok"
                                   << QStringLiteral("is not an absolute http address");
        QTest::newRow("leading blank")
            << " http://" + host + "/ok" << QStringLiteral("is not an absolute http address");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("is not an absolute http address");
        QTest::newRow("blank inside")
            << "http://" + host + "/ok/a b" << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("trailing blank")
            << "http://" + host + "/ok " << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("tab") << "http://" + host + "/ok\t" << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("8-bit byte") << "http://" + host + "/ok/\xCF"
                                    << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("user name") << "http://me@" + host + "/ok" << QStringLiteral("user name");
    }
    void refusedAddresses()
    {
        QFETCH(QByteArray, url);
        QFETCH(QString, fragment);
        const Failure failure = failureOf(client_, url.toStdString());
        QVERIFY2(failure.text.contains(fragment), qPrintable(failure.text));
        QCOMPARE(failure.kind, Kind::Address);
        QVERIFY(server_->requests().empty());
    }

    // Fetching into the caller's buffer: a failure leaves it as it was, and the buffers that
    // go back and forth hold each body alone.
    void fetchesIntoTheCallersBuffer()
    {
        std::string buffer = "earlier page";
        QVERIFY_THROWS_EXCEPTION(FetchError, client_.get(at("/status/404"), buffer));
        QCOMPARE(bytes(buffer), QByteArray("earlier page"));
        client_.get(at("/size/1000"), buffer);
        QCOMPARE(buffer.size(), std::size_t(1000));
        client_.get(at("/empty"), buffer);
        QCOMPARE(bytes(buffer), QByteArray());
        client_.get(at("/size/10"), buffer);
        QCOMPARE(buffer.size(), std::size_t(10));
    }

    void bodyOverTheCapFails_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("fits");
        QTest::newRow("at the cap") << "/size/100" << true;
        QTest::newRow("one over") << "/size/101" << false;
        QTest::newRow("far over") << "/size/1000000" << false;
    }
    void bodyOverTheCapFails()
    {
        QFETCH(QString, target);
        QFETCH(bool, fits);
        HttpClient client;
        FetchLimits limits = shortLimits();
        limits.maxBodyBytes = 100;
        client.setLimits(limits);
        if (fits) {
            QCOMPARE(client.get(at(target)).size(), std::size_t(100));
            return;
        }
        const Failure failure = failureOf(client, at(target));
        QCOMPARE(failure.text, QStringLiteral("The response is too large: its body exceeds 100 bytes"));
        QCOMPARE(client.get(at("/size/10")).size(), std::size_t(10)); // the next fetch is unaffected
    }

    void oneConnectionServesEveryFetch()
    {
        HttpClient client;
        client.get(at("/ok"));
        failureOf(client, at("/status/404"));
        client.get(at("/size/10"));
        const auto requests = server_->requests();
        QCOMPARE(requests.size(), std::size_t(3));
        QCOMPARE(requests[1].connection, requests[0].connection);
        QCOMPARE(requests[2].connection, requests[0].connection);
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestTIdHTTP)
#include "test_httpclient.moc"
