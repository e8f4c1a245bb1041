// Bad pages through the whole parsing chain of a run: a fetched body turned into page text,
// then the page count, the ad links and the fields of an ad. Also which captured ad links the
// client really fetches from the site, checked against a live server.

#include "BlockingGet.h"
#include "FaultServer.h"
#include "SiteMarkup.h"
#include "common/Error.h"
#include "harvest/Crawl.h"
#include "harvest/HttpClient.h"
#include "harvest/Matcher.h"
#include "harvest/Patterns.h"
#include "harvest/SiteAddress.h"

#include "TestClasses.h"

#include <QTest>

#include <algorithm>
#include <cctype>
#include <memory>

using namespace quorvant;

namespace {

// A first listing page (UTF-8) whose pager announces 5 pages, with three ad links, and
// `inside` in the title of its second ad.
std::string listingPage(const std::string& inside)
{
    std::string links;
    for (int n = 2; n <= 5; ++n)
        links += "<li><a href=\"/cat/page_len100/page" + std::to_string(n) + "/"
            + markup::pageLink(std::to_string(n)) + "</li>";
    return "<html><head><title>Объявления</title></head><body>\n" + markup::adLink("/ad/1.html") + "<p>Склад "
        + inside + "</p>\n" + markup::adLink("/ad/2.html") + markup::adLink("/ad/3.html")
        + markup::pagination(links) + "</body></html>\n";
}

// An ad page (UTF-8) with a name, two e-mails and a phone, and `inside` in its name.
std::string adPage(const std::string& inside)
{
    return "<html><body>\n" + markup::name("ООО «Ромашка» " + inside) + markup::email("a@x.ru")
        + markup::email("b@x.ru") + markup::phone("+7 (495) 123-45-67") + "</body></html>\n";
}

// What one body gives each part of the run.
struct Parsed {
    int pageCount = 0;
    int adLinks = 0;
    bool adRow = false;
    bool pageTextEmpty = false;
};

Parsed parse(const std::string& listingBody, const std::string& adBody)
{
    Parsed parsed;
    Matcher regex;
    toPageText(listingBody, regex);
    parsed.pageTextEmpty = regex.input().empty();
    parsed.pageCount = pageCountOf(regex);

    toPageText(listingBody, regex); // fetched again, as page 1 is
    parsed.adLinks = static_cast<int>(adLinksOf(regex, "http://shop.ru").size());

    toPageText(adBody, regex);
    parsed.pageTextEmpty = parsed.pageTextEmpty && regex.input().empty();
    parsed.adRow = adContactsOf(regex).found;
    return parsed;
}

// The literal text before and after the capture group of a fixed pattern.
std::pair<std::string, std::string> markersOf(const Pattern& pattern)
{
    const std::string& expression = pattern.expression();
    const std::size_t group = expression.find("(.*?)");
    return { expression.substr(0, group), expression.substr(group + 5) };
}

} // namespace

