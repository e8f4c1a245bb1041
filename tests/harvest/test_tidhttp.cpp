/*
 * Runs the HTTP client against a local test server and checks both ends: the body or error text
 * that the caller gets, and the requests that the server recorded. One server lives for the whole
 * class, and its record is emptied before each test and each data row, so request counts refer to
 * a single row. The tests build their own clients, so cookies, limits and connections do not carry
 * over from one to the next. Failed fetches arrive as Error exceptions, whose text is compared in
 * whole or in part.
 */
#include "TestServer.h"

#include "common/Error.h"
#include "harvest/TIdHTTP.h"

#include <QTest>

using namespace quorvant;

namespace {
QByteArray bytes(const std::string& text)
{
    // Takes the full length of the string, so a NUL inside does not end the comparison early.
    return QByteArray::fromStdString(text);
}

// The text of the error that a fetch throws; a fetch that succeeds fails the test.
QString failureOf(TIdHTTP& client, const std::string& url)
{
    try {
        client.Get(url);
    } catch (const Error& error) {
        return QString::fromUtf8(error.what());
    }
    // Neither equals nor contains a message expected below, so a comparison with one fails.
    return QStringLiteral("<no error>");
}
} // namespace

class TestTIdHTTP : public QObject {
    Q_OBJECT

private:
    // Null until initTestCase and again after cleanupTestCase, so at() may be called only between
    // the two.
    std::unique_ptr<TestServer> server_;

    // Adds no slash, so each path passed in begins with its own.
    std::string at(const char* path) const { return server_->base() + path; }

private slots:
    void initTestCase()
    {
        // A proxy the environment names must not be used: it would refuse every fetch.
        for (const char* name : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" })
            qputenv(name, "http://127.0.0.1:9");
        // Comes after the proxy variables, as do all clients, so every fetch in this class runs
        // with them set.
        server_ = std::make_unique<TestServer>();
    }
    void cleanupTestCase() { server_.reset(); }
    // Qt Test calls this before each test and before each data row. Without it, checks for exactly
    // one request or for none would also count those of earlier rows.
    void init() { server_->clearRequests(); }

    void requestAsTheServerSeesIt()
    {
        TIdHTTP client;
        // Dot segments, the percent escape and the plus sign must arrive unchanged. A client that
        // tidied the path would send /echo/b/c instead of /echo/a/../b/./c.
        const char* target = "/echo/a/../b/./c?x=1&y=%41+z/../";
        QCOMPARE(bytes(client.Get(at(target))), QByteArray("ok"));

        const auto requests = server_->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const TestServer::Request& seen = requests[0];
        QCOMPARE(bytes(seen.method), QByteArray("GET"));
        QCOMPARE(bytes(seen.version), QByteArray("HTTP/1.1"));
        QCOMPARE(bytes(seen.target), QByteArray(target));
        // The port belongs in Host because it is not the default one of http.
        QCOMPARE(bytes(seen.header("Host")), QByteArray("127.0.0.1:") + QByteArray::number(server_->port()));
        QCOMPARE(bytes(seen.header("User-Agent")), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(bytes(seen.header("Accept")), QByteArray("text/html, */*"));
        QCOMPARE(bytes(seen.header("Content-Type")), QByteArray("text/html"));
        for (const char* absent :
            { "Accept-Encoding", "Authorization", "Cookie", "Proxy-Connection", "Expect" })
            QVERIFY2(!seen.hasHeader(absent), absent);
    }

    void cookiesLiveAsLongAsTheClient()
    {
        TIdHTTP client;
        client.Get(at("/cookie/set"));
        client.Get(at("/echo"));
        TIdHTTP another;
        another.Get(at("/echo"));

        // Requests stand in the order they were made: 0 receives the cookie, 1 sends it back from
        // the same client, 2 comes from the other client and must not have it.
        const auto requests = server_->requests();
        QCOMPARE(requests.size(), std::size_t(3));
        QCOMPARE(bytes(requests[1].header("Cookie")), QByteArray("sid=abc123"));
        QVERIFY(!requests[2].hasHeader("Cookie"));
    }

    void bodiesComeBackAsSent_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        // The length 3 is given because a QByteArray made from the bare literal would end at the
        // NUL and hold only "a".
        QTest::newRow("NUL inside") << QByteArray("/body/nul") << QByteArray("a\0b", 3);
        QTest::newRow("8-bit bytes") << QByteArray("/body/bytes") << QByteArray("\xCF\xF0\xFF\xFE\x80");
        QTest::newRow("chunked") << QByteArray("/body/chunked") << QByteArray("part1part2");
        // What follows the first two bytes is not valid gzip data, so a client that tried to
        // decode it could not return these bytes.
        QTest::newRow("labelled gzip, not decoded") << QByteArray("/body/gzip") << QByteArray("\x1f\x8b raw");
        QTest::newRow("empty") << QByteArray("/body/empty") << QByteArray();
        // A 2xx status without a body is a success with an empty result, not an error.
        QTest::newRow("204 No Content") << QByteArray("/status/204") << QByteArray();
    }
    void bodiesComeBackAsSent()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        TIdHTTP client;
        QCOMPARE(bytes(client.Get(at(path.constData()))), body);
    }

