/*
 * Runs an HTTP server on a free loopback port, on a thread of its own, from construction until
 * stop() or destruction. Each GET goes through handle(), which logs the target, sits out the hold
 * if it is the held one, then builds a listing, an ad or a 404 from the target alone. The static
 * functions give a test the same targets, names and mails that the handler uses. The log and the
 * hold flags are shared between the handler and the test under one mutex.
 */
#pragma once

// A small site for the tests of a run's control: listing pages with a pager that claims any
// count, each with the same number of ad links, ad pages with a name and an e-mail, and one
// target that is held for a while before it is answered. Every request is logged.

#include "common/SiteSettings.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HoldingSite {
public:
    using Clock = std::chrono::steady_clock;
    struct Options {
        long long pages = 3; // what the pager claims
        int linksPerPage = 5;
        // A test that holds a padded ad must pass the same padding to adTarget(), or the targets
        // will not match.
        int linkPadBytes = 0; // each ad link this much longer
        std::string heldTarget = {}; // answered only after holdMs
        int holdMs = 0;
    };

    explicit HoldingSite(Options options)
        : options_(std::move(options))
    {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Returns once the server is running, or after five seconds if it is not, so that a first
        // request does not race the new thread.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HoldingSite() { stop(); }
    HoldingSite(const HoldingSite&) = delete;
    HoldingSite& operator=(const HoldingSite&) = delete;

    void stop()
    {
        {
            // Set under the mutex so that a handler about to wait cannot miss the wake-up; without
            // this release the join below could last as long as the hold. A second call, such as
            // the destructor's, finds the thread already joined.
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }

    static std::string site() { return "/site" + std::string(quorvant::kSiteSuffix); }
    std::string url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }
    // This address itself gets a 404: a listing is served only with page_len100/ after it.
    std::string listingUrl() const { return url(site() + "/cat/"); }
    static std::string listingTarget(long long page)
    {
        return site() + "/cat/page_len100/" + (page == 1 ? "" : "page" + std::to_string(page) + "/");
    }
    // The k-th ad (from 0) of the run, in the order of the listing pages.
    static std::string adTarget(long long k, int padBytes = 0)
    {
        return site() + "/ad/" + std::to_string(k) + std::string(std::size_t(padBytes), 'x') + ".html";
    }
    static std::string name(long long k) { return "Firm " + std::to_string(k); }
    static std::string mail(long long k) { return "a" + std::to_string(k) + "@site.ru"; }

    std::vector<std::string> targets() const
    {
        const std::lock_guard lock(mutex_);
        return targets_;
    }
    int count(const std::string& part) const
    {
        int n = 0;
        for (const std::string& t : targets())
            n += t.find(part) != std::string::npos;
        return n;
    }
    int listingRequests() const { return count("/page_len100/"); }
    int adRequests() const { return count("/ad/"); }
    // When the held target arrived (empty until it has), and whether it has been answered.
    bool heldArrived(Clock::time_point* when = nullptr) const
    {
        const std::lock_guard lock(mutex_);
        if (when)
            *when = heldAt_;
        return heldSeen_;
    }
    bool heldAnswered() const
    {
        const std::lock_guard lock(mutex_);
        return heldDone_;
    }

private:
    void handle(const httplib::Request& req, httplib::Response& res)
    {
        const std::string& target = req.target;
        {
            std::unique_lock lock(mutex_);
            targets_.push_back(target);
            if (target == options_.heldTarget) {
                heldSeen_ = true;
                heldAt_ = Clock::now();
                // The wait gives up the mutex, so the test can read the log and other requests can
                // be logged meanwhile. heldDone_ is set before the reply is built, so it means the
                // hold is over, not that the client has the answer.
                released_.wait_for(
                    lock, std::chrono::milliseconds(options_.holdMs), [this] { return stopping_; });
                heldDone_ = true;
            }
        }
        const std::string listing = site() + "/cat/page_len100/";
        if (target.starts_with(listing)) {
            const std::string rest = target.substr(listing.size());
            // stoll stops at the first non-digit: "page3/" without its first four characters is
            // "3/", which gives 3. Padded ad numbers below are read the same way.
            const long long page = rest.empty() ? 1 : std::stoll(rest.substr(4));
            std::string body = "<html><ul><li class=\"act\"><span>1</span></li><li><a href=\"/p/\">"
                + std::to_string(options_.pages) + "</a></li><li class=\"wrStr\">";
            for (int i = 0; i < options_.linksPerPage; ++i) {
                // With 5 links a page, page 2 lists ads 5 to 9. The page is not checked against
                // the claimed count, so one past it has links too.
                const long long k = (page - 1) * options_.linksPerPage + i;
                // The link leaves out site(), and the client has to put it back, as ads are served
                // only under it.
                body += "<div class=\"h3\"><a href=\""
                    + adTarget(k, options_.linkPadBytes).substr(site().size()) + "\">Ad</a></div>";
            }
            res.set_content(body + "</html>", "text/html; charset=utf-8");
            return;
        }
        if (target.starts_with(site() + "/ad/")) {
            const long long k = std::stoll(target.substr(site().size() + 4));
            res.set_content("<div class=\"padB10 nameConpany\"><b>" + name(k)
                    + "</b></div><a class=\"wrapIcons\" href=\"mailto:" + mail(k) + "\"><span>",
                "text/html; charset=utf-8");
            return;
        }
        res.status = 404;
    }

    Options options_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::vector<std::string> targets_;
    bool heldSeen_ = false;
    bool heldDone_ = false;
    Clock::time_point heldAt_;
};
