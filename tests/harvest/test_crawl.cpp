/*
 * Builds small pages from the markup helpers and checks what the crawl functions read from them:
 * the page count, the ad links and the contacts of one ad. Each test puts the page into a Matcher,
 * which carries the text and the pattern from call to call. That state is part of what is tested:
 * pageCountOf leaves only the end of the pagination block as the input, and the tests compare it
 * along with the number. No request is sent; the pages exist only as strings.
 */
#include "common/Error.h"
#include "harvest/Crawl.h"
#include "harvest/Matcher.h"
#include "harvest/Patterns.h"

#include "SiteMarkup.h"

#include "TestClasses.h"

#include <QTest>

using namespace quorvant;
using namespace markup;

namespace {
using Row = QList<QByteArray>;

Row rowOf(const std::vector<std::string>& texts)
{
    // Turns the strings into a type that a test table can hold and QCOMPARE can compare as a
    // whole, count and order included.
    Row row;
    for (const std::string& text : texts)
        row << bytes(text);
    return row;
}
} // namespace

class TestCrawl : public QObject {
    Q_OBJECT

private slots:
    void pageCountFromThePaginationTail_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("tail");
        // Without a pagination block the count is 1 and the input stays as it was.
        QTest::newRow("no block") << QByteArray("<html>no pages</html>") << 1
                                  << QByteArray("<html>no pages</html>");
        std::string links;
        for (int n = 2; n <= 57; ++n)
            links += "<li><a href=\"/cat/page_len100/page" + std::to_string(n) + "/"
                + pageLink(std::to_string(n)) + "</li>";
        // The tail is the last 21 characters of the links: 8 for /page57/, 8 for the link piece
        // around 57, and 5 for the closing list item. Only the last link fits in, so the count is
        // 57.
        QTest::newRow("last link of a long block")
            << bytes(pagination(links)) << 57 << bytes("/page57/" + pageLink("57") + "</li>");
        // The block holds just 7 characters, fewer than the 21 of a full tail, so all of it is
        // kept.
        QTest::newRow("short capture") << bytes(pagination(pageLink("7"))) << 7 << bytes(pageLink("7"));
        // Both links fit into the tail with 14 characters together, and the first one is taken,
        // not the highest.
        QTest::newRow("first link of the tail")
            << bytes(pagination(pageLink("3") + pageLink("4"))) << 3 << bytes(pageLink("3") + pageLink("4"));
        const std::string digits21 = "000000000000000000042"; // 21 characters: the tail's length
        // The block holds 24 characters, so the cut drops abc. No link is left, and the whole tail
        // is read as a decimal number whose leading zeros don't count.
        QTest::newRow("tail itself when no link")
            << bytes(pagination("abc" + digits21)) << 42 << bytes(digits21);
        // Zero and negative numbers are passed on as they stand, so a caller can't rely on a count
        // of at least 1.
        QTest::newRow("zero") << bytes(pagination(pageLink("0"))) << 0 << bytes(pageLink("0"));
        QTest::newRow("negative") << bytes(pagination(pageLink("-3"))) << -3 << bytes(pageLink("-3"));
        QTest::newRow("plus sign") << bytes(pagination(pageLink("+5"))) << 5 << bytes(pageLink("+5"));
        QTest::newRow("int32 max") << bytes(pagination(pageLink("2147483647"))) << 2147483647
                                   << bytes(pageLink("2147483647"));
        // The number is written as a long long and then narrowed, because 2147483648 without its
        // sign doesn't fit in an int.
        QTest::newRow("int32 min") << bytes(pagination(pageLink("-2147483648"))) << int(-2147483648LL)
                                   << bytes(pageLink("-2147483648"));
        // An empty text is what cp1251::fromUtf8 gives for broken UTF-8; such a page counts as a
        // single one.
        QTest::newRow("block in broken text") << QByteArray() << 1 << QByteArray();
    }
    void pageCountFromThePaginationTail()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, count);
        QFETCH(QByteArray, tail);
        Matcher regex;
        regex.setInput(page.toStdString());
        QCOMPARE(pageCountOf(regex), count);
        // The input is read after the call, since pageCountOf replaces it with the tail.
        QCOMPARE(bytes(regex.input()), tail);
    }

    // The error quotes the text as the page shows it and says what is wrong with it.
    void pageCountThatIsNoInteger_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<bool>("outOfRange"); // else: no integer at all
        QTest::newRow("letters") << bytes(pageLink("abc")) << QStringLiteral("«abc»") << false;
        // A link with an empty text still counts as the link, so the error quotes nothing instead
        // of the whole tail.
        QTest::newRow("empty link") << bytes(pageLink("")) << QStringLiteral("«»") << false;
        // One more than the largest 32-bit value. It is made of digits alone, so the reason given
        // is the range.
        QTest::newRow("over 32 bits")
            << bytes(pageLink("2147483648")) << QStringLiteral("«2147483648»") << true;
        QTest::newRow("below 32 bits")
            << bytes(pageLink("-2147483649")) << QStringLiteral("«-2147483649»") << true;
        QTest::newRow("blank before") << bytes(pageLink(" 5")) << QStringLiteral("« 5»") << false;
        QTest::newRow("sign alone") << bytes(pageLink("-")) << QStringLiteral("«-»") << false;
        // Of these 29 characters the last 21 remain. They hold no closing link tag, so no link is
        // found and the error quotes the whole tail.
        QTest::newRow("tail cut from a longer text") << QByteArray("<a href=\"/page2/\">next page 2")
                                                     << QStringLiteral("«\"/page2/\">next page 2»") << false;
        // The page holds the word in single bytes of the code page, while the error text is UTF-8.
        QTest::newRow("cyrillic shown as UTF-8")
            << QByteArray("\">\xC4\xE0\xEB\xE5\xE5</a>") << QStringLiteral("«Далее»") << false;
    }
    void pageCountThatIsNoInteger()
    {
        QFETCH(QByteArray, links);
        QFETCH(QString, quoted);
        QFETCH(bool, outOfRange);
        Matcher regex;
        regex.setInput(pagination(links.toStdString()));
        try {
            // The returned number is of no interest: getting past this call means that nothing was
            // thrown, and QFAIL ends the test.
            pageCountOf(regex);
            QFAIL("no error");
        } catch (const Error& error) {
            const QString text = QString::fromUtf8(error.what());
            // Only the start and the end of the message are compared, so the words between them
            // may change freely.
            QVERIFY2(text.startsWith(quoted + QStringLiteral(" на месте числа страниц ")), qPrintable(text));
            const QString why = outOfRange ? QStringLiteral("вне допустимого диапазона")
                                           : QStringLiteral("не является целым числом");
            QVERIFY2(text.endsWith(why), qPrintable(text));
        }
    }

    void adLinksInPageOrder()
    {
        Matcher regex;
        std::string page;
        for (int n = 1; n <= 100; ++n)
            page += adLink("/ad/" + std::to_string(n) + ".html");
        // Adds a repeated link and an empty path to the 100 links, which makes the 102 expected
        // below.
        regex.setInput(page + adLink("/ad/7.html") + adLink(""));
        const std::vector<std::string> links = adLinksOf(regex, "http://shop.ru");

        QCOMPARE(links.size(), std::size_t(102));
        // Link n stands at index n - 1, which proves the page order as well as the site put before
        // each path.
        for (int n = 1; n <= 100; ++n)
            QCOMPARE(bytes(links[std::size_t(n - 1)]),
                QByteArray("http://shop.ru/ad/") + QByteArray::number(n) + ".html");
        QCOMPARE(bytes(links[100]), QByteArray("http://shop.ru/ad/7.html")); // a duplicate too
        // An empty path isn't skipped: it gives the bare site address.
        QCOMPARE(bytes(links[101]), QByteArray("http://shop.ru"));
        regex.setInput("<html>no ads</html>");
        QVERIFY(adLinksOf(regex, "http://shop.ru").empty());
    }

    void fillMatchesKeepsTheFirstOnesAndCountsThemAll()
    {
        // The entry already in the list must survive, because fillMatches appends. It doesn't
        // count towards the limit of 2, so the list ends with three entries.
        std::vector<std::string> found { "earlier" };
        Matcher regex;
        regex.setInput(phone("1") + phone("2") + phone("3"));
        // fillMatches is given no pattern, so it has to be set on the Matcher first. It outlasts
        // the next setInput, and the second search uses it again.
        regex.setPattern(patterns().phone);
        QCOMPARE(fillMatches(regex, found, 2), 3); // the third is searched for, not kept
        QCOMPARE(rowOf(found), (Row { "earlier", "1", "2" }));
        regex.setInput("no phone");
        // A search without a match returns 0 and leaves the list alone.
        QCOMPARE(fillMatches(regex, found, 2), 0);
        QCOMPARE(found.size(), std::size_t(3));
    }

    void adContactsOfOnePage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<Row>("emails");
        QTest::addColumn<Row>("phones");
        QTest::newRow("everything") << bytes(name("Firm") + email("a@x.ru") + email("b@x.ru") + phone("+7 1")
            + phone("+7 2")) << true << QByteArray("Firm")
                                    << Row { "a@x.ru", "b@x.ru" } << Row { "+7 1", "+7 2" };
        // At most two e-mails are kept, in page order; the third is dropped without an error.
        QTest::newRow("three e-mails, two kept")
            << bytes(name("Firm") + email("a@x") + email("b@x") + email("c@x")) << true << QByteArray("Firm")
            << Row { "a@x", "b@x" } << Row {};
        QTest::newRow("one phone") << bytes(name("Firm") + phone("+7 1")) << true << QByteArray("Firm")
                                   << Row {} << Row { "+7 1" };
        // Duplicates aren't merged, and each takes one of the two places.
        QTest::newRow("same e-mail twice") << bytes(name("Firm") + email("a@x") + email("a@x")) << true
                                           << QByteArray("Firm") << Row { "a@x", "a@x" } << Row {};
        QTest::newRow("name only") << bytes(name("Firm")) << true << QByteArray("Firm") << Row {} << Row {};
        QTest::newRow("first name only")
            << bytes(name("First") + name("Second")) << true << QByteArray("First") << Row {} << Row {};
        // Entities, line breaks and outer blanks come through unchanged; nothing is decoded or
        // trimmed here.
        QTest::newRow("texts as they stand")
            << bytes(name("ООО &quot;Рога\r\nи копыта&quot;") + phone(" +7\n(495) ")) << true
            << QByteArray("ООО &quot;Рога\r\nи копыта&quot;") << Row {} << Row { " +7\n(495) " };
        // The phone stands before the e-mail here, yet both are found: the order of the blocks on
        // the page doesn't matter.
        QTest::newRow("no name, a phone")
            << bytes(phone("+7 1") + email("a@x")) << true << QByteArray() << Row { "a@x" } << Row { "+7 1" };
        QTest::newRow("no name, an e-mail")
            << bytes(email("a@x")) << true << QByteArray() << Row { "a@x" } << Row {};
        // A block with an empty text is still a match: each list gets one empty entry, which
        // differs from an empty list.
        QTest::newRow("empty captures count as found")
            << bytes(email("") + phone("")) << true << QByteArray() << Row { "" } << Row { "" };
        // The flag is false only in this row and the next, where there is no name, e-mail or
        // phone.
        QTest::newRow("nothing") << QByteArray("<html>sold</html>") << false << QByteArray() << Row {}
                                 << Row {};
        QTest::newRow("empty page text") << QByteArray() << false << QByteArray() << Row {} << Row {};
    }
    void adContactsOfOnePage()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, found);
        QFETCH(QByteArray, name);
        QFETCH(Row, emails);
        QFETCH(Row, phones);
        Matcher regex;
        regex.setInput(page.toStdString());
        const AdContacts ad = adContactsOf(regex);
        QCOMPARE(ad.found, found);
        QCOMPARE(bytes(ad.name), name);
        QCOMPARE(rowOf(ad.emails), emails);
        QCOMPARE(rowOf(ad.phones), phones);
    }
};

// The tests work on strings alone and need no application object or event loop.
QUORVANT_TEST_APPLESS_MAIN(TestCrawl)
#include "test_crawl.moc"
