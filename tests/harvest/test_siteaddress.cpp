/*
 * Checks three functions that work on address text: one builds the address of a listing page, one
 * cuts an entered address down to the root of its site, and one decides whether an address still
 * belongs to that root. The first two are compared byte for byte, the third as yes or no. Qt Test
 * runs the _data slot of a test first and then calls the test once for each row.
 */
#include "harvest/SiteAddress.h"

#include "TestClasses.h"

#include <QTest>

using namespace quorvant;

class TestSiteAddress : public QObject {
    Q_OBJECT

private slots:
    void listingPageAddressAppendsAsItStands_data()
    {
        QTest::addColumn<QByteArray>("entered");
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("page 1") << QByteArray("http://a.ru/cat/") << 1
                                << QByteArray("http://a.ru/cat/page_len100/");
        QTest::newRow("page 2") << QByteArray("http://a.ru/cat/") << 2
                                << QByteArray("http://a.ru/cat/page_len100/page2/");
        QTest::newRow("page 250") << QByteArray("http://a.ru/") << 250
                                  << QByteArray("http://a.ru/page_len100/page250/");
        // No slash is put in: the entered text ends in "cat", so the result holds
        // "catpage_len100/".
        QTest::newRow("no trailing slash")
            << QByteArray("http://a.ru/cat") << 1 << QByteArray("http://a.ru/catpage_len100/");
        // Both blanks survive, and the trailing one ends up in the middle of the result.
        QTest::newRow("blanks stay") << QByteArray(" http://a.ru/ ") << 3
                                     << QByteArray(" http://a.ru/ page_len100/page3/");
    }
    void listingPageAddressAppendsAsItStands()
    {
        QFETCH(QByteArray, entered);
        QFETCH(int, page);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes(listingPageAddress(entered.toStdString(), page)), expected);
    }

    void siteRootCutsAtTheFirstSuffix_data()
    {
        QTest::addColumn<QByteArray>("entered");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ordinary") << QByteArray("http://shop.ru/cat/") << QByteArray("http://shop.ru");
        // The first ".ru" counts even inside a longer label: in my.rus.ru it starts right after
        // "my", so "s.ru/cat/" is dropped.
        QTest::newRow("suffix inside the host")
            << QByteArray("http://my.rus.ru/cat/") << QByteArray("http://my.ru");
        // ".RU" in the host does not match, so the cut falls behind the ".ru" in the path and the
        // root keeps a path of its own.
        QTest::newRow("case-sensitive")
            << QByteArray("http://shop.RU/x.ru/") << QByteArray("http://shop.RU/x.ru");
        // Without the suffix the text comes back whole, closing slash included.
        QTest::newRow("no suffix") << QByteArray("http://shop.com/") << QByteArray("http://shop.com/");
        QTest::newRow("leading blank stays")
            << QByteArray(" http://shop.ru/") << QByteArray(" http://shop.ru");
    }
    void siteRootCutsAtTheFirstSuffix()
    {
        QFETCH(QByteArray, entered);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes(siteRoot(entered.toStdString(), ".ru")), expected);
    }

    void sameSiteKeepsSchemeHostAndPort_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("same");
        const QByteArray site("http://shop.ru");
        QTest::newRow("ordinary path") << site << QByteArray("/ad/1.html") << true;
        QTest::newRow("empty path") << site << QByteArray() << true;
        QTest::newRow("query only") << site << QByteArray("?id=1") << true;
        // The path is appended to the root, not resolved against it, so the slashes come after the
        // host and name no new one.
        QTest::newRow("double slash stays a path") << site << QByteArray("//evil.com/x") << true;
        // 80 is the default port of http, so the port is the same although the text differs; 81
        // below is another port.
        QTest::newRow("default port spelt out") << site << QByteArray(":80/x") << true;
        QTest::newRow("@ makes a user") << site << QByteArray("@evil.com/x") << false;
        QTest::newRow("dot lengthens the host") << site << QByteArray(".evil.com/x") << false;
        QTest::newRow("other port") << site << QByteArray(":81/x") << false;
        QTest::newRow("absolute address") << site << QByteArray("http://evil.com/x") << false;
        QTest::newRow("blank does not parse") << site << QByteArray("/a b") << false;
        // This root already has a slash behind its port, so "@" or ":81" appended to it lands in
        // the path and cannot change host or port.
        const QByteArray inPath("http://127.0.0.1:8080/demo.ru");
        QTest::newRow("root with a path") << inPath << QByteArray("/ad/1") << true;
        QTest::newRow("@ after a path") << inPath << QByteArray("@evil.com/x") << true;
        QTest::newRow(":port after a path") << inPath << QByteArray(":81/x") << true;
        QTest::newRow("blank after a path does not parse") << inPath << QByteArray("/a b") << false;
        QTest::newRow("@ after a query")
            << QByteArray("http://shop.ru?from=demo.ru") << QByteArray("@evil.com/x") << true;
        QTest::newRow("schemeless root") << QByteArray("shop.ru") << QByteArray("/ad/1") << false;
    }
    void sameSiteKeepsSchemeHostAndPort()
    {
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, path);
        QFETCH(bool, same);
        QCOMPARE(onSite(root.toStdString(), (root + path).toStdString()), same);
    }

    void sameSiteNeedsTheRootInFront()
    {
        QVERIFY(!onSite("http://shop.ru", "http://other.ru/shop.ru/x"));
        // The address is one character shorter than the root.
        QVERIFY(!onSite("http://shop.ru", "http://shop.r"));
    }
};

QUORVANT_TEST_APPLESS_MAIN(TestSiteAddress)
#include "test_siteaddress.moc"
