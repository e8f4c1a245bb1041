#include "run/HarvestRun.h"

#include "common/Cp1251.h"
#include "common/Error.h"
#include "common/SiteSettings.h"
#include "table/ResultsModel.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

namespace quorvant {
namespace {

// Where the kernel overcommits, allocations go on succeeding until its out-of-memory killer ends
// the program: a run ends as if memory had run out once it would hold more than this.
std::size_t memoryCeiling()
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t half = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) * page / 2;
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return half;
    unsigned long used = 0; // pages of address space in use
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%lu", &used) != 1)
            used = 0;
        std::fclose(statm);
    }
    return std::min(half, std::size_t(limit.rlim_cur) - std::min<std::size_t>(limit.rlim_cur, used * page));
}

} // namespace

void RunCounts::countFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const FetchError& error) {
        if (error.kind() == FetchError::Kind::Address)
            ++offSite;
        else if (error.kind() == FetchError::Kind::Connection)
            ++noConnection;
        else
            ++refused; // a status, a redirection, a response too large
    } catch (...) {
        ++refused;
    }
}

HarvestRun::HarvestRun(ResultsModel& results, QObject* parent)
    : QObject(parent)
    , results_(results)
{
}

void HarvestRun::start(const std::string& entered)
{
    if (running())
        return;
    phase_ = Phase::FirstPage;
    counts_ = {};
    ceiling_ = fixedCeiling_ ? fixedCeiling_ : memoryCeiling();
    try {
        entered_ = entered;
        matcher_.emplace();
        client_.start(listingPageAddress(entered_, 1), pageText_.text,
            [this](std::exception_ptr failure) { firstPageFetched(failure); });
    } catch (...) {
        fail(std::current_exception());
    }
}

void HarvestRun::stop()
{
    if (!running())
        return;
    counts_.stopped = phase_ != Phase::FirstPage;
    end(Outcome::Stopped); // the page in flight is neither read nor counted
}

void HarvestRun::firstPageFetched(std::exception_ptr failure)
{
    if (failure) {
        fail(failure);
        return;
    }
    try {
        root_.emplace(siteRoot(entered_, kSiteSuffix));
        toPageText(pageText_, *matcher_);
        pageCount_ = pageCountOf(*matcher_);
        phase_ = Phase::Listing;
        results_.reset();
    } catch (...) {
        phase_ = Phase::Listing; // the page came back: its failures are the listing phase's
        fail(std::current_exception());
        return;
    }
    emit phaseChanged(Phase::Listing);
    page_ = 1;
    fetchListingPage();
}

void HarvestRun::fetchListingPage()
{
    if (!running())
        return;
    if (page_ > pageCount_) {
        phase_ = Phase::Ads;
        counts_.listed = static_cast<int>(adLinks_.size());
        ad_ = 0;
        emit phaseChanged(Phase::Ads);
        fetchAd();
        return;
    }
    emit listingPage(page_);
    if (!running())
        return;
    try {
        client_.start(listingPageAddress(entered_, page_), pageText_.text,
            [this](std::exception_ptr failure) { listingPageFetched(failure); });
    } catch (...) {
        fail(std::current_exception());
    }
}

void HarvestRun::listingPageFetched(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        toPageText(pageText_, *matcher_);
        for (std::string& link : adLinksOf(*matcher_, root_->text())) {
            adLinkBytes_ += link.size();
            adLinks_.push_back(std::move(link));
        }
        if (overCeiling())
            throw std::bad_alloc(); // ends the run as memory running out does
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    ++page_;
    fetchListingPage();
}

void HarvestRun::fetchAd()
{
    while (running() && ad_ < counts_.listed) {
        emit adProgress(ad_, counts_.skipped());
        if (!running())
            return;
        const std::string& address = adLinks_[static_cast<std::size_t>(ad_)];
        if (!root_->holds(address)) {
            ++counts_.offSite; // a captured path that would lead to another host is never fetched
            ++ad_;
            continue;
        }
        client_.start(address, pageText_.text, [this](std::exception_ptr failure) { adFetched(failure); });
        return;
    }
    if (running())
        end(Outcome::Finished);
}

void HarvestRun::adFetched(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        toPageText(pageText_, *matcher_);
        AdContacts contacts = adContactsOf(*matcher_);
        if (contacts.found) {
            results_.appendRow(std::move(contacts.name), contacts.emails, contacts.phones);
            ++counts_.collected;
        } else {
            ++counts_.nothingFound;
        }
    } catch (...) {
        counts_.countFailure(std::current_exception()); // one ad that fails is passed over
    }
    if (counts_.outOfMemory || overCeiling()) {
        counts_.outOfMemory = true;
        end(Outcome::OutOfMemory); // the rows so far stay and can be saved
        return;
    }
    ++ad_;
    fetchAd();
}

void HarvestRun::fail(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        counts_.outOfMemory = true;
        end(Outcome::OutOfMemory);
    } catch (const FetchError& error) {
        // The first page stands for the address the user typed; a later one by its number.
        const QString where = phase_ == Phase::FirstPage
            ? QStringLiteral("«%1»").arg(cp1251::toQString(entered_))
            : QStringLiteral("Страница %1 списка объявлений").arg(page_);
        end(Outcome::Failed, where + QStringLiteral(": ") + QString::fromStdString(error.what()));
    } catch (...) {
        end(Outcome::Failed, QString::fromUtf8(failureText(std::current_exception())));
    }
}

bool HarvestRun::overCeiling() const
{
    const std::size_t rows = results_.rows().size() * sizeof(Row) + results_.cellBytes();
    return adLinkBytes_ + adLinks_.capacity() * sizeof(std::string) + rows + pageText_.text.capacity()
        > ceiling_;
}

void HarvestRun::end(Outcome outcome, const QString& reason)
{
    const Phase phase = phase_;
    if (phase == Phase::Listing)
        counts_.listed = static_cast<int>(adLinks_.size());
    // What the run held goes back before anything is shown.
    phase_ = Phase::Idle;
    client_.abort();
    std::vector<std::string>().swap(adLinks_);
    adLinkBytes_ = 0;
    std::string().swap(pageText_.text);
    matcher_.reset();
    root_.reset();
    emit ended(outcome, phase, reason);
}

} // namespace quorvant
