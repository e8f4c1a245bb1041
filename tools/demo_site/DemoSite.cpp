/*
 * Serves the demo catalogue over HTTP on the loopback address and works out what a reader of it
 * should find. Each GET request runs through Impl::handle: it is logged, held back if asked,
 * matched to a route and a scenario, checked for the session cookie, and then answered by listing
 * or adPage. expectedAds walks the same listing pages through the same helpers, so that its list
 * and the served pages agree. Request threads share Impl with the callers under two mutexes. A
 * site can be started once, and stop() wakes the waiting requests before it joins the server's
 * thread.
 */
#include "DemoSite.h"

#include "Catalog.h"
#include "Pages.h"
#include "Rng.h"
#include "Scenario.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

namespace quorvant::demo {
namespace {

constexpr const char* kSitePath = "/demo.ru";
constexpr const char* kCookieName = "DEMOSESSID";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::size_t kStallPrefix = 1024;
// The slow catalogue: 60 ads on 3 listing pages (every even page repeats one ad), each page
// answered after a delay in this range, about as a real site over the internet answers.
constexpr int kSlowAds = 60;
// Page 1 takes 21 ads, page 2 a repeat and 20 new ones, page 3 the last 19.
constexpr int kSlowAdsPerPage = 21;
constexpr int kSlowMinMs = 150;
constexpr int kSlowMaxMs = 300;

// kind stays Unknown until the path has matched, so an early return from parseRoute means not
// found. scenarioName stays empty for a path without /s/.
struct Route {
    enum class Kind { Unknown, Listing, Ad } kind = Kind::Unknown;
    std::string scenarioName;
    int page = 1;
    long adId = 0;
};

// Digits only, 1 to maxDigits of them; -1 otherwise.
long number(std::string_view text, std::size_t maxDigits)
{
    // The limit on the length comes before the loop and keeps value from overflowing: 12 digits
    // fit a 64-bit long with room to spare. Leading zeros are accepted.
    if (text.empty() || text.size() > maxDigits
        || text.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    long value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// /demo.ru[/s/SC]/catalog/[page_len100/[page<n>/]] or /demo.ru[/s/SC]/ad/<id>[-<padding>].html
Route parseRoute(std::string_view path)
{
    Route route;
    if (!path.starts_with(kSitePath))
        return route;
    path.remove_prefix(std::string_view(kSitePath).size());
    if (path.starts_with("/s/")) {
        const std::size_t end = path.find('/', 3);
        if (end == std::string_view::npos || end == 3)
            return route;
        route.scenarioName = std::string(path.substr(3, end - 3));
        path.remove_prefix(end);
    }
    if (path.starts_with("/ad/") && path.ends_with(".html")) {
        // 9 is the length of /ad/ and .html together, which cannot overlap, so the subtraction
        // does not wrap. From /ad/1000005-xx.html this leaves 1000005-xx, and the id is what
        // stands before the dash.
        const std::string_view name = path.substr(4, path.size() - 9);
        route.adId = number(name.substr(0, name.find('-')), 12);
        if (route.adId >= 0)
            route.kind = Route::Kind::Ad;
        return route;
    }
    if (path == "/catalog/" || path == "/catalog/page_len100/") {
        route.kind = Route::Kind::Listing;
        return route;
    }
    constexpr std::string_view pagePrefix = "/catalog/page_len100/page";
    if (path.starts_with(pagePrefix) && path.ends_with("/") && path.size() > pagePrefix.size() + 1) {
        const long page = number(path.substr(pagePrefix.size(), path.size() - pagePrefix.size() - 1), 10);
        // Ten digits can go past the range of int, so the test comes before the cast. Page 0
        // passes here and is refused by listing().
        if (page >= 0 && page <= INT_MAX) {
            route.kind = Route::Kind::Listing;
            route.page = int(page);
        }
    }
    return route;
}

// httplib passes the peer's and its own address as pseudo headers; they were not sent.
bool isPseudoHeader(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::string scenarioPath(Scenario scenario, std::string_view name)
{
    return scenario == Scenario::Normal ? std::string() : "/s/" + std::string(name);
}

// Ends the connections that clients made to `port` of this process: the HTTP library waits out
// the idle time of a kept-alive one before its thread ends, which would hold stop() for a
// second. The site's end of a connection has that local port and a peer; the listener has no
// peer, and a client's end another local port.
void shutDownConnections(int port)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int fd = std::stoi(name);
        sockaddr_in local {}, peer {};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // The calls fail on descriptors that are no sockets, which are passed over. shutdown
        // leaves the descriptor open for the HTTP library, which owns it; closing it here could
        // later make the library close another file that got the same number.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0
            && local.sin_family == AF_INET && ntohs(local.sin_port) == port
            && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0)
            ::shutdown(fd, SHUT_RDWR);
    }
}

} // namespace

// State shared by the server's threads and the callers. The options and catalogues do not change
// after construction and are read without a lock.
struct DemoSite::Impl {
    explicit Impl(DemoSiteOptions o)
        : options(o)
        , mainCatalog(o.ads, o.adsPerPage, o.seed)
        , slowCatalog(kSlowAds, kSlowAdsPerPage, o.seed)
    {
    }

