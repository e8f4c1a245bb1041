#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant::demo {

struct DemoSiteOptions {
    int ads = 1000; // distinct ads in the catalogue
    int adsPerPage = 100; // ad links on one listing page
    int padKb = 0; // ad pages are padded with "similar ads" up to about this size; 0: no padding (~4 KB)
    std::uint64_t seed = 1; // everything on the site follows from it
    int keepAliveSeconds = 1; // an idle kept-alive connection is closed after this; it also bounds stop()
    bool requireCookie = true; // every request but the first listing page needs the session cookie
    // The pager announces this many listing pages (up to 2,147,483,647) and every one of them is
    // served with links: pages past the catalogue's end repeat its pages in order. 0: the
    // catalogue's own count.
    int claimedPages = 0;
    // Every ad page shows a name, two e-mails and two phones of about this many KB each, plain
    // ASCII, so a cell holds as many bytes in the table as on the page. 0: the catalogue's own.
    int bigCellKb = 0;
    // Every ad link is this many bytes longer: "/ad/<id>-xxx...x.html". With claimedPages it
    // makes the program's list of ad links grow fast.
    int adLinkPadBytes = 0;
};

// What fetching one ad page gives the program.
enum class AdOutcome {
    Served, // 200 with valid UTF-8: the fields below are what the patterns find
    BrokenUtf8, // 200, but the body holds a sequence the program's conversion refuses
    NotFound, // 404
    ServerError, // 500
    Stalls, // headers and part of the body, then nothing until the site stops
    LeavesSite, // a captured link that would change the host of a site root without a path; here it
                // names no page (404) if it is fetched at all
};

// One ad link as the program collects it, with what its page holds.
struct ExpectedAd {
    int adIndex = 0; // position of the ad in the catalogue
    std::string link; // what the ad link pattern captures, e.g. "/ad/1000037.html"
    std::string url; // site root followed by link
    std::string target; // path of url as it stands in the request line
    AdOutcome outcome = AdOutcome::Served;
    bool hasName = false; // the company-name pattern matches
    std::string name; // its capture, UTF-8, unchanged: character references and line breaks stay
    std::vector<std::string> emails; // every capture of the e-mail pattern, in page order (0-3)
    std::vector<std::string> phones; // every capture of the phone pattern, in page order (0-3)
};

struct LoggedRequest {
    std::string method;
    std::string target; // path and query exactly as in the request line
    std::string version; // e.g. "HTTP/1.1"
    // Every header received: sorted by name on the demo site (its HTTP library keeps them so),
    // in arrival order on the fault server.
    std::vector<std::pair<std::string, std::string>> headers;
    int connection = 0; // on the fault server: which connection carried it, counted from 1

    // Value of the first header of that name (case-insensitive); empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

} // namespace quorvant::demo