    // Every status outside 2xx, and a Location header with any status, fails with the
    // status line; a redirection is never followed.
    void failingStatusesGiveTheStatusLine_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << QByteArray("/missing") << QStringLiteral("HTTP/1.1 404 Not Found");
        QTest::newRow("500") << QByteArray("/status/500")
                             << QStringLiteral("HTTP/1.1 500 Internal Server Error");
        QTest::newRow("302") << QByteArray("/redirect") << QStringLiteral("HTTP/1.1 302 Found");
        QTest::newRow("304") << QByteArray("/status/304") << QStringLiteral("HTTP/1.1 304 Not Modified");
        QTest::newRow("200 with Location") << QByteArray("/located/200") << QStringLiteral("HTTP/1.1 200 OK");
        QTest::newRow("201 with Location")
            << QByteArray("/located/201") << QStringLiteral("HTTP/1.1 201 Created");
    }
    void failingStatusesGiveTheStatusLine()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, message);
        TIdHTTP client;
        QCOMPARE(failureOf(client, at(path.constData())), message);
        // Following the redirection would have added a second request. The count is taken before
        // the extra fetch below adds its own.
        QCOMPARE(server_->requests().size(), std::size_t(1));
        QCOMPARE(bytes(client.Get(at("/echo"))), QByteArray("ok")); // the client is still usable
    }

    // Addresses that cannot be sent byte for byte over http fail before any request.
    void refusedAddresses_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("fragment");
        // The real address of the running server, so a request that slipped through would reach it
        // and show in its record. The port is known here because initTestCase runs before any
        // _data slot.
        const QByteArray host = "127.0.0.1:" + QByteArray::number(server_->port());
        QTest::newRow("https") << "https://" + host + "/echo"
                               << QStringLiteral("only http addresses are supported");
        QTest::newRow("ftp") << "ftp://" + host + "/echo"
                             << QStringLiteral("only http addresses are supported");
        QTest::newRow("no scheme") << host + "/echo" << QStringLiteral("is not an absolute http address");
        QTest::newRow("no scheme, two slashes")
            << "//" + host + "/echo" << QStringLiteral("is not an absolute http address");
        QTest::newRow("one slash") << "http:/" + host + "/echo"
                                   << QStringLiteral("is not an absolute http address");
        // A blank in front is reported as a missing scheme, while blanks further on, as in the
        // rows below, get the other message.
        QTest::newRow("leading blank")
            << " http://" + host + "/echo" << QStringLiteral("is not an absolute http address");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("is not an absolute http address");
        QTest::newRow("blank inside")
            << "http://" + host + "/echo/a b" << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("trailing blank")
            << "http://" + host + "/echo " << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("tab") << "http://" + host + "/echo\t" << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("8-bit byte") << "http://" + host + "/echo/\xCF"
                                    << QStringLiteral("cannot be sent as it stands");
        QTest::newRow("user name") << "http://me@" + host + "/echo" << QStringLiteral("user name");
    }
    void refusedAddresses()
    {
        QFETCH(QByteArray, url);
        QFETCH(QString, fragment);
        TIdHTTP client;
        const QString message = failureOf(client, url.toStdString());
        // Only a fragment is compared, so the rest of the message may change without breaking the
        // test.
        QVERIFY2(message.contains(fragment), qPrintable(message));
        QVERIFY(server_->requests().empty());
    }

    void connectionRefused()
    {
        const int port = closedPort();
        // Stops here if no usable port was found, before an address is built from it.
        QVERIFY(port > 0);
        TIdHTTP client;
        const QString message = failureOf(client, "http://127.0.0.1:" + std::to_string(port) + "/");
        // Compares only the beginning, up to the port; what follows is left open.
        QVERIFY2(message.startsWith(QString("Failed to connect to 127.0.0.1 port %1").arg(port)),
            qPrintable(message));
    }

    // Fetching into the caller's buffer: a failure leaves it as it was, and the buffers that
    // go back and forth hold each body alone.
    void fetchesIntoTheCallersBuffer()
    {
        TIdHTTP client;
        std::string buffer = "earlier page";
        QVERIFY_THROWS_EXCEPTION(Error, client.Get(at("/missing"), buffer));
        QCOMPARE(bytes(buffer), QByteArray("earlier page"));
        // The sizes go 1000, 2, 10, so a long body is followed by a short one and then by a longer
        // one. Bytes left over from an earlier body would show as a wrong size or text.
        client.Get(at("/body/size/1000"), buffer);
        QCOMPARE(buffer.size(), std::size_t(1000));
        client.Get(at("/echo"), buffer);
        QCOMPARE(bytes(buffer), QByteArray("ok"));
        client.Get(at("/body/size/10"), buffer);
        QCOMPARE(buffer.size(), std::size_t(10));
    }

    void bodyOverTheCapFails_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("fits");
        // The cap is inclusive: with maxBodyBytes at 100, a body of 100 bytes passes and one of
        // 101 fails.
        QTest::newRow("at the cap") << QByteArray("/body/size/100") << true;
        QTest::newRow("one over") << QByteArray("/body/size/101") << false;
        QTest::newRow("far over") << QByteArray("/body/size/1000000") << false;
    }
    void bodyOverTheCapFails()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, fits);
        TIdHTTP client;
        FetchLimits limits;
        limits.maxBodyBytes = 100;
        client.setLimits(limits);
        if (fits) {
            QCOMPARE(client.Get(at(path.constData())).size(), std::size_t(100));
            return;
        }
        const QString message = failureOf(client, at(path.constData()));
        QVERIFY2(message.startsWith("The response is too large"), qPrintable(message));
        // The cap of 100 still applies here, and 10 bytes fit under it.
        QCOMPARE(client.Get(at("/body/size/10")).size(), std::size_t(10)); // the next fetch is unaffected
    }

    void slowServersAreGivenUp_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<long>("stallSeconds");
        QTest::addColumn<long>("totalSeconds");
        QTest::addColumn<QString>("fragment");
        // Each row sets one limit to 1 second and the other to 60, so the message shows which
        // limit ended the fetch. The L suffix is needed because Qt Test checks each value against
        // the type of its column, here long.
        QTest::newRow("stalled") << QByteArray("/stall") << 1L << 60L << QStringLiteral("too slow");
        QTest::newRow("trickling") << QByteArray("/trickle") << 60L << 1L << QStringLiteral("timed out");
    }
    void slowServersAreGivenUp()
    {
        QFETCH(QByteArray, path);
        QFETCH(long, stallSeconds);
        QFETCH(long, totalSeconds);
        QFETCH(QString, fragment);
        TIdHTTP client;
        FetchLimits limits;
        limits.stallSeconds = stallSeconds;
        limits.totalSeconds = totalSeconds;
        client.setLimits(limits);
        const QString message = failureOf(client, at(path.constData()));
        QVERIFY2(message.contains(fragment), qPrintable(message));
    }

    void oneConnectionServesEveryFetch()
    {
        TIdHTTP client;
        client.Get(at("/echo/1"));
        // The error text is dropped on purpose: this fetch only puts a failure between two
        // successes, to show that a 404 does not cost the connection.
        failureOf(client, at("/missing"));
        client.Get(at("/echo/2"));
        const auto requests = server_->requests();
        QCOMPARE(requests.size(), std::size_t(3));
        // remotePort is the client's end of the connection as the server sees it. A new connection
        // would normally come from another port, so equal ports mean that the first one was kept.
        QCOMPARE(requests[1].remotePort, requests[0].remotePort);
        QCOMPARE(requests[2].remotePort, requests[0].remotePort);
    }
};

// Creates no application object, so the tests here cannot rely on a Qt event loop of the main
// thread.
QTEST_APPLESS_MAIN(TestTIdHTTP)
#include "test_tidhttp.moc"