class TestPageFaults : public QObject {
    Q_OBJECT

private slots:
    void brokenUtf8GivesNothingAnywhere_data()
    {
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<bool>("atTheEnd"); // else inside a captured text (0x41 is "A")
        QTest::newRow("two-byte lead, ASCII after") << QByteArray("\xD0\x41") << false;
        QTest::newRow("three-byte lead, ASCII second") << QByteArray("\xE2\x41\x80") << false;
        QTest::newRow("three-byte lead, ASCII third") << QByteArray("\xE2\x82\x41") << false;
        QTest::newRow("a lead where a continuation belongs") << QByteArray("\xD0\xD0\x9F") << false;
        QTest::newRow("three-byte lead, then a two-byte sequence") << QByteArray("\xE2\xD0\x9F") << false;
        QTest::newRow("stray continuation") << QByteArray("\x9F") << false;
        QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80") << false;
        QTest::newRow("four-byte lead alone") << QByteArray("\xF0\x41\x41\x41") << false;
        QTest::newRow("five-byte lead") << QByteArray("\xF8\x88\x80\x80\x80") << false;
        QTest::newRow("0xFE and 0xFF") << QByteArray("\xFE\xFF") << false;
        QTest::newRow("two-byte cut by the end") << QByteArray("\xD0") << true;
        QTest::newRow("three-byte cut after its lead") << QByteArray("\xE2") << true;
        QTest::newRow("three-byte cut after two") << QByteArray("\xE2\x82") << true;
        QTest::newRow("four-byte cut by the end") << QByteArray("\xF0\x9F\x98") << true;
    }
    void brokenUtf8GivesNothingAnywhere()
    {
        QFETCH(QByteArray, broken);
        QFETCH(bool, atTheEnd);
        const std::string bad = broken.toStdString();

        // The same pages, well-formed, give everything.
        const Parsed good = parse(listingPage("№1"), adPage("№1"));
        QCOMPARE(good.pageCount, 5);
        QCOMPARE(good.adLinks, 3);
        QVERIFY(good.adRow);

        const Parsed parsed = atTheEnd ? parse(listingPage("") + bad, adPage("") + bad)
                                       : parse(listingPage(bad), adPage(bad));
        QVERIFY(parsed.pageTextEmpty);
        QCOMPARE(parsed.pageCount, 1); // no pager in an empty text
        QCOMPARE(parsed.adLinks, 0);
        QVERIFY(!parsed.adRow);
    }

    // The tail is the last 21 characters of page text: Cyrillic letters are one byte each there,
    // while in the body each takes two.
    void paginationTailIsCutFromPageText()
    {
        const std::string capture = "<a href=\"/p9/" + markup::pageLink("9") + "ДДДДДДДДДДДДД";
        Matcher regex;
        toPageText(markup::pagination(capture), regex);
        QCOMPARE(pageCountOf(regex), 9);
        QCOMPARE(regex.input().size(), std::size_t(21));
    }