    DemoSiteOptions options;
    const Catalog mainCatalog;
    const Catalog slowCatalog;
    httplib::Server server;
    std::thread thread;
    // Goes false when listening ends, which also lets start() out of its wait if listening fails.
    std::atomic<bool> serving { false };
    // Set before the server's thread starts, so requests read it without a lock; 0 until then.
    int port = 0;

    mutable std::mutex mutex; // guards log, sessions and sessionCount
    std::vector<LoggedRequest> log;
    std::unordered_set<std::string> sessions;
    std::uint64_t sessionCount = 0;

    std::mutex waitMutex; // guards stopping and the hold; wake tells of a change to either
    std::condition_variable wake;
    // Never goes back to false, which is why a stopped site cannot be started again.
    bool stopping = false;
    std::optional<std::string> holdPrefix;
    std::uint64_t releases = 0; // a held request waits until this moves on
    int held = 0;
    std::uint64_t slowAnswers = 0; // draws the delay of each slow page from its own stream

    const Catalog& catalogOf(Scenario scenario) const
    {
        return scenario == Scenario::Slow ? slowCatalog : mainCatalog;
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    void record(const httplib::Request& req)
    {
        LoggedRequest entry { req.method, req.target, req.version, {} };
        for (const auto& [name, value] : req.headers)
            if (!isPseudoHeader(name))
                entry.headers.emplace_back(name, value);
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }

    bool hasSession(const httplib::Request& req) const
    {
        const std::string prefix = std::string(kCookieName) + "=";
        std::lock_guard lock(mutex);
        // Cookies may come in more than one header and several to a header, divided by semicolons:
        // "a=1; b=2" is cut into a=1 and b=2, with the blank before b dropped. Only an id that
        // newSession gave out counts.
        for (std::size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i) {
            const std::string cookies = req.get_header_value("Cookie", i);
            for (std::size_t at = 0; at < cookies.size();) {
                std::size_t end = cookies.find(';', at);
                if (end == std::string::npos)
                    end = cookies.size();
                std::string_view item(cookies.data() + at, end - at);
                while (!item.empty() && item.front() == ' ')
                    item.remove_prefix(1);
                if (item.starts_with(prefix) && sessions.count(std::string(item.substr(prefix.size()))))
                    return true;
                at = end + 1;
            }
        }
        return false;
    }

    std::string newSession()
    {
        std::lock_guard lock(mutex);
        Rng rng(options.seed, 4, sessionCount);
        char id[40];
        // The count behind the 16 random digits keeps ids distinct even if those repeat. At most
        // 32 digits and the closing zero go into the 40 bytes.
        std::snprintf(id, sizeof id, "%016llx%08llx", static_cast<unsigned long long>(rng.next()),
            static_cast<unsigned long long>(sessionCount++));
        sessions.insert(id);
        return id;
    }

    // The page moves into the response, where set_content would copy it: megabytes on a site of
    // big cells or long links.
    static void setPage(httplib::Response& res, std::string page)
    {
        res.body = std::move(page);
        res.set_header("Content-Type", kHtml);
    }

    void error(httplib::Response& res, int status) const
    {
        res.status = status;
        res.set_content(renderErrorPage(status, kSitePath), kHtml);
    }

    void waitWhileHeld(const std::string& target)
    {
        std::unique_lock lock(waitMutex);
        if (stopping || !holdPrefix || !target.starts_with(*holdPrefix))
            return;
        // The wait is for the count to move, not for the prefix to go: if release() is followed at
        // once by another hold(), a thread that wakes late still sees a new count and goes on.
        const std::uint64_t round = releases;
        ++held;
        wake.wait(lock, [&] { return stopping || releases != round; });
        --held;
    }

    // Waits as long as a page of the slow catalogue takes, or until the site stops.
    void slowDown()
    {
        std::unique_lock lock(waitMutex);
        Rng rng(options.seed, 5, slowAnswers++);
        // The + 1 brings in the upper end: 150 plus 0 to 150 gives 150 to 300 ms.
        const auto delay = std::chrono::milliseconds(kSlowMinMs + rng.below(kSlowMaxMs - kSlowMinMs + 1));
        // The lock is let go during the wait, so slow pages wait side by side, and stop() cuts the
        // wait short.
        wake.wait_for(lock, delay, [this] { return stopping; });
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        // Logged before it can be held, so requests() shows a held request while it still waits.
        record(req);
        waitWhileHeld(req.target);
        const Route route = parseRoute(req.path);
        const std::optional<Scenario> scenario = parseScenario(route.scenarioName);
        // A path that names no page is not found, with a cookie or without.
        if (route.kind == Route::Kind::Unknown || !scenario)
            return error(res, 404);
        // Only the first listing page hands out a session. With requireCookie a client that goes
        // straight to an ad or a later page gets 403; without it the page is served and no cookie
        // is set.
        const bool entry = route.kind == Route::Kind::Listing && route.page == 1;
        if (!hasSession(req)) {
            if (entry)
                res.set_header(
                    "Set-Cookie", std::string(kCookieName) + "=" + newSession() + "; Path=/; HttpOnly");
            else if (options.requireCookie)
                return error(res, 403);
        }
        if (*scenario == Scenario::Slow)
            slowDown();
        if (route.kind == Route::Kind::Listing)
            return listing(res, *scenario, route);
        return adPage(res, *scenario, route);
    }

    void listing(httplib::Response& res, Scenario scenario, const Route& route)
    {
        const Catalog& catalog = catalogOf(scenario);
        const int served = listingPagesServed(scenario, catalog, options.claimedPages);
        // Page 1 goes on even if the scenario serves no pages at all, and gets the answer that
        // listingStatus gives.
        if (route.page < 1 || (route.page > served && route.page != 1))
            return error(res, 404);
        const int status = listingStatus(scenario, route.page);
        if (status == 302) {
            // The scenario is left out of the address, so the redirect leads to the same page of
            // the plain catalogue.
            std::string location = origin() + kSitePath + "/catalog/page_len100/";
            if (route.page > 1)
                location += "page" + std::to_string(route.page) + "/";
            res.set_redirect(location, 302);
            res.set_content("<html><body><a href=\"" + location + "\">Moved</a></body></html>", kHtml);
            return;
        }
        if (status != 200)
            return error(res, status);
        const std::string scPath = scenarioPath(scenario, route.scenarioName);
        ListingLook look;
        look.catalogPath = std::string(kSitePath) + scPath + "/catalog/";
        look.lastPageText = lastPageText(scenario, catalog, options.claimedPages);
        look.linkOf = [&](const Ad& ad) { return link(scenario, scPath, ad); };
        // With a catalogue of 3 pages, listing page 4 shows (4 - 1) % 3 + 1 = 1 again.
        look.contentPage = contentPage(catalog, route.page);
        std::string page = renderListingPage(catalog, route.page, look);
        if (listingPageBroken(scenario, route.page))
            page = breakListing(std::move(page));
        setPage(res, std::move(page));
    }

    void adPage(httplib::Response& res, Scenario scenario, const Route& route)
    {
        const Catalog& catalog = catalogOf(scenario);
        const Ad* ad = catalog.findById(route.adId);
        if (!ad)
            return error(res, 404);
        // Decided by the ad's place in the catalogue, not by its id; expectedAds asks in the same
        // way. The two error outcomes leave before anything is rendered.
        const AdOutcome outcome = adOutcome(scenario, ad->index);
        if (outcome == AdOutcome::NotFound)
            return error(res, 404);
        if (outcome == AdOutcome::ServerError)
            return error(res, 500);
        std::string page = renderAdPage(catalog, shown(*ad), options.padKb, kSitePath);
        if (outcome == AdOutcome::BrokenUtf8)
            page = breakUtf8(std::move(page), ad->index);
        if (outcome == AdOutcome::Stalls)
            return stall(res, std::move(page));
        setPage(res, std::move(page));
    }

    std::string link(Scenario scenario, std::string_view scPath, const Ad& ad) const
    {
        std::string out = adLink(scenario, scPath, ad);
        if (options.adLinkPadBytes > 0) {
            std::string pad(std::size_t(options.adLinkPadBytes), 'x');
            pad.front() = '-';
            // 5 is the length of .html, so the padding goes right before it: 4 bytes turn
            // 1000005.html into 1000005-xxx.html. parseRoute drops everything from the dash on, so
            // the ad is still found.
            out.insert(out.size() - 5, pad);
        }
        return out;
    }

    // The catalogue page whose ads listing page n shows: past the catalogue's end, its pages again.
    static int contentPage(const Catalog& catalog, int n) { return (n - 1) % catalog.pageCount() + 1; }

    Ad shown(const Ad& ad) const
    {
        // A copy, as the catalogue is shared by all requests and stays as it was made. expectedAds
        // calls this too, so both sides see the same big cells.
        Ad out = ad;
        if (options.bigCellKb > 0)
            out.contacts = bigCells(ad, options.bigCellKb);
        return out;
    }

    // Announces the whole page, sends its first kilobyte and then waits for the site to stop.
    void stall(httplib::Response& res, std::string page)
    {
        // Read before the call, since page is moved into the lambda and the order in which
        // arguments are evaluated is not fixed.
        const std::size_t length = page.size();
        res.set_content_provider(length, kHtml,
            [this, page = std::move(page)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The library calls again with the offset moved on by what was written; that call
                // waits for the stop and gives false, which ends the connection short of the
                // announced length.
                if (offset == 0)
                    return sink.write(page.data(), std::min(kStallPrefix, page.size()));
                std::unique_lock lock(waitMutex);
                wake.wait(lock, [this] { return stopping; });
                return false;
            });
    }
};

DemoSite::DemoSite(DemoSiteOptions options)
    : impl_(std::make_unique<Impl>(options))
{
    // The handler below keeps this reference. It stays good because Impl lives on the heap until
    // stop() in the destructor has joined the server's thread.
    Impl& s = *impl_;
    s.server.set_keep_alive_timeout(std::max(1, options.keepAliveSeconds));
    s.server.set_keep_alive_max_count(100);
    // Headers and body go out in separate writes; with Nagle's algorithm the body would wait
    // for the client's delayed acknowledgement, some 40 ms a page.
    s.server.set_tcp_nodelay(true);
    s.server.set_default_headers({ { "Server", "quorvant-demo-site" } });
    // A port left in TIME_WAIT by the last run may be taken again, but not one a site listens on:
    // cpp-httplib's own options add SO_REUSEPORT, with which two sites would share a port.
    s.server.set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); });
}

