// The HTTP client against the fault server: what it sends, what it gives back, how each
// misbehaviour of a server fails and what the failure says, and how a started fetch is
// abandoned. The time limits are shortened, so a fetch that ignored them would run into the
// test's time-out instead of passing.

#include "BlockingGet.h"
#include "FaultServer.h"
#include "common/Cp1251.h"
#include "harvest/HttpClient.h"

#include "TestClasses.h"
#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <linux/tcp.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>

using namespace quorvant;
using demo::FaultServer;
using Kind = FetchError::Kind;

Q_DECLARE_METATYPE(FetchError::Kind)

namespace {

// The shortest limits libcurl keeps: it measures the rate once a second, so a fetch that stalls
// fails at its second measure, 2 s after it began; the limit on the whole fetch lies a second on.
FetchLimits shortLimits()
{
    FetchLimits limits;
    limits.connectSeconds = 1;
    limits.stallSeconds = 1;
    limits.stallBytesPerSecond = 16;
    limits.totalSeconds = 3;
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
        blockingGet(client, url);
    } catch (const FetchError& error) {
        return { QString::fromUtf8(error.what()), error.kind() };
    }
    return {};
}

// What every failure text holds: the server's host and port, but never the address's path,
// which the caller shows in front of it; and no full stop of its own, for the same reason.
void namesTheServerAlone(const QString& text, int port, const QString& path)
{
    QVERIFY2(text.contains(QStringLiteral("127.0.0.1")), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(port))), qPrintable(text));
    QVERIFY2(!text.contains(path), qPrintable(text));
    QVERIFY2(!text.endsWith(u'.'), qPrintable(text));
}

// Bytes the allocator holds in blocks of their own: where a body near the size limit would stay.
std::size_t mappedBytes()
{
    return mallinfo2().hblkhd;
}

// Bytes this process has received on its TCP connections to `port`, as the kernel counts them.
unsigned long long receivedFrom(int port)
{
    unsigned long long bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer {};
        socklen_t peerLength = sizeof peer;
        tcp_info info {};
        socklen_t infoLength = sizeof info;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0
            && peer.sin_family == AF_INET && ntohs(peer.sin_port) == port
            && getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0)
            bytes += info.tcpi_bytes_received;
    }
    return bytes;
}

const char* const kRequestTarget = "/echo/a/../b/./c?x=1&y=%41+z/../";

