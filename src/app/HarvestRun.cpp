/*
 * Runs a harvest as a chain of fetch callbacks: the first page gives the page count, the listing
 * pages give the ad links, and the ads give the result rows. Each callback reads its page and
 * starts the next fetch, so control returns to the event loop in between. The steps share one text
 * buffer and one matcher, which is why one fetch runs at a time. The ways a run ends go through
 * release(), which drops the working data but leaves the results and the counts.
 */
#include "app/HarvestRun.h"

#include "common/Error.h"
#include "common/SiteSettings.h"
#include "harvest/Matcher.h"
#include "harvest/SiteAddress.h"
#include "table/TableLayout.h"

#include <malloc.h>

namespace quorvant {
namespace {

// Rethrows to sort the failure by type. std::bad_alloc derives from std::exception, so its handler
// has to come first to be reached.
QString textOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return outOfMemoryText();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

HarvestRun::HarvestRun(GridStore& results, QObject* parent)
    : QObject(parent)
    , results_(results)
{
}

HarvestRun::~HarvestRun() = default;

void HarvestRun::start(const std::string& entered)
{
    if (running())
        return;
    phase_ = Phase::FirstPage;
    entered_ = entered;
    try {
        matcher_ = std::make_unique<Matcher>();
        client_.start(listingPageAddress(entered_, 1), pageText_.text,
            [this](std::exception_ptr failure) { firstPageFetched(failure); });
    } catch (...) {
        // A fetch that cannot even be started takes the same path as one that failed, so the phase
        // set above is undone there.
        firstPageFetched(std::current_exception());
    }
}

void HarvestRun::stop()
{
    if (!running())
        return;
    client_.abort(); // that page is neither read nor counted
    // Nothing of this run has reached the table or the counts yet, so the previous results stay
    // and abandoned() is sent instead of finished().
    if (phase_ == Phase::FirstPage) {
        release();
        emit abandoned();
        return;
    }
    counts_.stopped = true;
    finish();
}

void HarvestRun::firstPageFetched(std::exception_ptr failure)
{
    if (failure) {
        // Released before the signals below, so that their receivers find the run idle; the
        // failure itself lives on in the exception pointer.
        release();
        RunCounts seen; // memory running out shows the listing phase's box, by the failure's type
        seen.countFailure(failure);
        if (seen.outOfMemory)
            emit listingFailed(outOfMemoryText());
        else
            emit firstPageFailed(QString::fromStdString(errorBoxText(textOf(failure).toStdString())));
        return;
    }
    phase_ = Phase::Listing;
    counts_ = {}; // the last run's stay until this one has begun (the ad links went with it)
    try {
        resetTable(results_);
        root_ = std::make_unique<SiteRoot>(siteRoot(entered_, kSiteSuffix));
        toPageText(pageText_, *matcher_);
        pageCount_ = pageCountOf(*matcher_);
    } catch (...) {
        failListing(textOf(std::current_exception()));
        return;
    }
    emit listingBegan(pageCount_);
    // The first fetch served only for the page count. Page 1 is fetched again here, and its links
    // are collected like those of the other pages.
    page_ = 1;
    fetchListingPage();
}

void HarvestRun::fetchListingPage()
{
    if (page_ > pageCount_) {
        phase_ = Phase::Ads;
        // The last row is left out of the count: with 31 rows, listed is 30 and the ads are read
        // from rows 0 to 29.
        counts_.listed = adLinks_.rowCount() - 1;
        ad_ = 0;
        emit adsBegan(counts_.listed);
        fetchAd();
        return;
    }
    emit listingPage(page_);
    // The signal's receivers may have stopped the run, and then no further fetch may start.
    if (!stillRunningAfterStep())
        return;
    try {
        client_.start(listingPageAddress(entered_, page_), pageText_.text,
            [this](std::exception_ptr failure) { listingPageFetched(failure); });
    } catch (...) {
        failListing(textOf(std::current_exception()));
    }
}

void HarvestRun::listingPageFetched(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        toPageText(pageText_, *matcher_);
        for (std::string& link : adLinksOf(*matcher_, root_->text()))
            appendRow(adLinks_, std::move(link));
    } catch (...) {
        // A listing page that fails ends the listing, whereas a failed ad is only counted in
        // adFetched().
        failListing(textOf(std::current_exception()));
        return;
    }
    ++page_;
    fetchListingPage();
}

void HarvestRun::fetchAd()
{
    // Loops only over links that are passed over; a started fetch returns, and adFetched() comes
    // back here for the next ad. With no ads at all, the loop is skipped and the run finishes at
    // once.
    while (running() && ad_ < counts_.listed) {
        emit adProgress(ad_, counts_.skipped());
        if (!stillRunningAfterStep())
            return;
        const std::string& address = adLinks_.cell(0, ad_);
        if (!root_->holds(address)) {
            ++counts_.offSite; // a captured path that would lead to another host is never fetched
            ++ad_;
            continue;
        }
        client_.start(address, pageText_.text, [this](std::exception_ptr failure) { adFetched(failure); });
        return;
    }
    if (running())
        finish();
}

void HarvestRun::adFetched(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        toPageText(pageText_, *matcher_);
        AdContacts contacts = adContactsOf(*matcher_);
        if (contacts.found) {
            appendResultsRow(results_, std::move(contacts.name), contacts.emails, contacts.phones);
            // Counted after the row is added, so an append that throws counts as a failure and not
            // as collected.
            ++counts_.collected;
        } else {
            ++counts_.nothingFound;
        }
    } catch (...) {
        counts_.countFailure(std::current_exception()); // one ad that fails is passed over
    }
    if (counts_.outOfMemory) {
        finish(); // the rows so far stay and can be saved
        return;
    }
    ++ad_;
    fetchAd();
}

void HarvestRun::finish()
{
    // A run stopped while listing has not set this count yet, and release() empties the links it
    // is taken from.
    if (phase_ == Phase::Listing)
        counts_.listed = adLinks_.rowCount() - 1;
    // The run is idle again before finished() is sent, so a receiver may call start() without
    // being turned away by its running() test.
    release();
    emit finished();
}

void HarvestRun::release()
{
    phase_ = Phase::Idle;
    client_.abort();
    adLinks_ = GridStore { 1, 5, 0, 0 };
    // Swapping with an empty temporary frees the buffer; clear() would normally keep its capacity.
    std::string().swap(pageText_.text);
    matcher_.reset();
    root_.reset();
    // What the run held goes back to the system, so that the results cost what their rows cost.
    malloc_trim(0);
}

} // namespace quorvant
