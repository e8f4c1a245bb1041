#include "run/HarvestRun.h"

#include "common/Cp1251.h"
#include "common/Error.h"
#include "common/SiteSettings.h"
#include "harvest/Matcher.h"
#include "table/ResultsModel.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <new>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvant {
namespace {

// What the allocator adds to a text's own block, at most: its size word and the rounding.
constexpr std::size_t kBlockBytes = 24;
// Kept free for the save and its file dialog after a run that filled its ceiling.
constexpr std::size_t kSaveReserve = std::size_t(32) << 20;

// The number after `key` among a file's blank-separated words (its first word when `key` is
// empty); SIZE_MAX where there is none, as for "max".
std::size_t numberIn(const std::string& path, const std::string& key = {})
{
    std::ifstream file(path);
    for (std::string word; !key.empty() && file >> word && word != key;) { }
    std::size_t value = 0;
    return file >> value ? value : SIZE_MAX;
}

// Where the kernel overcommits, allocations go on succeeding until its out-of-memory killer ends
// the program: a run ends as if memory had run out once it would hold more than the least room
// it has at its start, in the memory available, under the address-space limit and under the
// limits of its cgroup and those above it.
std::size_t memoryCeiling()
{
    std::size_t room = numberIn("/proc/meminfo", "MemAvailable:") * 1024; // unread: still beyond all
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // What the heap holds free is room too: an earlier run's rows leave it mapped.
        const std::size_t mapped = numberIn("/proc/self/statm") * std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t used = mapped - std::min(mapped, mallinfo2().fordblks);
        room = std::min(room, std::size_t(limit.rlim_cur) - std::min<std::size_t>(limit.rlim_cur, used));
    }
    std::ifstream groups("/proc/self/cgroup"); // version 2: "0::/path"
    for (std::string group; std::getline(groups, group);)
        for (group = group.starts_with("0::/") ? group.substr(3) : ""; !group.empty();
             group.resize(group.rfind('/')))
            if (const std::size_t max = numberIn("/sys/fs/cgroup" + group + "/memory.max"); max != SIZE_MAX)
                room = std::min(
                    room, max - std::min(max, numberIn("/sys/fs/cgroup" + group + "/memory.current")));
    return room - std::min(room, kSaveReserve);
}

} // namespace

HarvestRun::HarvestRun(ResultsModel& results, QObject* parent)
    : QObject(parent)
    , results_(results)
{
    // One heap for every thread: a heap of a thread's own reserves address space 64 MB at a time,
    // which the run could not count, and which a save's file dialog could then not have.
    mallopt(M_ARENA_MAX, 1);
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1); // made at the first page, and kept
}

void HarvestRun::start(const std::string& entered)
{
    if (running())
        return;
    phase_ = Phase::FirstPage;
    counts_ = {};
    try {
        entered_ = entered;
        fetch(listingPageAddress(entered_, 1), &pageCountOf, &HarvestRun::firstPageRead);
    } catch (...) {
        fail(std::current_exception());
    }
}

void HarvestRun::stop()
{
    if (running())
        end(Outcome::Stopped); // the page in flight is neither read nor counted
}

template <typename Read, typename Found>
void HarvestRun::fetch(
    const std::string& address, Read read, void (HarvestRun::*take)(Found, std::exception_ptr))
{
    client_.start(address, body_, [this, read, take](std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
            pageBytes_ = body_.capacity();
            // Read here, a page of tens of megabytes would hold the window for longer than a user
            // waits; the worker hands back only what it found, and its page is gone by then.
            worker_.start([this, read, take, page = ++reading_, body = std::move(body_)]() mutable {
                Found found {};
                std::exception_ptr failure;
                try {
                    Matcher regex;
                    regex.setAbandoned([this, page] { return reading_ != page; });
                    toPageText(std::move(body), regex);
                    found = read(regex);
                } catch (...) {
                    failure = std::current_exception();
                }
                QMetaObject::invokeMethod(
                    this,
                    [this, take, page, found = std::move(found), failure]() mutable {
                        if (reading_ == page)
                            (this->*take)(std::move(found), failure);
                    },
                    Qt::QueuedConnection);
            });
        } catch (...) {
            phase_ == Phase::Ads ? adRead({}, std::current_exception()) : fail(std::current_exception());
        }
    });
}

