/*
 * Starts a demo web site inside the test, requests its pages over raw loopback connections and
 * compares what literal delimiters pick out of them with what the site itself says it should
 * serve. A test usually starts the site, takes a session cookie from listing page 1, and then
 * requests pages with that cookie, because an ad requested without it is answered 403.
 * expectedAds() is the reference throughout: it gives the ads in listing order, repeats included,
 * with their links and contacts. Other tests cover failure scenarios, stalled and held responses,
 * oversized content and generation from a seed, the last without starting a site.
 */
#include "DemoSite.h"
#include "RawHttp.h"

#include "TestClasses.h"

#include <QtTest>

#include <algorithm>
#include <climits>
#include <set>
#include <string_view>
#include <tuple>

using quorvant::demo::AdOutcome;
using quorvant::demo::DemoSite;
using quorvant::demo::DemoSiteOptions;
using quorvant::demo::ExpectedAd;

namespace {

// Every capture of a pattern of the form PREFIX(.*?)SUFFIX, leftmost first, as the harvest's
// patterns find them.
std::vector<std::string> captures(std::string_view text, std::string_view prefix, std::string_view suffix)
{
    // Matches don't overlap, since the search resumes after each suffix, and a prefix with no
    // suffix after it ends the search. With prefix "[" and suffix "]", the text "[a][b" gives "a"
    // alone: the first match ends at offset 3, and the second opening bracket is never closed. A
    // capture may span line ends. At least one delimiter must be non-empty, or the position would
    // never advance.
    std::vector<std::string> out;
    for (std::size_t at = 0;;) {
        const std::size_t start = text.find(prefix, at);
        if (start == std::string_view::npos)
            return out;
        const std::size_t end = text.find(suffix, start + prefix.size());
        if (end == std::string_view::npos)
            return out;
        out.emplace_back(text.substr(start + prefix.size(), end - start - prefix.size()));
        at = end + suffix.size();
    }
}

// One- to three-byte UTF-8 only, as the program's conversion accepts it.
bool programReadsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: E2 masked with F0 is E0, so 3 bytes. Length 0
        // stands for a byte that can't start an accepted sequence, either a stray continuation
        // byte such as 82 or a four-byte lead such as F0.
        const std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
        // The length check comes before the continuation bytes are read, so a sequence cut off by
        // the end of the text is rejected without reading past it.
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Sends one GET on a connection of its own and returns the raw response, head and body together.
// The site must be running, as the port comes from it. "Connection: close" matters: read() stops
// when the peer closes, and on a connection kept open it would wait out its 60 seconds of quiet.
// Each extra header brings its own line end because get() adds just the final blank line. An empty
// cookie sends no Cookie header at all.
std::string fetch(const DemoSite& site, const std::string& target, const std::string& cookie = {})
{
    rawhttp::Connection c(site.port());
    c.get(target, "Connection: close\r\n" + (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n"));
    return c.read();
}

// The request target of an address on the site.
std::string pathOf(const std::string& url)
{
    // Cuts off scheme, host and port by searching for the first path part, so
    // HOST:PORT/demo.ru/catalog/ becomes /demo.ru/catalog/. An address without that part makes
    // substr throw instead of giving a wrong target.
    return url.substr(url.find("/demo.ru"));
}

// Requests listing page 1, of the scenario if one is named, and keeps the name=value part of
// Set-Cookie, dropping the attributes after the first semicolon. With no such header the result is
// empty, and fetch() then sends no cookie. The request goes into the site's log like any other,
// which matters to tests that count log entries.
std::string sessionCookie(const DemoSite& site, const std::string& scenario = {})
{
    const std::string response = fetch(site, pathOf(site.listingPageUrl(1, scenario)));
    const std::string setCookie = rawhttp::header(response, "Set-Cookie");
    return setCookie.substr(0, setCookie.find(';'));
}

int status(const std::string& response)
{
    // "HTTP/1.1 " is 9 characters, so the three digits start at offset 9. An empty response makes
    // substr throw rather than yield a number.
    return std::stoi(rawhttp::statusLine(response).substr(9, 3));
}

// The ad links a listing page gives the harvest.
std::vector<std::string> adLinks(const std::string& page)
{
    // The heading markup in the prefix keeps other links of the page out. Order and repeats are
    // kept, as the tests compare whole lists.
    return captures(page, "<div class=\"h3\"><a href=\"", "\">");
}

// The last page as the harvest reads it from listing page 1: the first link text in the last 21
// characters of the pager.
std::string lastPageLink(const std::string& page)
{
    // The first delimiter marks page 1 as the current page, so this works on listing page 1 and
    // gives an empty string for a page without that marker.
    const auto pager = captures(page, "<li class=\"act\"><span>1</span></li>", "<li class=\"wrStr\">");
    if (pager.size() != 1)
        return {};
    // The minimum keeps the subtraction from wrapping when the pager is shorter than 21
    // characters. A ten-digit page number needs 16 of the 21, with 2 characters before it and 4
    // after, which leaves 5 for whatever follows the link.
    const std::string tail = pager[0].substr(pager[0].size() - std::min<std::size_t>(21, pager[0].size()));
    const auto last = captures(tail, "\">", "</a>");
    return last.empty() ? std::string() : last[0];
}

// The company name, e-mails and phones of an ad page as the harvest's patterns find them agree
// with what the site expects of that ad.
void compareAdPage(const std::string& page, const ExpectedAd& ad)
{
    const auto names = captures(page, "<div class=\"padB10 nameConpany\"><b>", "</b></div>");
    QCOMPARE(!names.empty(), ad.hasName);
    // The comparison above has already returned if the page and the expectation disagree about a
    // name, so names[0] exists here.
    if (ad.hasName)
        QCOMPARE(names[0], ad.name);
    // Whole vectors are compared, so a missing, extra or reordered address fails, and an ad
    // without e-mails must show none.
    QCOMPARE(captures(page, "<a class=\"wrapIcons\" href=\"mailto:", "\"><span"), ad.emails);
    QCOMPARE(captures(page, "<div class=\"wrapIcons\"><span class=\"ico-set ico-phone\"></span>", "</div>"),
        ad.phones);
}

} // namespace

// Each slot builds its own DemoSite, so logs, holds and cookies don't carry over from one test to
// the next.
class TestDemoSite : public QObject {
    Q_OBJECT

private slots:
    void servedPagesAgreeWithExpectedAds();
    void cookieAndRequestLog();
    void aPortInUseIsRefused();
    void scenarios_data();
    void scenarios();
    void stalledResponseEndsWhenTheSiteStops();
    void heldRequestsWaitForReleaseOrStop();
    void claimedPagerServesEveryPage();
    void bigCellAds();
    void paddedAdLinks();
    void slowCatalogue();
    void contentFollowsTheSeed();
};

void TestDemoSite::servedPagesAgreeWithExpectedAds()
{
    DemoSite site(DemoSiteOptions { .ads = 250, .seed = 7 });
    site.start();
    QVERIFY(site.listingUrl().find(".ru/") != std::string::npos);
    const std::string cookie = sessionCookie(site);

    const std::string first = rawhttp::body(fetch(site, pathOf(site.listingPageUrl(1)), cookie));
    QCOMPARE(lastPageLink(first), std::to_string(site.announcedPageCount()));

    // Collects the links in the order a reader of the listing meets them, page by page, to be
    // compared with expectedAds() as one sequence. A link that is lost, added or moved to another
    // place fails the comparison.
    std::vector<std::string> links;
    for (int page = 1; page <= site.announcedPageCount(); ++page) {
        const std::string response = fetch(site, pathOf(site.listingPageUrl(page)), cookie);
        QCOMPARE(status(response), 200);
        for (std::string& link : adLinks(rawhttp::body(response)))
            links.push_back(std::move(link));
    }
    const std::vector<ExpectedAd> expected = site.expectedAds();
    std::vector<std::string> expectedLinks;
    for (const ExpectedAd& ad : expected)
        expectedLinks.push_back(ad.link);
    QCOMPARE(links, expectedLinks);
    QVERIFY(std::set(links.begin(), links.end()).size() < links.size()); // an ad listed twice

    for (const ExpectedAd& ad : expected) {
        // An ad carries its address in three forms: link is relative to the site root, url is
        // absolute, and target is what goes into the request line.
        QCOMPARE(site.siteRoot() + ad.link, ad.url);
        const std::string response = fetch(site, ad.target, cookie);
        QCOMPARE(status(response), 200);
        const std::string page = rawhttp::body(response);
        QVERIFY(programReadsUtf8(page));
        compareAdPage(page, ad);
        // A failed QCOMPARE inside compareAdPage() returns from that helper alone, so the loop has
        // to ask for the failure and stop itself.
        if (QTest::currentTestFailed())
            return;
    }

    // The fixed first ads, as DemoSite.h describes them.
    const auto contacts = [&](std::size_t k) {
        // The tie holds references into expected, which outlives every use here, and comparing two
        // ties compares all four fields.
        return std::tie(expected[k].hasName, expected[k].name, expected[k].emails, expected[k].phones);
    };
    const auto has = [&](std::size_t k, std::string_view part) {
        return expected[k].hasName && expected[k].name.find(part) != std::string::npos;
    };
    QVERIFY(has(0, "«") && has(0, "»"));
    QCOMPARE(expected[0].emails.size(), std::size_t(3));
    QCOMPARE(expected[0].phones.size(), std::size_t(3));
    QVERIFY(has(1, "\n"));
    QVERIFY(!expected[2].hasName && !expected[2].phones.empty());
    QVERIFY(!expected[3].hasName && expected[3].emails.empty() && expected[3].phones.empty());
    QVERIFY(has(4, "&quot;") && expected[4].emails.empty() && expected[4].phones.empty());
    // Ad 5 repeats every contact of ad 0, while ad 7 shares just its name with ad 4, which has no
    // contacts, and does have some itself. Together they give both a true duplicate and a row that
    // merely looks like one by name.
    QCOMPARE(contacts(5), contacts(0));
    QVERIFY(has(6, "&amp;"));
    QCOMPARE(expected[6].phones.size(), std::size_t(1));
    QCOMPARE(expected[7].name, expected[4].name);
    QVERIFY(!expected[7].emails.empty() || !expected[7].phones.empty());
}

void TestDemoSite::cookieAndRequestLog()
{
    DemoSite site(DemoSiteOptions { .ads = 30 });
    site.start();
    const std::string adTarget = site.expectedAds()[0].target;
    // A cookie is needed, and it must be one the site issued: a made-up value under the right name
    // is refused like a missing one.
    QCOMPARE(status(fetch(site, adTarget)), 403);
    QCOMPARE(status(fetch(site, adTarget, "DEMOSESSID=forged")), 403);
    // A mistyped address is not found, before the cookie as after it.
    for (const char* target :
        { "/demo.ru/catalgo/page_len100/", "/demo.ru/s/nonesuch/catalog/page_len100/", "/favicon.ico" })
        QCOMPARE(status(fetch(site, target)), 404);
    // Drops the refused requests above, so that the log holds exactly the two that follow: the
    // listing page that gives the cookie, then the ad.
    site.clearRequests();

    const std::string cookie = sessionCookie(site);
    QVERIFY(cookie.starts_with("DEMOSESSID="));
    QCOMPARE(status(fetch(site, adTarget, cookie)), 200);

    const auto log = site.requests();
    QCOMPARE(log.size(), std::size_t(2));
    QCOMPARE(log[0].method, std::string("GET"));
    QCOMPARE(log[0].target, pathOf(site.listingPageUrl(1)));
    QCOMPARE(log[0].version, std::string("HTTP/1.1"));
    // The lookup ignores case: the client sends "Host" and the test asks for "host".
    QCOMPARE(log[0].header("host"), std::string("127.0.0.1"));
    QVERIFY(!log[0].hasHeader("Cookie"));
    QCOMPARE(log[1].target, adTarget);
    QCOMPARE(log[1].header("Cookie"), cookie);
    site.clearRequests();
    QVERIFY(site.requests().empty());
}

// The demo program takes its fixed port only while no other site listens there, and then any.
void TestDemoSite::aPortInUseIsRefused()
{
    DemoSite first;
    const int port = first.start();
    DemoSite second;
    // The failed start must leave the object usable, as the next call starts the same site on a
    // free port. Once it runs, a further start() throws again.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, second.start(port));
    const int other = second.start();
    QVERIFY(other != port);
    QCOMPARE(status(fetch(second, pathOf(second.listingPageUrl(1)))), 200);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, second.start());
}

// Each row names one request and what must come back. A page above 0 asks for that listing page;
// page 0 asks for the ad at adIndex. Status and readability are separate columns because a body in
// broken UTF-8 still arrives with status 200.
void TestDemoSite::scenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("page"); // a listing page, or 0 for an ad page
    QTest::addColumn<int>("adIndex"); // the ad, when page is 0
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("readable"); // the body passes the program's UTF-8 conversion

