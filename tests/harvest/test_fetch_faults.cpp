// Every misbehaviour of the fault server through the real HTTP client: what the fetch gives
// back, that the time and size limits end the slow and the endless answers, and that the
// window's one client goes on working after each fault. The limits are shortened, so a fetch
// that ignored them would run into the test's time-out instead of passing.

#include "FaultServer.h"
#include "common/Error.h"
#include "harvest/Cp1251.h"
#include "harvest/TIdHTTP.h"

#include <QTest>

#include <memory>

using namespace quorvant;
using demo::FaultServer;
using demo::FaultServerOptions;

namespace {

FetchLimits shortLimits()
{
    FetchLimits limits;
    limits.connectSeconds = 2;
    limits.stallSeconds = 2;
    limits.stallBytesPerSecond = 16;
    limits.totalSeconds = 8;
    return limits; // the size cap stays the program's own
}

FaultServerOptions serverOptions()
{
    FaultServerOptions options;
    options.trickleInterval = std::chrono::milliseconds(100); // 10 bytes a second, below the stall rate
    options.trickleBytes = 600; // a minute to send it all
    return options; // /huge and /huge-chunked send 70 MiB, more than the cap of 64 MiB
}

// The error text of a fetch that must fail; "no error" when it returned a body.
QString failureOf(TIdHTTP& client, const std::string& url)
{
    try {
        client.Get(url);
    } catch (const Error& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

} // namespace

class TestFetchFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<FaultServer>(serverOptions());
        server_->start();
        client_.setLimits(shortLimits());
    }
    void cleanupTestCase() { server_.reset(); }

    void faultsFailWithAReadableText_data()
    {
        QTest::addColumn<QString>("target"); // "" for a port on which nothing listens
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("exact"); // else: the text starts with `expected`

        QTest::newRow("connection refused") << ""
                                            << "Failed to connect to 127.0.0.1 port" << false;
        QTest::newRow("never answers") << "/silent"
                                       << "Operation too slow" << false;
        QTest::newRow("headers, then the body stalls") << "/stall-body"
                                                       << "Operation too slow" << false;
        QTest::newRow("a byte at a time") << "/trickle"
                                          << "Operation too slow" << false;
        QTest::newRow("reset half-way") << "/reset"
                                        << "Recv failure: Connection reset by peer" << true;
        QTest::newRow("chunked body cut off")
            << "/truncated-chunked"
            << "transfer closed with outstanding read data remaining" << true;
        const QString tooLarge = QStringLiteral("The response is too large: its body exceeds 67108864 bytes");
        QTest::newRow("announced body over the cap") << "/huge" << tooLarge << true;
        QTest::newRow("chunked body over the cap") << "/huge-chunked" << tooLarge << true;
        QTest::newRow("endless body") << "/endless" << tooLarge << true;

        const struct {
            int status;
            const char* line;
        } redirections[] = { { 301, "HTTP/1.1 301 Moved Permanently" }, { 302, "HTTP/1.1 302 Found" },
            { 303, "HTTP/1.1 303 See Other" }, { 307, "HTTP/1.1 307 Temporary Redirect" },
            { 308, "HTTP/1.1 308 Permanent Redirect" } };
        for (const auto& r : redirections) {
            QTest::addRow("%d with Location, not followed", r.status)
                << QStringLiteral("/redirect/%1").arg(r.status) << r.line << true;
            QTest::addRow("%d without Location", r.status)
                << QStringLiteral("/status/%1").arg(r.status) << r.line << true;
        }
        QTest::newRow("200 with Location") << "/location-200"
                                           << "HTTP/1.1 200 OK" << true;
        QTest::newRow("401") << "/status/401"
                             << "HTTP/1.1 401 Unauthorized" << true;
        QTest::newRow("403") << "/status/403"
                             << "HTTP/1.1 403 Forbidden" << true;
        QTest::newRow("404") << "/status/404"
                             << "HTTP/1.1 404 Not Found" << true;
        QTest::newRow("500") << "/status/500"
                             << "HTTP/1.1 500 Internal Server Error" << true;
        QTest::newRow("503") << "/status/503"
                             << "HTTP/1.1 503 Service Unavailable" << true;
    }
    void faultsFailWithAReadableText()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QFETCH(bool, exact);
        const std::string url = target.isEmpty()
            ? "http://127.0.0.1:" + std::to_string(FaultServer::refusedPort()) + "/ok"
            : server_->url(target.toStdString());

        const QString message = failureOf(client_, url);

        if (exact)
            QCOMPARE(message, expected);
        else
            QVERIFY2(message.startsWith(expected), qPrintable(message));
        // No redirection was followed: the only request is the one asked for.
        for (const auto& request : server_->requests())
            QVERIFY(request.target != "/target");
        // The window keeps its one client: the fault leaves nothing behind for the next fetch.
        QVERIFY(client_.Get(server_->url("/ok")).find("ok") != std::string::npos);
        server_->clearRequests();
    }

    // 10 bytes a second pass a stall rate of 1 byte a second; the limit on the whole fetch
    // still ends it.
    void tricklePastTheStallRateMeetsTheTotalLimit()
    {
        TIdHTTP client;
        FetchLimits limits = shortLimits();
        limits.stallBytesPerSecond = 1;
        limits.totalSeconds = 2;
        client.setLimits(limits);
        const QString message = failureOf(client, server_->url("/trickle"));
        QVERIFY2(message.startsWith("Operation timed out after"), qPrintable(message));
    }

    void bodiesAsSentAndTheirPageText_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("pageText");
        QTest::newRow("204, no body") << "/no-content" << QByteArray() << QByteArray();
        // Not asked for and not decoded: the compressed bytes are no UTF-8 and give no text.
        QTest::newRow("gzip sent unasked")
            << "/gzip" << QByteArray::fromStdString(demo::gzipSample()) << QByteArray();
        QTest::newRow("NUL inside") << "/nul" << QByteArray::fromStdString(demo::nulSample())
                                    << QByteArray::fromStdString(demo::nulSample());
    }
    void bodiesAsSentAndTheirPageText()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, pageText);
        const std::string got = client_.Get(server_->url(target.toStdString()));
        QCOMPARE(QByteArray::fromStdString(got), body);
        QCOMPARE(QByteArray::fromStdString(cp1251::fromUtf8(got)), pageText);
    }

    void cookieIsSentBackToTheServer()
    {
        TIdHTTP client;
        client.setLimits(shortLimits());
        QCOMPARE(failureOf(client, server_->url("/need-cookie")), QStringLiteral("HTTP/1.1 403 Forbidden"));
        client.Get(server_->url("/set-cookie"));
        QVERIFY(client.Get(server_->url("/need-cookie")).find("cookie seen") != std::string::npos);
        const auto requests = server_->requests();
        QCOMPARE(requests.back().header("Cookie"), std::string("fault=1"));
        // The cookie belongs to that client alone.
        TIdHTTP other;
        other.setLimits(shortLimits());
        QCOMPARE(failureOf(other, server_->url("/need-cookie")), QStringLiteral("HTTP/1.1 403 Forbidden"));
        server_->clearRequests();
    }

private:
    std::unique_ptr<FaultServer> server_;
    TIdHTTP client_;
};

QTEST_GUILESS_MAIN(TestFetchFaults)
#include "test_fetch_faults.moc"
