// The work done on each fetched page: conversion to page text and the three ad patterns,
// on an ad page of the demo site padded to about 60 KB and to about 2 MB. Bytes per second
// that stay the same across the two sizes show that the work is linear in the page size.
// BM_WholePageManyAds goes through 200 different ads, as a run does: the same page over and
// over lets the processor learn its branches, which a run's pages never allow.
#include "Catalog.h"
#include "Pages.h"
#include "common/Cp1251.h"
#include "harvest/Crawl.h"
#include "harvest/Matcher.h"
#include "table/ResultsModel.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

using namespace quorvant;

namespace {

// Ad 0 of the demo catalogue: a name, three e-mails and three phones.
const std::string& adPage(int padKb)
{
    static std::map<int, std::string> pages;
    auto& page = pages[padKb];
    if (page.empty()) {
        const demo::Catalog catalog(1000, 100, 1);
        page = demo::renderAdPage(catalog, catalog.ads()[0], padKb, "/demo.ru");
    }
    return page;
}

// Ads 0 to count - 1 of the demo catalogue, each padded to about 60 KB.
const std::vector<std::string>& adPages(int count)
{
    static std::vector<std::string> pages;
    if (pages.empty()) {
        const demo::Catalog catalog(1000, 100, 1);
        for (int i = 0; i < count; ++i)
            pages.push_back(
                demo::renderAdPage(catalog, catalog.ads()[static_cast<std::size_t>(i)], 60, "/demo.ru"));
    }
    return pages;
}

// The ad's fields, appended to the results table as the window does.
void appendAd(Matcher& regex, ResultsModel& results)
{
    AdContacts ad = adContactsOf(regex);
    if (ad.found)
        results.appendRow(std::move(ad.name), std::move(ad.emails), std::move(ad.phones));
}

// Back to the empty table, so that it does not grow.
void dropAppended(ResultsModel& results)
{
    results.deleteRow(int(results.rows().size()) - 2);
}

void setBytes(benchmark::State& state, const std::string& page)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    state.counters["page_bytes"] = double(page.size());
}

void BM_FromUtf8(benchmark::State& state)
{
    const std::string& page = adPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp1251::fromUtf8(page));
    setBytes(state, page);
}

// Page text as the run makes it: the body converted in place and made the input.
void BM_ToPageText(benchmark::State& state)
{
    const std::string& page = adPage(int(state.range(0)));
    Matcher regex;
    for (auto _ : state) {
        toPageText(page, regex); // the fetched body (the run moves it in; here it is copied)
        benchmark::DoNotOptimize(regex.input().data());
    }
    setBytes(state, page);
}

// Company name, e-mails and phones into a results table, as for each ad.
void BM_ExtractAd(benchmark::State& state)
{
    const std::string& page = adPage(int(state.range(0)));
    Matcher regex;
    regex.setInput(cp1251::fromUtf8(page));
    ResultsModel results;
    results.reset();
    for (auto _ : state) {
        appendAd(regex, results);
        dropAppended(results);
    }
    setBytes(state, page);
}

// Both together: what one ad page costs between two fetches.
void BM_WholePage(benchmark::State& state)
{
    const std::string& page = adPage(int(state.range(0)));
    Matcher regex;
    ResultsModel results;
    results.reset();
    for (auto _ : state) {
        toPageText(page, regex);
        appendAd(regex, results);
        dropAppended(results);
    }
    setBytes(state, page);
}

// The whole page work over different ads: the body is copied first, as the fetch writes it,
// so that the page is as warm in the caches as a received one.
void BM_WholePageManyAds(benchmark::State& state)
{
    const auto& pages = adPages(200);
    Matcher regex;
    ResultsModel results;
    results.reset();
    std::size_t next = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const std::string& page = pages[next++ % pages.size()];
        toPageText(page, regex);
        appendAd(regex, results);
        dropAppended(results);
        bytes += static_cast<int64_t>(page.size());
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

// Padding in KB: about 60 KB and about 2 MB.
BENCHMARK(BM_FromUtf8)->Arg(60)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToPageText)->Arg(60)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractAd)->Arg(60)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholePage)->Arg(60)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholePageManyAds)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
