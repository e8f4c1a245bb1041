/*
 * Decides how each scenario departs from a normal site: which status a listing page gets, what its
 * pager claims, how an ad is served and linked, and which bytes are damaged. The functions keep no
 * state, so an answer depends only on the arguments and a repeated request meets the same
 * behaviour. breakUtf8() and breakListing() work on finished pages, after rendering.
 */
#include "Scenario.h"

#include <algorithm>
#include <array>

namespace quorvant::demo {
namespace {

// Both parseScenario() and scenarioNames() read this table. Its size is fixed, so a further entry
// does not compile until the 12 is raised.
constexpr std::array<std::pair<std::string_view, Scenario>, 12> kNames = { {
    { "", Scenario::Normal },
    { "404", Scenario::NotFound },
    { "500", Scenario::ServerError },
    { "redirect", Scenario::Redirect },
    { "broken-utf8", Scenario::BrokenUtf8 },
    { "stall", Scenario::Stall },
    { "pages-0", Scenario::PagesZero },
    { "pages-1", Scenario::PagesOne },
    { "pages-abc", Scenario::PagesNotANumber },
    { "bad-ad", Scenario::BadAd },
    { "listing-fails", Scenario::ListingFails },
    { "slow", Scenario::Slow },
} };

// Ads whose pages carry broken UTF-8; ad 2k+1 gets kind k.
constexpr std::array<int, 5> kBrokenAds = { 1, 3, 5, 7, 9 };

} // namespace

// The match is exact and case-sensitive. An empty name means Normal, while an unknown one gives no
// value.
std::optional<Scenario> parseScenario(std::string_view name)
{
    for (const auto& [n, s] : kNames)
        if (n == name)
            return s;
    return std::nullopt;
}

std::vector<std::string> scenarioNames()
{
    std::vector<std::string> names;
    for (const auto& entry : kNames)
        if (!entry.first.empty())
            names.emplace_back(entry.first);
    return names;
}

// No value means a listing without a pagination block. A positive claimedPages replaces the real
// page count in the default case.
std::optional<std::string> lastPageText(Scenario scenario, const Catalog& catalog, int claimedPages)
{
    switch (scenario) {
    case Scenario::PagesZero:
        return "0";
    case Scenario::PagesOne:
        return std::nullopt;
    case Scenario::PagesNotANumber:
        return "abc";
    case Scenario::ListingFails:
        // At least 3, because listingStatus() fails page 3: even a catalogue of one page has to
        // announce it for a client to get there.
        return std::to_string(std::max(3, catalog.pageCount()));
    default: {
        const int pages = claimedPages > 0 ? claimedPages : catalog.pageCount();
        if (pages < 2)
            return std::nullopt;
        return std::to_string(pages);
    }
    }
}

int listingPagesServed(Scenario scenario, const Catalog& catalog, int claimedPages)
{
    if (scenario == Scenario::ListingFails)
        return std::max(3, catalog.pageCount());
    // A claim can only add pages: with 5 real pages, claiming 280 serves 280, while claiming 2
    // still serves 5.
    return std::max(claimedPages, catalog.pageCount());
}

int listingStatus(Scenario scenario, int page)
{
    switch (scenario) {
    case Scenario::NotFound:
        return 404;
    case Scenario::ServerError:
        return 500;
    case Scenario::Redirect:
        return 302;
    case Scenario::ListingFails:
        return page == 3 ? 500 : 200;
    default:
        return 200;
    }
}

bool listingPageBroken(Scenario scenario, int page)
{
    return scenario == Scenario::BrokenUtf8 && page == 2;
}

AdOutcome adOutcome(Scenario scenario, int adIndex)
{
    switch (scenario) {
    case Scenario::BrokenUtf8:
        return std::find(kBrokenAds.begin(), kBrokenAds.end(), adIndex) != kBrokenAds.end()
            ? AdOutcome::BrokenUtf8
            : AdOutcome::Served;
    case Scenario::Stall:
        return adIndex == 1 ? AdOutcome::Stalls : AdOutcome::Served;
    case Scenario::BadAd:
        switch (adIndex) {
        case 1:
            return AdOutcome::NotFound;
        // These three indexes must match the ones adLink() gives foreign links to.
        case 2:
        case 5:
        case 8:
            return AdOutcome::LeavesSite;
        case 3:
            return AdOutcome::ServerError;
        default:
            return AdOutcome::Served;
        }
    default:
        return AdOutcome::Served;
    }
}

// scenarioPath has no trailing slash: "/demo.ru" and id 7 give "/demo.ru/ad/7.html".
std::string adLink(Scenario scenario, std::string_view scenarioPath, const Ad& ad)
{
    const std::string page = "/ad/" + std::to_string(ad.id) + ".html";
    if (scenario == Scenario::BadAd) {
        // On a site whose root has no path these would send the program to another host.
        switch (ad.index) {
        case 2:
            // Appended to a bare scheme and host, the @ turns that host into user information, and
            // the address after it becomes the real host.
            return "@127.0.0.2" + page;
        case 5:
            // As a relative reference, a link that starts with two slashes keeps the scheme but
            // names a new host.
            return "//127.0.0.2" + page;
        case 8:
            return "http://127.0.0.2" + page;
        default:
            break;
        }
    }
    return std::string(scenarioPath) + page;
}

std::string breakUtf8(std::string page, int adIndex)
{
    // Searches from the end for the closing body tag; in a page without one, the text is added at
    // the end.
    const std::size_t body = page.rfind("</body>");
    const std::size_t at = body == std::string::npos ? page.size() : body;
    // The integer division turns ads 1, 3, 5, 7 and 9 into kinds 0 to 4, so each kind occurs once.
    switch ((adIndex / 2) % 5) {
    case 0: // a lead byte whose continuation is missing
        page.insert(at, "<p>Цена снижена \xD0 на 10%</p>\n");
        break;
    case 1: // a three-byte sequence whose last byte is no continuation
        page.insert(at, "<p>Стоимость: 500 \xE2\x82\xC0 за штуку</p>\n");
        break;
    case 2: // a sequence cut off by the end of the body
        // Appended after the whole document, so that no byte follows the lead byte.
        page += "\xD0";
        break;
    case 3: // a four-byte sequence
        page.insert(at, "<p>Отличное предложение \xF0\x9F\x99\x82</p>\n");
        break;
    default: // a continuation byte without a lead
        page.insert(at, "<p>Скидка \x80 постоянным клиентам</p>\n");
        break;
    }
    return page;
}

std::string breakListing(std::string page)
{
    // Finds the first ad link, whose closing tag renderListingPage() follows directly with that of
    // its div. The four-byte character goes into the link text and leaves the href intact; a page
    // without ads is returned unchanged.
    const std::size_t link = page.find("</a></div>");
    if (link != std::string::npos)
        page.insert(link, " \xF0\x9F\x94\xA5");
    return page;
}

} // namespace quorvant::demo