void HarvestRun::firstPageRead(int pageCount, std::exception_ptr failure)
{
    phase_ = Phase::Listing; // the page came back: its failures are the listing phase's
    try {
        if (failure)
            std::rethrow_exception(failure);
        root_ = siteRoot(entered_, kSiteSuffix);
        // The room is measured with the worker in place, since it takes some of it.
        ceiling_ = fixedCeiling_ ? fixedCeiling_ : memoryCeiling();
        pageCount_ = pageCount;
        results_.reset();
    } catch (...) {
        return fail(std::current_exception());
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
        return fetchAd();
    }
    emit listingPage(page_);
    if (!running())
        return;
    try {
        fetch(
            listingPageAddress(entered_, page_),
            [root = root_](Matcher& regex) { return adLinksOf(regex, root); }, &HarvestRun::listingPageRead);
    } catch (...) {
        fail(std::current_exception());
    }
}

void HarvestRun::listingPageRead(std::vector<std::string> links, std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        for (std::string& link : links) {
            adLinkBytes_ += link.capacity() + 1 + kBlockBytes; // a site root and more: never held inside
            adLinks_.push_back(std::move(link));
        }
        if (overCeiling())
            throw std::bad_alloc(); // ends the run as memory running out does
    } catch (...) {
        return fail(std::current_exception());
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
        if (onSite(root_, address))
            return fetch(address, &adContactsOf, &HarvestRun::adRead);
        ++counts_.offSite; // a captured path that would lead to another host is never fetched
        ++ad_;
    }
    if (running())
        end(Outcome::Finished);
}

void HarvestRun::adRead(AdContacts contacts, std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        if (contacts.found) {
            results_.appendRow(
                std::move(contacts.name), std::move(contacts.emails), std::move(contacts.phones));
            ++counts_.collected;
        } else {
            ++counts_.nothingFound;
        }
        if (overCeiling())
            throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        return end(Outcome::OutOfMemory); // the rows so far stay and can be saved
    } catch (const FetchError& error) { // one ad that fails is passed over, counted under its reason
        if (error.kind() == FetchError::Kind::Address)
            ++counts_.offSite;
        else if (error.kind() == FetchError::Kind::Connection)
            ++counts_.noConnection;
        else
            ++counts_.refused; // a status, a redirection, a response too large
    } catch (...) {
        ++counts_.refused;
    }
    ++ad_;
    fetchAd();
}

void HarvestRun::fail(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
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

// What the run holds, as the allocator holds it: the ad links, the rows (their array, which may
// be twice as long as they are and is copied whole as it grows) with their cells, and the page
// read last twice, since what it gives is held beside it.
bool HarvestRun::overCeiling() const
{
    const std::size_t rows = results_.rows().size() * (3 * sizeof(Row) + kTableColumns * kBlockBytes);
    return adLinkBytes_ + adLinks_.size() * sizeof(std::string) + rows + results_.cellBytes() + 2 * pageBytes_
        > ceiling_;
}

void HarvestRun::end(Outcome outcome, const QString& reason)
{
    const Phase phase = phase_;
    if (phase == Phase::Listing) {
        counts_.listed = static_cast<int>(adLinks_.size());
        counts_.listingUnread = pageCount_ - page_ + 1;
    }
    // What the run held goes back before anything is shown; a page still being read is
    // dropped by the worker.
    phase_ = Phase::Idle;
    outcome_ = outcome;
    ++reading_;
    client_.abort();
    std::deque<std::string>().swap(adLinks_);
    adLinkBytes_ = pageBytes_ = 0;
    std::string().swap(body_);
    emit ended(outcome, phase, reason);
}

} // namespace quorvant
