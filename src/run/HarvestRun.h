#pragma once

#include "harvest/Crawl.h"
#include "harvest/HttpClient.h"
#include "harvest/SiteAddress.h"
#include "run/RunCounts.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <string>
#include <vector>

namespace quorvant {

class ResultsModel;

// One harvest at a time, on the event loop: listing page 1, the page count, pages 1..n into the
// ad link list, then every ad into the results. Each step starts one fetch and returns; a worker
// thread reads the page, and what it found takes the next step here: the window stays responsive
// whatever the page, Stop acts at once, and the results are written only between fetches.
class HarvestRun final : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Idle,
        FirstPage, // listing page 1 is fetched and read; nothing of the last run's results has changed
        Listing, // the results were reset; the listing pages are read into the ad link list
        Ads, // the ads are read into the results
    };
    Q_ENUM(Phase)
    enum class Outcome {
        Finished, // every ad was visited
        Stopped, // by stop(); in the first page, before anything changed
        Failed, // the first page or a listing page could not be read; ended() says why
        OutOfMemory, // memory ran out, or the run would have held more than its ceiling
    };
    Q_ENUM(Outcome)

    explicit HarvestRun(ResultsModel& results, QObject* parent = nullptr);
    ~HarvestRun() override { ++reading_; } // a page still being read is left at once

    HttpClient& client() { return client_; }
    Phase phase() const { return phase_; }
    bool running() const { return phase_ != Phase::Idle; }
    int pageCount() const { return pageCount_; }
    const RunCounts& counts() const { return counts_; } // of the current or last run
    Outcome outcome() const { return outcome_; } // of the last run that ended
    const std::deque<std::string>& adLinks() const { return adLinks_; } // empty once the run is over

    // Ends a run that would hold more (ad links, rows, the page read last) as memory running out
    // does; 0, as until set: at each start, from the machine (see memoryCeiling()).
    void setMemoryCeiling(std::size_t bytes) { fixedCeiling_ = bytes; }

    void start(const std::string& entered); // at the address as entered (Windows-1251); returns at once
    void stop(); // ends the run at once: the page in flight is abandoned, nothing more is requested

signals:
    // The first page came back (Listing: the page count is known, the results were reset), or
    // every listing page was read (Ads: counts().listed ads are to be read).
    void phaseChanged(HarvestRun::Phase phase);
    void listingPage(int page); // before listing page `page` is requested
    void adProgress(int ad, int skipped); // before ad `ad` (from 0) is requested; `skipped` ads so far
    // The run is over: how, in which phase, and for Failed, why.
    void ended(HarvestRun::Outcome outcome, HarvestRun::Phase phase, const QString& reason);

private:
    // Fetches `address`, reads its page text with `read` on the worker and gives what it found (or
    // why not) to `take` here, unless the run has ended meanwhile. A failed fetch goes to fail().
    template <typename Read, typename Found>
    void fetch(const std::string& address, Read read, void (HarvestRun::*take)(Found, std::exception_ptr));
    void firstPageRead(int pageCount, std::exception_ptr failure);
    void fetchListingPage();
    void listingPageRead(std::vector<std::string> links, std::exception_ptr failure);
    void fetchAd();
    void adRead(AdContacts contacts, std::exception_ptr failure);
    void fail(std::exception_ptr failure);
    bool overCeiling() const;
    void end(Outcome outcome, const QString& reason = {});

    HttpClient client_;
    ResultsModel& results_;
    std::deque<std::string> adLinks_; // no copy of the whole list as it grows
    std::size_t adLinkBytes_ = 0; // their texts' blocks
    std::string body_; // the page being fetched
    std::size_t pageBytes_ = 0; // what the page read last held
    std::string root_;
    std::string entered_;
    RunCounts counts_;
    Phase phase_ = Phase::Idle;
    Outcome outcome_ = Outcome::Finished;
    std::size_t fixedCeiling_ = 0; // 0: from the machine
    std::size_t ceiling_ = 0;
    int pageCount_ = 0;
    int page_ = 0;
    int ad_ = 0;
    std::atomic<unsigned> reading_ = 0; // the page being read; the worker drops an earlier one
    QThreadPool worker_; // last: the first to go, it waits for a page still being read
};

} // namespace quorvant