    QTest::newRow("404") << "404" << 1 << 0 << 404 << true;
    QTest::newRow("500") << "500" << 1 << 0 << 500 << true;
    QTest::newRow("redirect") << "redirect" << 1 << 0 << 302 << true;
    QTest::newRow("listing page 2 before the failure") << "listing-fails" << 2 << 0 << 200 << true;
    QTest::newRow("listing page 3 fails") << "listing-fails" << 3 << 0 << 500 << true;
    QTest::newRow("broken listing page 2") << "broken-utf8" << 2 << 0 << 200 << false;
    QTest::newRow("broken: sound ad") << "broken-utf8" << 0 << 0 << 200 << true;
    // The odd ads from 1 to 9 are broken while ad 0 above is sound, so the scenario mixes readable
    // and unreadable ads in one catalogue.
    for (int index : { 1, 3, 5, 7, 9 })
        QTest::addRow("broken ad %d", index) << "broken-utf8" << 0 << index << 200 << false;
    QTest::newRow("bad-ad 404") << "bad-ad" << 0 << 1 << 404 << true;
    QTest::newRow("bad-ad 500") << "bad-ad" << 0 << 3 << 500 << true;
    QTest::newRow("bad-ad sound ad") << "bad-ad" << 0 << 4 << 200 << true;
    QTest::newRow("unknown scenario") << "nonesuch" << 2 << 0 << 404 << true;
}

