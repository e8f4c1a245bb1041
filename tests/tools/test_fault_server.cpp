/*
 * Checks the fault server over raw connections, so that status lines, headers and the way a
 * connection ends are seen directly. A new server is started before every test function and data
 * row and destroyed after it, so the request log of one case cannot reach the next. Tests that
 * need only a whole answer go through fetch(); those about broken or unfinished answers hold the
 * connection themselves, because they must ask how it ended.
 */
#include "FaultServer.h"
#include "RawHttp.h"

#include "TestClasses.h"

#include <QtTest>

// What the client tests take for granted of the fault server: which answers carry a
// Location, a real reset, a stop that ends unfinished answers, and the request log.

using quorvant::demo::FaultServer;

namespace {

// Headers must be whole lines, each ending in CRLF. Each call opens a connection of its own.
std::string fetch(const FaultServer& server, const std::string& target, const std::string& headers = {})
{
    rawhttp::Connection c(server.port());
    c.get(target, headers);
    return c.read();
}

} // namespace

class TestFaultServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void completeAnswers_data();
    void completeAnswers();
    void resetHalfWay();
    void silentAndStalledConnectionsEndWithStop();
    void requestLog();

private:
    std::unique_ptr<FaultServer> server_;
};

void TestFaultServer::init()
{
    server_ = std::make_unique<FaultServer>();
    server_->start();
}

// Runs after a failed check too. After the stop test it destroys a server that has already been
// stopped.
void TestFaultServer::cleanup()
{
    server_.reset();
}

void TestFaultServer::completeAnswers_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("location");

    QTest::newRow("ok") << "/ok"
                        << "" << 200 << false;
    QTest::newRow("204") << "/no-content"
                         << "" << 204 << false;
    // Each code is asked for in two ways: /redirect/301 must name a Location, /status/301 must
    // not.
    for (int code : { 301, 302, 303, 307, 308 }) {
        QTest::addRow("%d with Location", code) << QString("/redirect/%1").arg(code) << "" << code << true;
        QTest::addRow("%d without Location", code) << QString("/status/%1").arg(code) << "" << code << false;
    }
    for (int code : { 401, 403, 404, 500, 503 })
        QTest::addRow("%d", code) << QString("/status/%1").arg(code) << "" << code << false;
    QTest::newRow("200 with Location") << "/location-200"
                                       << "" << 200 << true;
    QTest::newRow("cookie missing") << "/need-cookie"
                                    << "" << 403 << false;
    // Same target as the row above, so only the Cookie header can turn 403 into 200. The second
    // place of fault=1 shows that it is found behind another cookie.
    QTest::newRow("cookie sent") << "/need-cookie"
                                 << "Cookie: a=b; fault=1\r\n"
                                 << 200 << false;
    QTest::newRow("unknown") << "/nonesuch"
                             << "" << 404 << false;
}

void TestFaultServer::completeAnswers()
{
    QFETCH(QString, target);
    QFETCH(QString, headers);
    QFETCH(int, status);
    QFETCH(bool, location);
    const std::string response = fetch(*server_, target.toStdString(), headers.toStdString());
    // The version with its space is nine characters and the code three, so twelve leave out the
    // reason phrase.
    QCOMPARE(rawhttp::statusLine(response).substr(0, 12), "HTTP/1.1 " + std::to_string(status));
    QCOMPARE(rawhttp::header(response, "Location"), location ? server_->url("/target") : std::string());
    QCOMPARE(rawhttp::header(response, "Connection"), std::string("close"));
}

void TestFaultServer::resetHalfWay()
{
    rawhttp::Connection c(server_->port());
    c.get("/reset");
    const std::string r = c.read();
    QVERIFY(c.ended());
    // An orderly close would end the connection as well; the error code is what tells a reset from
    // it.
    QCOMPARE(c.lastError(), ECONNRESET);
    QVERIFY(rawhttp::body(r).size() < 100'000);
}

void TestFaultServer::silentAndStalledConnectionsEndWithStop()
{
    rawhttp::Connection silent(server_->port()), stalled(server_->port());
    silent.get("/silent");
    stalled.get("/stall-body");
    // The head and ten bytes of the body, then nothing.
    const std::string begun
        = stalled.readUntil([](const std::string& data) { return rawhttp::body(data).size() >= 10; });
    QCOMPARE(rawhttp::body(begun), std::string(10, 'x'));
    // Silence alone is not enough: a server that had closed early would pass this check and fail
    // the next one.
    QVERIFY(stalled.read(std::size_t(-1), 300).empty());
    QVERIFY(!stalled.ended());
    QVERIFY(silent.read(std::size_t(-1), 50).empty());
    QVERIFY(!silent.ended());

    server_->stop(); // returns although two answers are unfinished
    silent.read();
    stalled.read();
    QVERIFY(silent.ended() && stalled.ended());
}

void TestFaultServer::requestLog()
{
    fetch(*server_, "/ok?x=%20y", "User-Agent: probe\r\nAccept: text/html, */*\r\n");
    const auto log = server_->requests();
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(log[0].method, std::string("GET"));
    QCOMPARE(log[0].target, std::string("/ok?x=%20y"));
    QCOMPARE(log[0].version, std::string("HTTP/1.1"));
    // Two headers are passed in and three are logged: the request adds one of its own, which comes
    // first, so User-Agent is at index 1.
    QCOMPARE(log[0].headers.size(), std::size_t(3));
    QCOMPARE(log[0].headers[1].first, std::string("User-Agent"));
    QCOMPARE(log[0].header("accept"), std::string("text/html, */*"));
    server_->clearRequests();
    QVERIFY(server_->requests().empty());
}

QUORVANT_TEST_APPLESS_MAIN(TestFaultServer)
#include "test_fault_server.moc"
