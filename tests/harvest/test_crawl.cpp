#include "common/Error.h"
#include "harvest/Crawl.h"
#include "harvest/Patterns.h"
#include "harvest/TRegExpr.h"
#include "table/GridStore.h"

#include "SiteMarkup.h"

#include <QTest>

using namespace quorvant;
using namespace markup;

namespace {
using Row = QList<QByteArray>;

QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

Row rowOf(const GridStore& grid, int row)
{
    Row cells;
    for (int col = 0; col < grid.colCount(); ++col)
        cells << bytes(grid.cell(col, row));
    return cells;
}

// The results table as the reset leaves it, with one earlier ad's row already in it.
GridStore resultsWithOneRow()
{
    GridStore results(2, 5, 1, 0);
    results.setCell(0, 0, "Name");
    results.appendRow();
    const char* earlier[] = { "Earlier", "e@x", "", "1", "" };
    for (int col = 0; col < 5; ++col)
        results.setCell(col, results.currentRow(), earlier[col]);
    return results;
}
} // namespace

class TestCrawl : public QObject {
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
        QTest::newRow("no trailing slash")
            << QByteArray("http://a.ru/cat") << 1 << QByteArray("http://a.ru/catpage_len100/");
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
        QTest::newRow("suffix inside the host")
            << QByteArray("http://my.rus.ru/cat/") << QByteArray("http://my.ru");
        QTest::newRow("case-sensitive")
            << QByteArray("http://shop.RU/x.ru/") << QByteArray("http://shop.RU/x.ru");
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
        QTest::newRow("double slash stays a path") << site << QByteArray("//evil.com/x") << true;
        QTest::newRow("default port spelt out") << site << QByteArray(":80/x") << true;
        QTest::newRow("@ makes a user") << site << QByteArray("@evil.com/x") << false;
        QTest::newRow("dot lengthens the host") << site << QByteArray(".evil.com/x") << false;
        QTest::newRow("other port") << site << QByteArray(":81/x") << false;
        QTest::newRow("absolute address") << site << QByteArray("http://evil.com/x") << false;
        QTest::newRow("blank does not parse") << site << QByteArray("/a b") << false;
        const QByteArray inPath("http://127.0.0.1:8080/demo.ru");
        QTest::newRow("root with a path") << inPath << QByteArray("/ad/1") << true;
        QTest::newRow("@ after a path") << inPath << QByteArray("@evil.com/x") << true;
        QTest::newRow(":port after a path") << inPath << QByteArray(":81/x") << true;
        QTest::newRow("blank after a path: the same server") << inPath << QByteArray("/a b") << true;
        QTest::newRow("@ after a query")
            << QByteArray("http://shop.ru?from=demo.ru") << QByteArray("@evil.com/x") << true;
        QTest::newRow("schemeless root") << QByteArray("shop.ru") << QByteArray("/ad/1") << false;
    }
    void sameSiteKeepsSchemeHostAndPort()
    {
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, path);
        QFETCH(bool, same);
        QCOMPARE(sameSite(root.toStdString(), (root + path).toStdString()), same);
    }

    void sameSiteNeedsTheRootInFront()
    {
        QVERIFY(!sameSite("http://shop.ru", "http://other.ru/shop.ru/x"));
        QVERIFY(!sameSite("http://shop.ru", "http://shop.r"));
    }

    void pageCountFromThePaginationTail_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("no block") << QByteArray("<html>no pages</html>") << 1
                                  << QByteArray("<html>no pages</html>");
        std::string links;
        for (int n = 2; n <= 57; ++n)
            links += "<li><a href=\"/cat/page_len100/page" + std::to_string(n) + "/"
                + pageLink(std::to_string(n)) + "</li>";
        QTest::newRow("last link of a long block")
            << bytes(pagination(links)) << 57 << bytes("/page57/" + pageLink("57") + "</li>");
        QTest::newRow("short capture") << bytes(pagination(pageLink("7"))) << 7 << bytes(pageLink("7"));
        QTest::newRow("first link of the tail")
            << bytes(pagination(pageLink("3") + pageLink("4"))) << 3 << bytes(pageLink("3") + pageLink("4"));
        const std::string digits21 = std::string(19, '0') + "42";
        QTest::newRow("tail itself when no link")
            << bytes(pagination("abc" + digits21)) << 42 << bytes(digits21);
        QTest::newRow("zero") << bytes(pagination(pageLink("0"))) << 0 << bytes(pageLink("0"));
        QTest::newRow("negative") << bytes(pagination(pageLink("-3"))) << -3 << bytes(pageLink("-3"));
        QTest::newRow("plus sign") << bytes(pagination(pageLink("+5"))) << 5 << bytes(pageLink("+5"));
        QTest::newRow("int32 max") << bytes(pagination(pageLink("2147483647"))) << 2147483647
                                   << bytes(pageLink("2147483647"));
        QTest::newRow("int32 min") << bytes(pagination(pageLink("-2147483648"))) << int(-2147483648LL)
                                   << bytes(pageLink("-2147483648"));
        QTest::newRow("block in broken text") << QByteArray() << 1 << QByteArray();
    }
    void pageCountFromThePaginationTail()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, count);
        QFETCH(QByteArray, tail);
        TRegExpr regex;
        regex.setInput(page.toStdString());
        QCOMPARE(pageCountOf(regex), count);
        QCOMPARE(bytes(regex.input()), tail);
    }

    void pageCountThatIsNoInteger_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << bytes(pageLink("abc"))
                                 << QStringLiteral("'abc' is not a valid integer value");
        QTest::newRow("empty link") << bytes(pageLink(""))
                                    << QStringLiteral("'' is not a valid integer value");
        QTest::newRow("over 32 bits")
            << bytes(pageLink("2147483648")) << QStringLiteral("'2147483648' is not a valid integer value");
        QTest::newRow("below 32 bits")
            << bytes(pageLink("-2147483649")) << QStringLiteral("'-2147483649' is not a valid integer value");
        QTest::newRow("blank before")
            << bytes(pageLink(" 5")) << QStringLiteral("' 5' is not a valid integer value");
        QTest::newRow("sign alone") << bytes(pageLink("-"))
                                    << QStringLiteral("'-' is not a valid integer value");
        QTest::newRow("tail cut from a longer text")
            << QByteArray("<a href=\"/page2/\">next page 2")
            << QStringLiteral("'\"/page2/\">next page 2' is not a valid integer value");
        QTest::newRow("cyrillic shown as UTF-8") << QByteArray("\">\xC4\xE0\xEB\xE5\xE5</a>")
                                                 << QStringLiteral("'Далее' is not a valid integer value");
    }
    void pageCountThatIsNoInteger()
    {
        QFETCH(QByteArray, links);
        QFETCH(QString, message);
        TRegExpr regex;
        regex.setInput(pagination(links.toStdString()));
        try {
            pageCountOf(regex);
            QFAIL("no error");
        } catch (const Error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    void adLinksAreAppendedInOrder()
    {
        GridStore links(1, 1, 0, 0);
        TRegExpr regex;
        std::string page;
        for (int n = 1; n <= 100; ++n)
            page += adLink("/ad/" + std::to_string(n) + ".html");
        regex.setInput(page);
        collectAdLinks(regex, "http://shop.ru", links);
        regex.setInput(adLink("/ad/7.html") + adLink(""));
        collectAdLinks(regex, "http://shop.ru", links);
        regex.setInput("<html>no ads</html>");
        collectAdLinks(regex, "http://shop.ru", links);

        QCOMPARE(links.rowCount(), 103); // 102 links and the trailing empty row
        for (int n = 1; n <= 100; ++n)
            QCOMPARE(bytes(links.cell(0, n - 1)),
                QByteArray("http://shop.ru/ad/") + QByteArray::number(n) + ".html");
        QCOMPARE(bytes(links.cell(0, 100)), QByteArray("http://shop.ru/ad/7.html")); // a duplicate too
        QCOMPARE(bytes(links.cell(0, 101)), QByteArray("http://shop.ru"));
        QCOMPARE(bytes(links.cell(0, 102)), QByteArray());
    }

    void fillMatchesWritesTheFirstOnesAndKeepsTheRest()
    {
        GridStore table(3, 5, 1, 0);
        table.setCell(4, table.currentRow(), "kept");
        TRegExpr regex;
        regex.setInput(phone("1"));
        regex.setPattern(patterns::phone());
        FillMatches(regex, table, 3, 5);
        QCOMPARE(rowOf(table, 1), (Row { "", "", "", "1", "kept" }));
        regex.setInput(phone("1") + phone("2") + phone("3"));
        FillMatches(regex, table, 2, 4);
        QCOMPARE(rowOf(table, 1), (Row { "", "", "1", "2", "kept" }));
        QCOMPARE(rowOf(table, 2), (Row { "", "", "", "", "" })); // the trailing row stays empty
    }

    void extractAdFillsOneRow_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("appended");
        QTest::addColumn<Row>("row");
        QTest::newRow("everything") << bytes(name("Firm") + email("a@x.ru") + email("b@x.ru") + phone("+7 1")
            + phone("+7 2")) << true << Row { "Firm", "a@x.ru", "b@x.ru", "+7 1", "+7 2" };
        QTest::newRow("three e-mails, two written")
            << bytes(name("Firm") + email("a@x") + email("b@x") + email("c@x")) << true
            << Row { "Firm", "a@x", "b@x", "", "" };
        QTest::newRow("one phone") << bytes(name("Firm") + phone("+7 1")) << true
                                   << Row { "Firm", "", "", "+7 1", "" };
        QTest::newRow("same e-mail twice") << bytes(name("Firm") + email("a@x") + email("a@x")) << true
                                           << Row { "Firm", "a@x", "a@x", "", "" };
        QTest::newRow("name only") << bytes(name("Firm")) << true << Row { "Firm", "", "", "", "" };
        QTest::newRow("first name only")
            << bytes(name("First") + name("Second")) << true << Row { "First", "", "", "", "" };
        QTest::newRow("texts as they stand")
            << bytes(name("ООО &quot;Рога\r\nи копыта&quot;") + phone(" +7\n(495) ")) << true
            << Row { "ООО &quot;Рога\r\nи копыта&quot;", "", "", " +7\n(495) ", "" };
        QTest::newRow("no name, a phone")
            << bytes(phone("+7 1") + email("a@x")) << true << Row { "", "a@x", "", "+7 1", "" };
        QTest::newRow("no name, an e-mail") << bytes(email("a@x")) << true << Row { "", "a@x", "", "", "" };
        QTest::newRow("nothing") << QByteArray("<html>sold</html>") << false << Row {};
        QTest::newRow("empty page text") << QByteArray() << false << Row {};
    }
    void extractAdFillsOneRow()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, appended);
        QFETCH(Row, row);
        GridStore results = resultsWithOneRow();
        const Row earlier = rowOf(results, 1);
        TRegExpr regex;
        regex.setInput(page.toStdString());

        QCOMPARE(extractAd(regex, results), appended);

        QCOMPARE(bytes(results.cell(0, 0)), QByteArray("Name"));
        QCOMPARE(rowOf(results, 1), earlier);
        QCOMPARE(results.rowCount(), appended ? 4 : 3);
        if (appended)
            QCOMPARE(rowOf(results, 2), row);
        QCOMPARE(rowOf(results, results.rowCount() - 1), (Row { "", "", "", "", "" }));
    }
};

QTEST_APPLESS_MAIN(TestCrawl)
#include "test_crawl.moc"