DemoSite::~DemoSite()
{
    // Must come before impl_ goes: the server's thread uses it, and destroying a std::thread not
    // yet joined ends the program.
    stop();
}

int DemoSite::start(int port)
{
    Impl& s = *impl_;
    if (s.thread.joinable() || s.stopping)
        throw std::runtime_error("the demo site can be started once");
    // Port 0 lets the system choose a free one. Binding happens on the caller's thread, so a
    // failure reaches the caller as the exception below.
    const int bound = port == 0 ? s.server.bind_to_any_port("127.0.0.1")
                                : (s.server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    port = bound;
    s.port = port;
    s.serving = true;
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.serving = false;
    });
    // stop() only reaches a server that has begun to listen.
    while (s.serving && !s.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void DemoSite::stop()
{
    Impl& s = *impl_;
    {
        std::lock_guard lock(s.waitMutex);
        // Set under the lock, so that no request can test it and go to sleep between the change
        // and the wake-up. Held, slow and stalled requests must all return, or the join would not
        // end.
        s.stopping = true;
    }
    s.wake.notify_all();
    // Skips a site that was never started and a second call, such as the destructor's after an
    // explicit stop().
    if (s.thread.joinable()) {
        s.server.stop();
        shutDownConnections(s.port);
        s.thread.join();
    }
}

void DemoSite::hold(std::string prefix)
{
    std::lock_guard lock(impl_->waitMutex);
    // Requests already held stay held when the prefix changes; only release() or stop() lets them
    // go.
    impl_->holdPrefix = std::move(prefix);
}

void DemoSite::release()
{
    {
        std::lock_guard lock(impl_->waitMutex);
        // Dropping the prefix lets new requests through, and moving the count frees those that
        // already wait, so both are needed.
        impl_->holdPrefix.reset();
        ++impl_->releases;
    }
    impl_->wake.notify_all();
}

int DemoSite::heldCount() const
{
    std::lock_guard lock(impl_->waitMutex);
    return impl_->held;
}

int DemoSite::port() const
{
    return impl_->port;
}

std::string DemoSite::siteRoot() const
{
    return impl_->origin() + kSitePath;
}

std::string DemoSite::listingUrl(std::string_view scenario) const
{
    if (scenario.empty())
        return siteRoot() + "/catalog/";
    return siteRoot() + "/s/" + std::string(scenario) + "/catalog/";
}

std::string DemoSite::listingPageUrl(int page, std::string_view scenario) const
{
    std::string url = listingUrl(scenario) + "page_len100/";
    if (page > 1)
        url += "page" + std::to_string(page) + "/";
    return url;
}

namespace {

Scenario knownScenario(std::string_view name)
{
    const std::optional<Scenario> scenario = parseScenario(name);
    if (!scenario)
        throw std::invalid_argument("unknown demo site scenario: " + std::string(name));
    return *scenario;
}

} // namespace

int DemoSite::announcedPageCount(std::string_view scenario) const
{
    const Scenario known = knownScenario(scenario);
    const std::optional<std::string> last
        = lastPageText(known, impl_->catalogOf(known), impl_->options.claimedPages);
    // A listing that names no last page counts as the only page; a text that is not a plain number
    // gives -1.
    if (!last)
        return 1;
    if (last->empty() || last->find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(*last);
}

std::vector<ExpectedAd> DemoSite::expectedAds(std::string_view name) const
{
    const Scenario scenario = knownScenario(name);
    switch (scenario) {
    case Scenario::NotFound:
    case Scenario::ServerError:
    case Scenario::Redirect:
    case Scenario::PagesZero:
    case Scenario::PagesNotANumber:
    case Scenario::ListingFails:
        return {};
    default:
        break;
    }
    const Impl& s = *impl_;
    const std::string scPath = scenarioPath(scenario, name);
    const int pages = std::max(1, announcedPageCount(name));
    std::vector<ExpectedAd> out;
    for (int p = 1; p <= pages; ++p) {
        if (listingPageBroken(scenario, p))
            continue;
        const Catalog& catalog = s.catalogOf(scenario);
        // The same wrap-round as in listing(), so an ad that the listing shows more than once
        // comes out as often, in page order.
        for (int index : catalog.page(Impl::contentPage(catalog, p))) {
            const Ad ad = s.shown(catalog.ads()[std::size_t(index)]);
            ExpectedAd e;
            e.adIndex = index;
            e.link = s.link(scenario, scPath, ad);
            e.url = siteRoot() + e.link;
            e.target = kSitePath + e.link;
            // Ads that answer with an error are kept in the list; the outcome tells them apart.
            e.outcome = adOutcome(scenario, index);
            e.hasName = ad.contacts.hasName;
            e.name = ad.contacts.name;
            e.emails = ad.contacts.emails;
            e.phones = ad.contacts.phones;
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::vector<LoggedRequest> DemoSite::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void DemoSite::clearRequests()
{
    std::lock_guard lock(impl_->mutex);
    // Only the log is emptied; sessions stay, so a client's cookie goes on working.
    impl_->log.clear();
}

std::vector<std::string> DemoSite::scenarios()
{
    return scenarioNames();
}

const DemoSiteOptions& DemoSite::options() const
{
    return impl_->options;
}

} // namespace quorvant::demo