    void hundredThousandAdLinksOnOnePage()
    {
        constexpr int kLinks = 100'000;
        std::string body;
        body.reserve(kLinks * 60);
        for (int n = 0; n < kLinks; ++n)
            body += markup::adLink("/ad/" + std::to_string(n) + ".html");
        Matcher regex;
        toPageText(std::move(body), regex);
        const std::vector<std::string> links = adLinksOf(regex, "http://shop.ru");

        QCOMPARE(links.size(), std::size_t(kLinks));
        QCOMPARE(links[0], std::string("http://shop.ru/ad/0.html"));
        QCOMPARE(links[54'321], std::string("http://shop.ru/ad/54321.html"));
        QCOMPARE(links[kLinks - 1], std::string("http://shop.ru/ad/99999.html"));
    }

    // 2 MB of text that almost holds a marker. Openings that never close must not make the
    // search run from every opening to the end of the page; near-misses of the opening must
    // not hide the one real match behind them.
    void pagesOfNearMatchesEnd_data()
    {
        QTest::addColumn<QString>("pattern");
        for (const char* name : { "pagination", "last page", "ad link", "company name", "e-mail", "phone" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void pagesOfNearMatchesEnd()
    {
        QFETCH(QString, pattern);
        const Pattern& p = pattern == "pagination" ? patterns().pagination
            : pattern == "last page"               ? patterns().lastPage
            : pattern == "ad link"                 ? patterns().adLink
            : pattern == "company name"            ? patterns().companyName
            : pattern == "e-mail"                  ? patterns().email
                                                   : patterns().phone;
        const auto [open, close] = markersOf(p);
        constexpr std::size_t kPage = 2'000'000;

        // Every proper beginning of both markers, the opening with one letter in other case,
        // and the closing marker alone.
        std::string misses;
        for (std::size_t n = 1; n < open.size(); ++n)
            misses += open.substr(0, n) + "\n";
        for (std::size_t n = 1; n < close.size(); ++n)
            misses += close.substr(0, n) + "\n";
        misses += close + "\n";
        std::string otherCase = open;
        const auto letter
            = std::find_if(otherCase.begin(), otherCase.end(), [](char c) { return std::islower(c); });
        if (letter != otherCase.end()) {
            *letter = static_cast<char>(std::toupper(*letter));
            misses += otherCase + "v" + close + "\n";
        }
        std::string page;
        while (page.size() < kPage)
            page += misses;
        page += open + "42" + close;
        Matcher regex;
        regex.setPattern(p);
        regex.setInput(page);
        QVERIFY(regex.exec());
        QCOMPARE(regex.group1(), std::string("42"));
        QVERIFY(!regex.execNext());

        // Openings whose closing marker is one character short, all the way down. (The ad
        // link's opening holds its own closing marker: there every opening closes the one before.)
        if (open.find(close) != std::string::npos)
            return;
        const std::string unclosed = open + "v" + close.substr(0, close.size() - 1) + "\n";
        page.clear();
        while (page.size() < kPage)
            page += unclosed;
        regex.setInput(page);
        QVERIFY(!regex.exec());

        // And what the run makes of such a page.
        if (&p == &patterns().pagination) {
            QCOMPARE(pageCountOf(regex), 1);
        } else if (&p != &patterns().lastPage) {
            QVERIFY(!adContactsOf(regex).found);
        }
    }

    // A captured ad link either keeps the site's scheme, host and port, and is then fetched
    // from the site itself, exactly as captured; or it is never fetched. Checked with the
    // real client against a live server standing for the site.
    void adLinksAreFetchedFromTheSiteOrNotAtAll_data()
    {
        QTest::addColumn<QByteArray>("captured");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QByteArray>("target"); // the request line's target when fetched
        QTest::newRow("a path") << QByteArray("/ad/1.html") << true << QByteArray("/ad/1.html");
        QTest::newRow("nothing") << QByteArray() << true << QByteArray("/");
        QTest::newRow("//host stays a path")
            << QByteArray("//127.0.0.2/ad/1.html") << true << QByteArray("//127.0.0.2/ad/1.html");
        QTest::newRow("dot segments as they stand")
            << QByteArray("/a/../ad/1.html") << true << QByteArray("/a/../ad/1.html");
        QTest::newRow("@host in the query")
            << QByteArray("?to=@127.0.0.2") << true << QByteArray("/?to=@127.0.0.2");
        QTest::newRow("@host") << QByteArray("@127.0.0.2/ad/1.html") << false << QByteArray();
        QTest::newRow("backslash before @host")
            << QByteArray("\\@127.0.0.2/ad/1.html") << false << QByteArray();
        QTest::newRow(":port") << QByteArray(":81/ad/1.html") << false << QByteArray();
        QTest::newRow("digits lengthen the port") << QByteArray("1/ad/1.html") << false << QByteArray();
        QTest::newRow(".host") << QByteArray(".2/ad/1.html") << false << QByteArray();
        QTest::newRow("percent-encoded @") << QByteArray("%40127.0.0.2/ad/1.html") << false << QByteArray();
        QTest::newRow("absolute address")
            << QByteArray("http://127.0.0.2/ad/1.html") << false << QByteArray();
        QTest::newRow("blank") << QByteArray("/ad 1.html") << false << QByteArray();
    }
    void adLinksAreFetchedFromTheSiteOrNotAtAll()
    {
        QFETCH(QByteArray, captured);
        QFETCH(bool, fetched);
        QFETCH(QByteArray, target);
        demo::FaultServer site;
        site.start();
        const std::string root = site.url("");
        const std::string address = root + captured.toStdString();

        QCOMPARE(onSite(root, address), fetched);
        if (!fetched)
            return;
        HttpClient client;
        try {
            blockingGet(client, address); // the site answers 404 to what it does not know
        } catch (const Error&) {
        }
        const auto requests = site.requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(bytes(requests[0].target), target);
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestPageFaults)
#include "test_page_faults.moc"