// The process's allocator and environment as the checks here need them, and the fault server
// they fetch from; the same for each class of this file.
std::unique_ptr<FaultServer> startFaultServer()
{
    // Blocks of 1 MiB and more get mappings of their own from the start: glibc would otherwise
    // raise its threshold as large bodies are freed and serve later ones from freed heap,
    // where the memory checks below could not see a block come or go.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // A proxy the environment names must not be used: it would refuse every fetch.
    for (const char* name : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" })
        qputenv(name, "http://127.0.0.1:9");
    demo::FaultServerOptions options;
    // /huge and /huge-chunked send 70 MiB, more than the cap of 64 MiB.
    options.trickleInterval = std::chrono::milliseconds(100); // 10 bytes a second, below the stall rate
    options.keepAlive = true;
    auto server = std::make_unique<FaultServer>(options);
    server->start();
    server->serve(kRequestTarget, "ok");
    server->serve("/bytes", "\xCF\xF0\xFF\xFE\x80");
    server->serve("/empty", "");
    server->serve("/located-201", "here", 201, { { "Location", "/target" } });
    server->serve("/long-header", "ok", 200, { { "X-Long", std::string(200'000, 'a') } });
    std::vector<std::pair<std::string, std::string>> many; // 400 KB of short header lines
    for (int n = 0; n < 4000; ++n)
        many.emplace_back("X-Line-" + std::to_string(n), std::string(80, 'a'));
    server->serve("/many-headers", "ok", 200, std::move(many));
    for (int size : { 10, 100, 101, 1000, 1'000'000 })
        server->serve("/size/" + std::to_string(size), std::string(std::size_t(size), 'x'));
    return server;
}

// The columns of a faults table (see FaultFixture::faultsFailWithAReadableText); the function
// returned adds a row.
auto faultTable()
{
    QTest::addColumn<QString>("target"); // "" for a port on which nothing listens
    QTest::addColumn<QStringList>("says"); // what the text must hold besides host and port
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint64>("cap"); // the size cap; 0: the program's
    return [](const QString& name, const QString& target, const QStringList& says, Kind kind,
               qint64 cap = 0) { QTest::newRow(qPrintable(name)) << target << says << kind << cap; };
}

} // namespace

// The fault server and one client through every fault, as the window keeps one, for each class
// of this file; and the test that runs each class's own faults table.
class FaultFixture : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<FaultServer> server_;
    HttpClient client_;

    std::string at(const QString& target) const { return server_->url(target.toStdString()); }

private slots:
    void initTestCase() { server_ = startFaultServer(); }
    void cleanupTestCase() { server_.reset(); }
    void init()
    {
        server_->clearRequests();
        client_.setLimits(shortLimits());
    }

    // The failure that the current row of the class's faults table names: its text and kind;
    // no body kept in memory; one request, and the next fetch works.
    void faultsFailWithAReadableText()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, says);
        QFETCH(Kind, kind);
        QFETCH(qint64, cap);
        FetchLimits limits = shortLimits();
        if (cap > 0)
            limits.maxBodyBytes = cap;
        else if (kind == Kind::TooLarge)
            limits.totalSeconds = FetchLimits().totalSeconds; // 64 MiB take seconds on a busy machine
        client_.setLimits(limits);
        const int port = target.isEmpty() ? FaultServer::refusedPort() : server_->port();
        const QString path = target.isEmpty() ? QStringLiteral("/ok") : target;
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + path.toStdString();

        const std::size_t mappedBefore = mappedBytes();
        const Failure failure = failureOf(client_, url);

        QCOMPARE_LT(mappedBytes(), mappedBefore + (1 << 20));
        for (const QString& part : says)
            QVERIFY2(failure.text.contains(part), qPrintable(failure.text));
        namesTheServerAlone(failure.text, port, path);
        QCOMPARE(failure.kind, kind);
        QCOMPARE(server_->requests().size(), std::size_t(target.isEmpty() ? 0 : 1));
        QVERIFY(blockingGet(client_, at("/ok")).find("ok") != std::string::npos);
    }
};

class TestHttpClient : public FaultFixture {
    Q_OBJECT

private slots:
    void requestAsTheServerSeesIt()
    {
        HttpClient client;
        QCOMPARE(bytes(blockingGet(client, server_->url(kRequestTarget))), QByteArray("ok"));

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
        const QString forbidden = QStringLiteral("«HTTP/1.1 403 Forbidden»");
        HttpClient client;
        QVERIFY(failureOf(client, at("/need-cookie")).text.contains(forbidden));
        blockingGet(client, at("/set-cookie"));
        QVERIFY(blockingGet(client, at("/need-cookie")).find("cookie seen") != std::string::npos);
        QCOMPARE(server_->requests().back().header("Cookie"), std::string("fault=1"));
        HttpClient other;
        QVERIFY(failureOf(other, at("/need-cookie")).text.contains(forbidden));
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
        const std::string got = blockingGet(client_, at(target));
        QCOMPARE(bytes(got), body);
        QCOMPARE(bytes(cp1251::fromUtf8(got)), pageText);
    }

    // Every failure, each followed by a good fetch with the same client: a fault leaves
    // nothing behind for the next one, not even the memory of a body cut off at the size
    // limit, and no redirection is ever followed. The announced body meets the program's own
    // cap; the bodies without a length meet a smaller one, which they reach sooner, and whose
    // body would still show in the allocator if it stayed.
    void faultsFailWithAReadableText_data()
    {
        const auto add = faultTable();

        add("connection refused", "", { "отклонено" }, Kind::Connection);
        add("reset half-way", "/reset", { "оборвал соединение" }, Kind::Connection);
        add("chunked body cut off", "/truncated-chunked", { "не дослав ответ" }, Kind::Connection);
        add("not an HTTP server", "/not-http", { "не по протоколу HTTP" }, Kind::Connection);
        add("announced body over the cap", "/huge", { "слишком велик", "64 МБ" }, Kind::TooLarge);
        const qint64 smallCap = 4 << 20;
        add("chunked body over the cap", "/huge-chunked", { "слишком велик", "4 МБ" }, Kind::TooLarge,
            smallCap);
        add("endless body", "/endless", { "слишком велик", "4 МБ" }, Kind::TooLarge, smallCap);
        add("header line over the client's limit", "/long-header", { "слишком длинный заголовок" },
            Kind::TooLarge);
        add("headers over the client's limit", "/many-headers", { "слишком длинный заголовок" },
            Kind::TooLarge);

        const QString notFollowed = QStringLiteral("перенаправления не выполняются");
        for (const auto& [status, line] : { std::pair { 301, "HTTP/1.1 301 Moved Permanently" },
                 { 302, "HTTP/1.1 302 Found" }, { 303, "HTTP/1.1 303 See Other" },
                 { 307, "HTTP/1.1 307 Temporary Redirect" }, { 308, "HTTP/1.1 308 Permanent Redirect" } }) {
            const QString quoted = QStringLiteral("«%1»").arg(QLatin1String(line));
            add(QStringLiteral("%1 with Location, not followed").arg(status),
                QStringLiteral("/redirect/%1").arg(status), { quoted, notFollowed }, Kind::Status);
            add(QStringLiteral("%1 without Location").arg(status), QStringLiteral("/status/%1").arg(status),
                { quoted }, Kind::Status);
        }
        add("200 with Location", "/location-200", { "«HTTP/1.1 200 OK»", "Location", notFollowed },
            Kind::Status);
        add("201 with Location", "/located-201", { "«HTTP/1.1 201 Created»", "Location", notFollowed },
            Kind::Status);
        for (const auto& [status, line] :
            { std::pair { 304, "HTTP/1.1 304 Not Modified" }, { 401, "HTTP/1.1 401 Unauthorized" },
                { 403, "HTTP/1.1 403 Forbidden" }, { 404, "HTTP/1.1 404 Not Found" },
                { 500, "HTTP/1.1 500 Internal Server Error" }, { 503, "HTTP/1.1 503 Service Unavailable" } })
            add(QString::number(status), QStringLiteral("/status/%1").arg(status),
                { QStringLiteral("«%1»").arg(QLatin1String(line)) }, Kind::Status);
    }

    // Addresses that cannot be sent byte for byte over http, or that libcurl cannot read, fail
    // before any request, saying why and never quoting the path.
    void refusedAddresses_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<Kind>("kind");
        const QByteArray host = "127.0.0.1:" + QByteArray::number(server_->port());
        const QString notFirst = QStringLiteral("«http://» должен стоять в начале адреса");
        const auto notSent = [](const char* what) {
            return QStringList { QStringLiteral("не отправлен"), QString::fromUtf8(what) };
        };
        QTest::newRow("https") << "https://" + host + "/ok" << QStringList { "«https://» не поддерживается" }
                               << Kind::Address;
        QTest::newRow("ftp") << "ftp://" + host + "/ok" << QStringList { "«ftp://» не поддерживается" }
                             << Kind::Address;
        QTest::newRow("no scheme") << host + "/ok" << QStringList { notFirst } << Kind::Address;
        QTest::newRow("no scheme, two slashes")
            << "//" + host + "/ok" << QStringList { notFirst } << Kind::Address;
        QTest::newRow("one slash") << "http:/" + host + "/ok" << QStringList { notFirst } << Kind::Address;
        QTest::newRow("leading blank")
            << " http://" + host + "/ok" << QStringList { "без пробелов перед ним" } << Kind::Address;
        QTest::newRow("empty") << QByteArray() << QStringList { notFirst } << Kind::Address;
        QTest::newRow("blank inside") << "http://" + host + "/ok/a b" << notSent("пробел") << Kind::Address;
        QTest::newRow("trailing blank") << "http://" + host + "/ok " << notSent("пробел") << Kind::Address;
        QTest::newRow("tab") << "http://" + host + "/ok\t" << notSent("управляющий символ") << Kind::Address;
        QTest::newRow("8-bit byte") << "http://" + host + "/ok/\xCF" << notSent("не из ASCII")
                                    << Kind::Address;
        QTest::newRow("user name") << "http://me@" + host + "/ok" << notSent("имя пользователя")
                                   << Kind::Address;
        // libcurl's own refusals keep the kind they always had.
        QTest::newRow("port out of range")
            << QByteArray("http://127.0.0.1:99999/ok") << QStringList { "порта «99999»" } << Kind::Connection;
        QTest::newRow("port not a number")
            << QByteArray("http://127.0.0.1:8o/ok") << QStringList { "порта «8o»" } << Kind::Connection;
        QTest::newRow("no host") << QByteArray("http://:80/ok") << QStringList { "нет имени узла" }
                                 << Kind::Connection;
    }
    void refusedAddresses()
    {
        QFETCH(QByteArray, url);
        QFETCH(QStringList, says);
        QFETCH(Kind, kind);
        const Failure failure = failureOf(client_, url.toStdString());
        for (const QString& part : says)
            QVERIFY2(failure.text.contains(part), qPrintable(failure.text));
        QVERIFY2(!failure.text.contains(QStringLiteral("/ok")), qPrintable(failure.text));
        QVERIFY2(!failure.text.endsWith(u'.'), qPrintable(failure.text));
        QCOMPARE(failure.kind, kind);
        QVERIFY(server_->requests().empty());
    }

    // Fetching into the caller's buffer: a failure leaves it as it was, and the buffers that
    // go back and forth hold each body alone. A body of announced length is received into room
    // made for it at once, never copied as it grows.
    void fetchesIntoTheCallersBuffer()
    {
        std::string buffer = "earlier page";
        QVERIFY_THROWS_EXCEPTION(FetchError, blockingGet(client_, at("/status/404"), buffer));
        QCOMPARE(bytes(buffer), QByteArray("earlier page"));
        QVERIFY_THROWS_EXCEPTION(FetchError, blockingGet(client_, "https://example.org/", buffer));
        QCOMPARE(bytes(buffer), QByteArray("earlier page"));
        blockingGet(client_, at("/size/1000"), buffer);
        QCOMPARE(buffer.size(), std::size_t(1000));
        blockingGet(client_, at("/empty"), buffer);
        QCOMPARE(bytes(buffer), QByteArray());
        blockingGet(client_, at("/size/10"), buffer);
        QCOMPARE(buffer.size(), std::size_t(10));
        std::string big;
        blockingGet(client_, at("/size/1000000"), big);
        QCOMPARE(big.capacity(), big.size());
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
            QCOMPARE(blockingGet(client, at(target)).size(), std::size_t(100));
            return;
        }
        const Failure failure = failureOf(client, at(target));
        QVERIFY2(failure.text.contains(QStringLiteral("больше 100 байт")), qPrintable(failure.text));
        QCOMPARE(failure.kind, Kind::TooLarge);
        QCOMPARE(blockingGet(client, at("/size/10")).size(), std::size_t(10)); // the next fetch is unaffected
    }

    // Fetches and a failed one between them take turns on one connection.
    void oneConnectionServesEveryFetch()
    {
        HttpClient client;
        blockingGet(client, at("/ok"));
        failureOf(client, at("/status/404"));
        blockingGet(client, at("/size/10"));
        blockingGet(client, at("/ok"));
        const auto requests = server_->requests();
        QCOMPARE(requests.size(), std::size_t(4));
        for (std::size_t i = 1; i < requests.size(); ++i)
            QCOMPARE(requests[i].connection, requests[0].connection);
    }

    // However a started fetch ends, `done` hears of it once, from the event loop, after
    // start() has returned.
    void doneComesFromTheEventLoop_data()
    {
        QTest::addColumn<QString>("target"); // "" for an address the client refuses
        QTest::addColumn<bool>("fails");
        QTest::newRow("page") << "/ok" << false;
        QTest::newRow("404") << "/status/404" << true;
        QTest::newRow("refused address") << "" << true;
    }
    void doneComesFromTheEventLoop()
    {
        QFETCH(QString, target);
        QFETCH(bool, fails);
        HttpClient client;
        std::string body;
        bool returned = false;
        int told = 0, toldInsideStart = 0;
        bool failed = false;
        client.start(
            target.isEmpty() ? "https://example.org/" : at(target), body, [&](std::exception_ptr failure) {
                ++told;
                toldInsideStart += returned ? 0 : 1;
                failed = bool(failure);
            });
        returned = true;
        QVERIFY(client.busy());
        QTRY_COMPARE(told, 1);
        QCOMPARE(toldInsideStart, 0);
        QCOMPARE(failed, fails);
        QVERIFY(!client.busy());
        QTest::qWait(50);
        QCOMPARE(told, 1);
    }

    // A held fetch leaves the event loop free; meanwhile the client takes no second fetch,
    // and the first ends as the server answers.
    void aHeldFetchLeavesTheEventLoopFree()
    {
        HttpClient client;
        std::string body;
        bool told = false;
        std::exception_ptr failure;
        client.start(at("/held"), body, [&](std::exception_ptr reported) {
            told = true;
            failure = reported;
        });
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);
        QTRY_COMPARE(server_->requests().size(), std::size_t(1));
        QTRY_VERIFY(ticks >= 3);
        QVERIFY(!told);

        std::string other;
        QVERIFY_THROWS_EXCEPTION(Error, client.start(at("/ok"), other, [](std::exception_ptr) {}));
        QVERIFY_THROWS_EXCEPTION(Error, blockingGet(client, at("/ok")));
        QVERIFY(client.busy());

        server_->release();
        QTRY_VERIFY(told);
        QVERIFY(!failure);
        QVERIFY(bytes(body).contains("released"));
        QCOMPARE(server_->requests().size(), std::size_t(1));
    }

    // `done` may start the next fetch at once, and abort() there finds nothing to abandon.
    void doneMayStartTheNextFetch()
    {
        HttpClient client;
        std::string first, second;
        int ended = 0;
        client.start(at("/size/10"), first, [&](std::exception_ptr failure) {
            QVERIFY(!failure);
            QVERIFY(!client.busy());
            client.abort();
            client.start(at("/size/100"), second, [&](std::exception_ptr) { ++ended; });
            ++ended;
        });
        QTRY_COMPARE(ended, 2);
        QCOMPARE(first.size(), std::size_t(10));
        QCOMPARE(second.size(), std::size_t(100));
    }

    // abort() returns at once, the abandoned fetch is never reported and its connection is
    // not used again; the next fetch of the same client works and is the server's only other
    // request.
    void abortAbandonsAFetchAtOnce_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("never answers") << "/silent";
        QTest::newRow("a byte at a time") << "/trickle";
        QTest::newRow("held") << "/held";
    }
    void abortAbandonsAFetchAtOnce()
    {
        QFETCH(QString, target);
        HttpClient client; // the program's own limits: the fetch would last 30 s and more
        std::string body = "earlier page";
        bool told = false;
        client.start(at(target), body, [&told](std::exception_ptr) { told = true; });
        QTRY_COMPARE(server_->requests().size(), std::size_t(1));
        if (target == "/trickle") { // the headers have come, and then a byte of the body
            const auto received = [this] { return receivedFrom(server_->port()); };
            QVERIFY(waitUntil([&] { return received() > 0; }, 10'000));
            const unsigned long long headers = received();
            QVERIFY(waitUntil([&] { return received() > headers; }, 10'000));
        }

        QElapsedTimer clock;
        clock.start();
        client.abort();
        QVERIFY(!client.busy()); // abandoned when abort() returned
        qInfo("abandoned in %lld ms", clock.elapsed());
        client.abort(); // nothing left to abandon

        server_->release();
        QTest::qWait(250);
        QVERIFY(!told);
        QCOMPARE(bytes(body), QByteArray("earlier page"));
        QVERIFY(blockingGet(client, at("/ok")).find("ok") != std::string::npos);
        const auto requests = server_->requests();
        QCOMPARE(requests.size(), std::size_t(2));
        QCOMPARE(bytes(requests[1].target), QByteArray("/ok"));
        QVERIFY(requests[1].connection != requests[0].connection);
    }

    // The caller's old buffer waits in the client for the next body; abort() gives it back
    // even when nothing runs, as a run that ends hands its memory back.
    void abortGivesBackTheSpareBuffer()
    {
        if (quorvant::test::addressSanitizerLinked())
            QSKIP("the sanitizer's allocator maps memory its own way; the optimised build checks this");
        // The measure is the whole process's: restarted, the server is done with what earlier
        // tests left it sending (a 70 MiB body, say) and allocates nothing meanwhile.
        server_->stop();
        server_->start();
        HttpClient client;
        std::string buffer;
        buffer.reserve(std::size_t(40) << 20); // far above the allocator's own-block threshold
        const std::size_t mappedWithBuffer = mappedBytes();
        blockingGet(client, at("/size/10"), buffer);
        QCOMPARE(buffer.size(), std::size_t(10));
        QCOMPARE_GE(mappedBytes() + (1 << 20), mappedWithBuffer); // swapped, so still held

        client.abort();
        QCOMPARE_LT(mappedBytes() + (39 << 20), mappedWithBuffer);
    }

    // A client destroyed with a fetch in flight, or from inside its own `done`, leaves
    // nothing behind that the event loop could still call.
    void destroyingTheClientEndsItsFetch()
    {
        bool told = false;
        std::string body;
        auto client = std::make_unique<HttpClient>();
        client->start(at("/silent"), body, [&told](std::exception_ptr) { told = true; });
        QTRY_COMPARE(server_->requests().size(), std::size_t(1));
        client.reset();
        QTest::qWait(100);
        QVERIFY(!told);

        client = std::make_unique<HttpClient>();
        client->start(at("/ok"), body, [&](std::exception_ptr) {
            client.reset();
            told = true;
        });
        QTRY_VERIFY(told);
        QTest::qWait(100);
        QVERIFY(bytes(body).contains("ok"));
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestHttpClient)

// The faults that end only when a time limit runs out, in a class (and a ctest entry) of their
// own, so that their waits pass beside the other classes' work.
class TestHttpClientStalls : public FaultFixture {
    Q_OBJECT

private slots:
    void faultsFailWithAReadableText_data()
    {
        const auto add = faultTable();

        // The rate and the time the short limits give.
        const QStringList tooSlow { "слишком медленно", "16 байт в секунду", "1 с" };
        add("never answers", "/silent", tooSlow, Kind::Connection);
        add("headers, then the body stalls", "/stall-body", tooSlow, Kind::Connection);
        add("a byte at a time", "/trickle", tooSlow, Kind::Connection);
    }

    // 10 bytes a second pass a stall rate of 1 byte a second; the limit on the whole fetch
    // still ends it.
    void tricklePastTheStallRateMeetsTheTotalLimit()
    {
        HttpClient client;
        FetchLimits limits = shortLimits();
        limits.stallBytesPerSecond = 1;
        limits.totalSeconds = 1;
        client.setLimits(limits);
        const Failure failure = failureOf(client, at("/trickle"));
        QVERIFY2(failure.text.contains(QStringLiteral("не прислал ответ целиком за 1 с")),
            qPrintable(failure.text));
        namesTheServerAlone(failure.text, server_->port(), QStringLiteral("/trickle"));
        QCOMPARE(failure.kind, Kind::Connection);
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestHttpClientStalls)
#include "test_httpclient.moc"