void TestDemoSite::scenarios()
{
    QFETCH(QString, scenario);
    QFETCH(int, page);
    QFETCH(int, adIndex);
    QFETCH(int, status);
    QFETCH(bool, readable);
    DemoSite site(DemoSiteOptions { .ads = 250 });
    site.start();
    const std::string name = scenario.toStdString();
    const std::string cookie = sessionCookie(site, name);
    std::string target = pathOf(site.listingPageUrl(page, name));
    // Page 0 is a mark for an ad, so the listing target built above is replaced. The link comes
    // from the normal catalogue and is put under the scenario's path: for bad-ad,
    // /demo.ru/s/bad-ad followed by the link.
    if (page == 0)
        target = "/demo.ru/s/" + name + site.expectedAds()[std::size_t(adIndex)].link;

    const std::string response = fetch(site, target, cookie);
    // The local variable made by QFETCH hides the helper of the same name, hence the leading
    // colons.
    QCOMPARE(::status(response), status);
    QCOMPARE(programReadsUtf8(rawhttp::body(response)), readable);
    // The redirect leaves the scenario: its target is the same page number of the normal
    // catalogue.
    if (status == 302)
        QCOMPARE(rawhttp::header(response, "Location"), site.listingPageUrl(page));
}

void TestDemoSite::stalledResponseEndsWhenTheSiteStops()
{
    DemoSite site(DemoSiteOptions { .ads = 5 });
    site.start();
    const std::vector<ExpectedAd> ads = site.expectedAds("stall");
    QCOMPARE(ads[1].outcome, AdOutcome::Stalls);
    const std::string cookie = sessionCookie(site, "stall");

    rawhttp::Connection c(site.port());
    c.get(ads[1].target, "Cookie: " + cookie + "\r\n");
    // Stops as soon as the blank line after the headers is in. The body never completes, so a
    // plain read() would sit out its quiet time.
    const std::string head
        = c.readUntil([](const std::string& data) { return data.find("\r\n\r\n") != std::string::npos; });
    QCOMPARE(rawhttp::statusLine(head), std::string("HTTP/1.1 200 OK"));
    site.stop(); // must return although the response is unfinished
    c.read();
    // ended() is true after a close or a reset but false after a mere timeout, so this tells a
    // dropped connection from one left hanging.
    QVERIFY(c.ended());
    // The normal catalogue's ads under the scenario's path, of which ad 1 alone stalls.
    const std::vector<ExpectedAd> normal = site.expectedAds();
    QCOMPARE(ads.size(), normal.size());
    for (std::size_t k = 0; k < ads.size(); ++k) {
        QCOMPARE(ads[k].link, "/s/stall" + normal[k].link);
        QCOMPARE(ads[k].outcome, k == 1 ? AdOutcome::Stalls : AdOutcome::Served);
    }
}

