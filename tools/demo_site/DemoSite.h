#pragma once

#include "DemoTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::demo {

// A small classified-ads site on 127.0.0.1 with the markup the harvest looks for, for the
// demo and for end-to-end tests. Its content follows from the options alone.
//
// Addresses (PORT is the one start() returns; SC is a scenario name):
//   listing a user pastes   http://127.0.0.1:PORT/demo.ru/catalog/   (site root: .../demo.ru)
//   listing page 1          <listing>page_len100/
//   listing page n          <listing>page_len100/page<n>/
//   ad page                 /demo.ru/ad/<id>.html, linked as <div class="h3"><a href="/ad/<id>.html">
//   scenario listing        /demo.ru/s/SC/catalog/, its ads linked as "/s/SC/ad/<id>.html"
//   padded ad link          /ad/<id>-xxx...x.html (adLinkPadBytes), the same page as /ad/<id>.html
//
// Session: a request for listing page 1 (page_len100/, or the bare listing) without a valid
// cookie is answered with "Set-Cookie: DEMOSESSID=...; Path=/"; any other request without a
// cookie the site issued gets 403, but for a path that names no page (no listing, no ad
// address, an unknown scenario), which gets 404 either way. Connections are kept alive.
//
// Ads: every even listing page opens with the last ad of the page before it, so an ad can be
// listed twice; many ads share a company (same name, e-mails and phones); the first ads are
// fixed so that small sites show the hard cases too:
//   ad 0: name in «», 3 e-mails, 3 phones      ad 4: name with &quot;, no contacts
//   ad 1: name over two lines                   ad 5: the company of ad 0 again
//   ad 2: no name, a phone (maybe an e-mail)    ad 6: name with &amp;, one phone
//   ad 3: nothing at all                        ad 7: the company of ad 4, with contacts
//
// Scenarios (SC):
//   404            every listing page answers 404
//   500            every listing page answers 500
//   redirect       every listing page answers 302 to the same page of the normal listing
//   broken-utf8    listing page 2 holds a four-byte character (the program reads no link
//                  from it); the pages of ads 1, 3, 5, 7, 9 hold broken UTF-8: a missing
//                  continuation, a wrong continuation, a sequence cut by the end of the body,
//                  a four-byte sequence, a stray continuation byte
//   stall          the page of ad 1 sends its headers and 1 KB of body, then nothing more
//                  until the site stops
//   pages-0        the pager announces page 0 as the last one
//   pages-1        no pager on page 1 (only page 1 is read)
//   pages-abc      the last link of the pager reads "abc"
//   bad-ad         ad 1 answers 404, ad 3 answers 500; the links of ads 2, 5 and 8 are
//                  "@127.0.0.2/ad/<id>.html", "//127.0.0.2/ad/<id>.html" and
//                  "http://127.0.0.2/ad/<id>.html" (they would leave the host of a site root
//                  without a path; here they name no page and answer 404)
//   listing-fails  the pager announces at least 3 pages; page 3 answers 500
//   slow           a catalogue of its own, 60 ads on 3 listing pages, whose every page answers
//                  after 150 to 300 ms (drawn from the seed), about a real site's pace
class DemoSite {
public:
    explicit DemoSite(DemoSiteOptions options = {});
    ~DemoSite(); // stops the site
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    // Binds 127.0.0.1 (port 0: any free port), serves from a thread of its own and returns
    // the port. Throws std::runtime_error when the port cannot be bound (another site or
    // program listens on it; start may then be called again) or once the site has started.
    int start(int port = 0);
    // Ends stalled and held responses, closes the listener and joins every thread. Repeatable.
    void stop();
    int port() const;

    // Requests whose target starts with `prefix` wait unanswered until release() or stop();
    // every request is still logged when it arrives. A second hold() replaces the prefix.
    void hold(std::string prefix);
    void release(); // answers every held request and stops holding
    // Requests waiting now; one whose client has gone still waits until release() or stop().
    int heldCount() const;

    std::string siteRoot() const; // "http://127.0.0.1:PORT/demo.ru"
    std::string listingUrl(std::string_view scenario = {}) const; // the address a user pastes
    // Address of listing page n (from 1) as the program builds it from listingUrl().
    std::string listingPageUrl(int page, std::string_view scenario = {}) const;
    // Pages the pager of page 1 announces: 1 without a pager, 0 for pages-0, -1 for pages-abc.
    int announcedPageCount(std::string_view scenario = {}) const;

    // The ad links the program visits, in order, with what their pages hold; empty for the
    // scenarios in which the run never reaches its ad phase (404, 500, redirect, pages-0,
    // pages-abc, listing-fails). Throws std::invalid_argument for an unknown scenario.
    std::vector<ExpectedAd> expectedAds(std::string_view scenario = {}) const;

    std::vector<LoggedRequest> requests() const; // every request received, in arrival order
    void clearRequests();

    static std::vector<std::string> scenarios();
    const DemoSiteOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvant::demo
