#pragma once

#include "harvest/Crawl.h"
#include "harvest/HttpClient.h"
#include "harvest/Matcher.h"
#include "harvest/SiteAddress.h"
#include "run/RunCounts.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace quorvant {

class ResultsModel;

// One harvest at a time, on the event loop: listing page 1, the page count, pages 1..n into the
// ad link list, then every ad into the results. Each step starts one fetch and returns; its end
// takes the next step: the window stays responsive, Stop acts at once, and the results are
// written only between fetches.
class HarvestRun final : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Idle,
        FirstPage, // listing page 1 is fetched; nothing of the last run's results has changed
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

    HttpClient& client() { return client_; }
    Phase phase() const { return phase_; }
    bool running() const { return phase_ != Phase::Idle; }
    int pageCount() const { return pageCount_; }
    const RunCounts& counts() const { return counts_; } // of the current or last run
    const std::vector<std::string>& adLinks() const { return adLinks_; } // empty once the run is over

    // Ends a run that would hold more (ad links, rows, page text) as memory running out does; 0, as
    // until set: at each start, the smaller of the room under the address-space limit and half of RAM.
    void setMemoryCeiling(std::size_t bytes) { fixedCeiling_ = bytes; }

    void start(const std::string& entered); // at the address as entered (Windows-1251); returns at once
    void stop(); // ends the run at once: the fetch in flight is abandoned, nothing more is requested

signals:
    // The first page came back (Listing: the page count is known, the results were reset), or
    // every listing page was read (Ads: counts().listed ads are to be read).
    void phaseChanged(HarvestRun::Phase phase);
    void listingPage(int page); // before listing page `page` is requested
    void adProgress(int ad, int skipped); // before ad `ad` (from 0) is requested; `skipped` ads so far
    // The run is over: how, in which phase, and for Failed, why.
    void ended(HarvestRun::Outcome outcome, HarvestRun::Phase phase, const QString& reason);

private:
    void firstPageFetched(std::exception_ptr failure);
    void fetchListingPage();
    void listingPageFetched(std::exception_ptr failure);
    void fetchAd();
    void adFetched(std::exception_ptr failure);
    void fail(std::exception_ptr failure);
    bool overCeiling() const;
    void end(Outcome outcome, const QString& reason = {});

    HttpClient client_;
    ResultsModel& results_;
    std::vector<std::string> adLinks_;
    std::size_t adLinkBytes_ = 0;
    PageBuffer pageText_;
    std::optional<Matcher> matcher_;
    std::optional<SiteRoot> root_;
    std::string entered_;
    RunCounts counts_;
    Phase phase_ = Phase::Idle;
    std::size_t fixedCeiling_ = 0; // 0: from the machine
    std::size_t ceiling_ = 0;
    int pageCount_ = 0;
    int page_ = 0;
    int ad_ = 0;
};

} // namespace quorvant