void TestDemoSite::heldRequestsWaitForReleaseOrStop()
{
    DemoSite site(DemoSiteOptions { .ads = 30 });
    site.start();
    const std::string cookie = sessionCookie(site);
    const std::vector<ExpectedAd> ads = site.expectedAds();
    const std::string headers = "Connection: close\r\nCookie: " + cookie + "\r\n";
    // The hold goes by the start of the target: ad pages wait, while listing pages are still
    // answered.
    site.hold("/demo.ru/ad/");

    rawhttp::Connection first(site.port());
    first.get(ads[0].target, headers);
    // get() returns once the request is sent, so the site may not have it yet; the count is polled
    // until it does.
    QTRY_COMPARE_WITH_TIMEOUT(site.heldCount(), 1, 60'000);
    QCOMPARE(site.requests().back().target, ads[0].target); // logged on arrival
    QCOMPARE(status(fetch(site, pathOf(site.listingPageUrl(1)), cookie)), 200); // other targets pass
    // A held request must produce no byte at all. The wait is cut to 300 ms because silence is the
    // expected result here.
    QCOMPARE(first.read(1024, 300), std::string());

    // A hold placed again at once keeps nothing that release() let go.
    site.release();
    site.hold("/demo.ru/ad/");
    const std::string answered = first.read();
    QCOMPARE(status(answered), 200);
    compareAdPage(rawhttp::body(answered), ads[0]);

    // The hold placed after the release is still in force and catches this request, which is never
    // released.
    rawhttp::Connection second(site.port());
    second.get(ads[1].target, headers);
    QTRY_COMPARE_WITH_TIMEOUT(site.heldCount(), 1, 60'000);
    site.stop(); // must return although a request is held
    QCOMPARE(site.heldCount(), 0);
    second.read();
    QVERIFY(second.ended());
}

void TestDemoSite::claimedPagerServesEveryPage()
{
    // 30 ads, 10 links a page: the catalogue fills 4 pages.
    DemoSite site(DemoSiteOptions { .ads = 30, .adsPerPage = 10, .claimedPages = INT_MAX });
    site.start();
    const std::string cookie = sessionCookie(site);
    // This target is page 1 of the listing; later pages add "pageN/" to it.
    const std::string catalog = pathOf(site.listingUrl()) + "page_len100/";
    const auto links = [&](const std::string& pageTarget) {
        const std::string response = fetch(site, pageTarget, cookie);
        return status(response) == 200 ? adLinks(rawhttp::body(response)) : std::vector<std::string> {};
    };

    QCOMPARE(site.announcedPageCount(), INT_MAX);
    QCOMPARE(lastPageLink(rawhttp::body(fetch(site, catalog, cookie))), std::string("2147483647"));
    // The pages repeat in a cycle of 4, so page 5 is page 1 again.
    QCOMPARE(links(catalog + "page5/"), links(catalog));
    QCOMPARE(links(catalog + "page2147483647/"), links(catalog + "page3/")); // 4 * 536870911 + 3
    // The lambda gives an empty list for a failed request, so two failures would compare equal
    // above; this rules that out.
    QVERIFY(!links(catalog + "page3/").empty());
    // One more than INT_MAX: beyond the claimed pages, and beyond the range of an int.
    QCOMPARE(status(fetch(site, catalog + "page2147483648/", cookie)), 404);

    // A claim of 6 pages: the links of pages 5 and 6 are those of pages 1 and 2 again.
    DemoSite six(DemoSiteOptions { .ads = 30, .adsPerPage = 10, .claimedPages = 6 });
    six.start();
    const std::string sixCookie = sessionCookie(six);
    std::vector<std::string> served;
    // Page 7 is one past the claim and must be 404; its body adds no links to the list.
    for (int page = 1; page <= 7; ++page) {
        const std::string response = fetch(six, pathOf(six.listingPageUrl(page)), sixCookie);
        QCOMPARE(status(response), page <= 6 ? 200 : 404);
        for (std::string& link : adLinks(rawhttp::body(response)))
            served.push_back(std::move(link));
    }
    std::vector<std::string> expected;
    for (const ExpectedAd& ad : six.expectedAds())
        expected.push_back(ad.link);
    QCOMPARE(served, expected);
    // Pages 1 to 4 carry 32 links, the last page just 2; pages 5 and 6 repeat the first 20, which
    // makes 52.
    QCOMPARE(served.size(), std::size_t(10 + 10 + 10 + 2 + 10 + 10));
}

void TestDemoSite::bigCellAds()
{
    // The option is in KB: 2048 times 1024 is 2097152 bytes, the exact size each cell must have.
    constexpr std::size_t kCell = 2 * 1024 * 1024;
    DemoSite site(DemoSiteOptions { .ads = 4, .bigCellKb = 2048 });
    site.start();
    const std::string cookie = sessionCookie(site);
    const std::vector<ExpectedAd> ads = site.expectedAds();
    QCOMPARE(ads.size(), std::size_t(4));
    // Views avoid copying 20 cells of 2 MB each. They point into ads, which must stay unchanged
    // while the set is in use.
    std::set<std::string_view> cells;
    for (const ExpectedAd& ad : ads) { // ad 3 too, which shows nothing on a site of ordinary cells
        QVERIFY(ad.hasName);
        QCOMPARE(ad.emails.size(), std::size_t(2));
        QCOMPARE(ad.phones.size(), std::size_t(2));
        for (const std::string* cell :
            { &ad.name, &ad.emails[0], &ad.emails[1], &ad.phones[0], &ad.phones[1] }) {
            QCOMPARE(cell->size(), kCell);
            cells.insert(*cell);
        }
    }
    // Ads 2 and 3 are the two that show no name on a site of ordinary cells, so they are the ones
    // fetched and compared as served pages.
    for (std::size_t k : { 2, 3 }) {
        const std::string page = rawhttp::body(fetch(site, ads[k].target, cookie));
        QVERIFY(programReadsUtf8(page));
        compareAdPage(page, ads[k]);
    }
    QCOMPARE(cells.size(), 5 * ads.size()); // no cell twice: each ad a row of its own
}

void TestDemoSite::paddedAdLinks()
{
    // Never started: expectedAds() works without a running site, and with the same default seed it
    // gives the unpadded twin of each ad.
    DemoSite plain(DemoSiteOptions { .ads = 6 });
    DemoSite padded(DemoSiteOptions { .ads = 6, .adLinkPadBytes = 1000 });
    padded.start();
    const std::string cookie = sessionCookie(padded);
    const std::vector<std::string> links
        = adLinks(rawhttp::body(fetch(padded, pathOf(padded.listingPageUrl(1)), cookie)));
    const std::vector<ExpectedAd> ads = padded.expectedAds();
    const std::vector<ExpectedAd> plainAds = plain.expectedAds();
    QCOMPARE(links.size(), std::size_t(6));
    for (std::size_t k = 0; k < links.size(); ++k) {
        QCOMPARE(links[k], ads[k].link);
        QCOMPARE(links[k].size(), plainAds[k].link.size() + 1000);
        // The padding begins in front of the plain link's last five characters. For a link of 25
        // characters, the first 20 stay as they are, "-xxx" follows, and the whole is 1025 long.
        QVERIFY(links[k].starts_with(plainAds[k].link.substr(0, plainAds[k].link.size() - 5) + "-xxx"));
        const std::string response = fetch(padded, ads[k].target, cookie);
        QCOMPARE(status(response), 200);
        // Compared with the plain site's ad on purpose: padding may change the link but not the
        // contacts.
        compareAdPage(rawhttp::body(response), plainAds[k]);
    }
}

void TestDemoSite::slowCatalogue()
{
    DemoSite site(DemoSiteOptions { .ads = 1000 });
    site.start();
    // The slow scenario has a small catalogue of its own size: 3 pages, although the site was made
    // with 1000 ads.
    QCOMPARE(site.announcedPageCount("slow"), 3);
    const std::string cookie = sessionCookie(site, "slow");
    std::vector<std::string> links;
    for (int page = 1; page <= 4; ++page) {
        const std::string response = fetch(site, pathOf(site.listingPageUrl(page, "slow")), cookie);
        QCOMPARE(status(response), page <= 3 ? 200 : 404);
        for (std::string& link : adLinks(rawhttp::body(response)))
            links.push_back(std::move(link));
    }
    const std::vector<ExpectedAd> ads = site.expectedAds("slow");
    std::vector<std::string> expectedLinks;
    std::set<int> distinct;
    for (const ExpectedAd& ad : ads) {
        expectedLinks.push_back(ad.link);
        // A repeated ad keeps its index, so the set counts different ads where the link list
        // counts listings.
        distinct.insert(ad.adIndex);
    }
    QCOMPARE(links, expectedLinks);
    QCOMPARE(links.size(), std::size_t(61)); // page 2 repeats the last ad of page 1
    QCOMPARE(distinct.size(), std::size_t(60));

    const std::string response = fetch(site, ads[7].target, cookie);
    QCOMPARE(status(response), 200);
    compareAdPage(rawhttp::body(response), ads[7]);
}

void TestDemoSite::contentFollowsTheSeed()
{
    const auto names = [](std::uint64_t seed) {
        // Name and link are joined into one string per ad, so a change in either makes the lists
        // differ.
        std::vector<std::string> out;
        for (const ExpectedAd& ad : DemoSite(DemoSiteOptions { .ads = 300, .seed = seed }).expectedAds())
            out.push_back(ad.name + ad.link);
        return out;
    };
    QCOMPARE(names(3), names(3));
    QVERIFY(names(3) != names(4));

    DemoSite site(DemoSiteOptions { .ads = 10 });
    // An unknown scenario name throws, while "pages-0" is a valid name for an empty catalogue, and
    // a page count that isn't a number is announced as -1.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, site.expectedAds("nonesuch"));
    QVERIFY(site.expectedAds("pages-0").empty());
    QCOMPARE(site.announcedPageCount("pages-abc"), -1);
    // The count is fixed here, so adding or removing a scenario means changing this number too.
    QCOMPARE(DemoSite::scenarios().size(), std::size_t(11));
}

QUORVANT_TEST_APPLESS_MAIN(TestDemoSite)
#include "test_demo_site.moc"
