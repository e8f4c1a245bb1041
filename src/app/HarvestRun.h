#pragma once

#include "app/RunSummary.h"
#include "harvest/Crawl.h"
#include "harvest/HttpClient.h"
#include "table/GridStore.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace quorvant {

class Matcher;
class SiteRoot;

// One harvest at a time, on the event loop: listing page 1, the page count, pages 1..n into the
// ad link list, then every ad into the results table. Each step starts one fetch and returns;
// its end takes the next step: the window stays responsive, Stop acts at once, and the results
// table is written only between fetches.
class HarvestRun final : public QObject {
    Q_OBJECT
public:
    explicit HarvestRun(GridStore& results, QObject* parent = nullptr);
    ~HarvestRun() override;

    HttpClient& client() { return client_; }
    bool running() const { return phase_ != Phase::Idle; }
    const RunCounts& counts() const { return counts_; } // of the current or last run
    const GridStore& adLinks() const { return adLinks_; } // empty again once the run is over

    // Starts at the address as the user entered it (Windows-1251); returns at once.
    void start(const std::string& entered);
    // Ends the run at once: abandoned() during the first page, then finished() with counts().stopped.
    void stop();

signals:
    // The first page could not be fetched; `cause` says why in the error boxes' words.
    void firstPageFailed(const QString& cause);
    void abandoned();
    // The first page came back and gave the page count; the results table has been reset.
    void listingBegan(int pageCount);
    void listingPage(int page);
    // The listing phase failed: `message` is the error's text; nothing of the run is kept.
    void listingFailed(const QString& message);
    void adsBegan(int adCount);
    void adProgress(int ad, int skipped);
    // Before each request after the first, when nothing is in flight.
    void stepping();
    void finished();

private:
    void firstPageFetched(std::exception_ptr failure);
    void fetchListingPage();
    void listingPageFetched(std::exception_ptr failure);
    void fetchAd();
    void adFetched(std::exception_ptr failure);
    void failListing(const QString& message)
    {
        release(); // memory goes back before anything is shown
        emit listingFailed(message);
    }
    void finish();
    void release();
    // Tells the listeners before a request; false when one of them ended the run.
    bool stillRunningAfterStep()
    {
        emit stepping();
        return running();
    }

    enum class Phase { Idle, FirstPage, Listing, Ads };

    HttpClient client_;
    GridStore& results_;
    GridStore adLinks_ { 1, 5, 0, 0 };
    PageBuffer pageText_;
    std::unique_ptr<Matcher> matcher_;
    std::unique_ptr<SiteRoot> root_;
    std::string entered_;
    RunCounts counts_;
    Phase phase_ = Phase::Idle;
    int pageCount_ = 0;
    int page_ = 0;
    int ad_ = 0;
};

} // namespace quorvant
