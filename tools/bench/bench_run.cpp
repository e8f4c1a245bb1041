// The run's own cost next to the network's: the real window harvests the demo site
// offscreen, and a plain libcurl loop fetches the same addresses one after another; the two
// alternate, each in a child process of its own, while this process serves the site.
//
//   bench_run [--repeat N] [--ads N] [--pad-kb N]
//   bench_run --endless-pager [MB]   where the run's memory ceiling stops a pager that never ends:
//                                    a ceiling of MB set (default 2048), as on a machine with twice
//                                    as much memory available, then an address-space limit MB above
//                                    the window
// --ads is the size of the demo catalogue: the default 1990 gives 20 listing pages and 2,000
// ad links (some ads are listed twice), so 2,021 fetches with page 1 read twice.
// (each round also times the window's HTTP client alone over the same addresses, each fetch
// started from the event loop when the one before has ended, to tell the client's part of the
// difference from the page work's and the window's)
#include "Measure.h"
#include "QuietQt.h"

#include "DemoSite.h"
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "harvest/HttpClient.h"
#include "run/HarvestRun.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace quorvant;
using namespace quorvant::bench;

namespace {

struct Options {
    int repeat = 5;
    int ads = 1990; // the catalogue: 20 listing pages of 100 links, 2,000 ad links (some ads listed twice)
    int padKb = 60;
};

// The window, shown offscreen, harvests the address; nothing modal may stop it. With `mb`, under
// an address-space limit that many MB above what the shown window maps ("limit"), or with the
// run's memory ceiling set to it ("ceiling").
int childHarvest(int argc, char** argv, const std::string& address, const std::string& bound = {}, int mb = 0)
{
    quietQt();
    Application app(argc, argv);
    int boxes = 0;
    dialogs::setSink([&boxes](const dialogs::Shown&) { ++boxes; });
    MainWindow form;
    form.show();
    QCoreApplication::processEvents();
    form.findChild<QLineEdit*>(QStringLiteral("addressEdit"))->setText(QString::fromStdString(address));
    const long startKb = currentRssKb();
    const rlimit limit { rlim_t(mappedKb() + mb * 1024L) * 1024, RLIM_INFINITY };
    if (bound == "limit" && setrlimit(RLIMIT_AS, &limit) != 0)
        throw std::runtime_error("cannot limit the address space");
    if (bound == "ceiling")
        form.run().setMemoryCeiling(std::size_t(mb) << 20);

    QEventLoop untilDone;
    QObject::connect(&form.run(), &HarvestRun::ended, &untilDone, &QEventLoop::quit);
    const Timing timing = timed([&] {
        form.findChild<QPushButton*>(QStringLiteral("extractButton"))->click();
        untilDone.exec();
    });

    report("wall_s", timing.seconds);
    report("cpu_s", timing.cpuSeconds);
    report("rows", form.run().counts().collected);
    report("ad_links_listed", form.run().counts().listed);
    report("out_of_memory", form.run().outcome() == HarvestRun::Outcome::OutOfMemory);
    report("boxes", boxes);
    report("peak_kb", peakRssKb());
    report("start_kb", double(startKb));
    return 0;
}

std::vector<std::string> readAddresses(const std::string& listFile)
{
    std::vector<std::string> addresses;
    std::ifstream list(listFile);
    for (std::string line; std::getline(list, line);)
        addresses.push_back(line);
    return addresses;
}

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// One easy handle, kept alive, cookies in memory: the same fetches with nothing around them.
int childCurl(const std::string& listFile)
{
    const std::vector<std::string> addresses = readAddresses(listFile);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    std::string body;
    curl_easy_setopt(curl.get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");

    long failures = 0;
    double bytes = 0;
    const Timing timing = timed([&] {
        for (const std::string& address : addresses) {
            body.clear();
            curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
            long status = 0;
            if (curl_easy_perform(curl.get()) != CURLE_OK
                || curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK
                || status != 200)
                ++failures;
            bytes += double(body.size());
        }
    });

    report("wall_s", timing.seconds);
    report("cpu_s", timing.cpuSeconds);
    report("fetches", double(addresses.size()));
    report("failures", double(failures));
    report("bytes", bytes);
    report("peak_kb", peakRssKb());
    return 0;
}

// The window's HTTP client alone over the same addresses, into one buffer as the run fetches,
// each fetch started from the event loop when the one before has ended. What of the
// difference is the client's.
int childClient(int argc, char** argv, const std::string& listFile)
{
    const std::vector<std::string> addresses = readAddresses(listFile);
    QCoreApplication app(argc, argv);
    HttpClient client;
    std::string body;
    long failures = 0;
    const Timing timing = timed([&] {
        QEventLoop loop;
        std::size_t next = 0;
        std::function<void()> startNext = [&] {
            if (next == addresses.size())
                return loop.quit();
            client.start(addresses[next++], body, [&](std::exception_ptr failure) {
                failures += failure ? 1 : 0;
                startNext();
            });
        };
        startNext();
        if (client.busy())
            loop.exec();
    });
    report("wall_s", timing.seconds);
    report("cpu_s", timing.cpuSeconds);
    report("failures", double(failures));
    report("peak_kb", peakRssKb());
    return 0;
}

double number(const Figures& figures, const std::string& key)
{
    const auto at = figures.find(key);
    return at == figures.end() ? 0.0 : std::stod(at->second);
}

void printSpread(const char* label, const std::vector<double>& values, const char* unit)
{
    const Spread s = spreadOf(values);
    std::printf("  %-34s median %10.2f %s   (min %.2f, max %.2f)\n", label, s.median, unit, s.min, s.max);
}

// The address list the plain clients read, removed however the benchmark ends.
class AddressFile {
public:
    explicit AddressFile(const std::vector<std::string>& addresses)
    {
        const int fd = mkstemp(path_.data());
        if (fd < 0)
            throw std::runtime_error("cannot create the address list");
        close(fd);
        std::ofstream out(path_.c_str());
        for (const auto& a : addresses)
            out << a << '\n';
    }
    ~AddressFile() { unlink(path_.c_str()); }
    AddressFile(const AddressFile&) = delete;
    AddressFile& operator=(const AddressFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_ = "/tmp/quorvant-bench-run-XXXXXX";
};

int parent(const Options& options)
{
    demo::DemoSite site({ .ads = options.ads, .padKb = options.padKb, .seed = 1 });
    site.start();

    // What the run fetches, in its order: listing page 1 (the check), every listing page,
    // then every ad.
    std::vector<std::string> addresses { site.listingPageUrl(1) };
    const int pages = site.announcedPageCount();
    for (int page = 1; page <= pages; ++page)
        addresses.push_back(site.listingPageUrl(page));
    const auto ads = site.expectedAds();
    for (const auto& ad : ads)
        addresses.push_back(ad.url);

    const AddressFile addressFile(addresses);
    const std::string& listFile = addressFile.path();

    std::printf("bench_run: demo site in this process (a thread pool of its own), each client in a child "
                "process\n  %d listing pages, %zu ads, ad pages of about %d KB, %zu fetches per client, %d "
                "rounds\n",
        pages, ads.size(), options.padKb, addresses.size(), options.repeat);

    std::vector<double> loopTimes, loopCpu, perFetchCurlUs, perFetchStartUs, perFetchStartCpuUs;
    std::vector<double> runTimes, curlTimes, ratios, overheadsUs, runPeaks, curlPeaks, runCpu, curlCpu,
        cpuPerAdUs;
    for (int round = 0; round < options.repeat; ++round) {
        Figures run, plain;
        // Alternate which goes first, so that neither always meets a warm or a cold site.
        if (round % 2 == 0) {
            run = runSelf({ "--child-harvest", site.listingUrl() });
            site.clearRequests();
            plain = runSelf({ "--child-curl", listFile });
        } else {
            plain = runSelf({ "--child-curl", listFile });
            site.clearRequests();
            run = runSelf({ "--child-harvest", site.listingUrl() });
        }
        site.clearRequests();
        const Figures loop = runSelf({ "--child-client-loop", listFile });
        site.clearRequests();
        loopTimes.push_back(number(loop, "wall_s"));
        loopCpu.push_back(number(loop, "cpu_s"));
        const double fetches = double(addresses.size());
        perFetchCurlUs.push_back(number(plain, "wall_s") / fetches * 1e6);
        perFetchStartUs.push_back(loopTimes.back() / fetches * 1e6);
        perFetchStartCpuUs.push_back(loopCpu.back() / fetches * 1e6);
        const double runS = number(run, "wall_s");
        const double curlS = number(plain, "wall_s");
        runTimes.push_back(runS);
        curlTimes.push_back(curlS);
        ratios.push_back(runS / curlS);
        overheadsUs.push_back((runS - curlS) / double(ads.size()) * 1e6);
        runCpu.push_back(number(run, "cpu_s"));
        curlCpu.push_back(number(plain, "cpu_s"));
        cpuPerAdUs.push_back((runCpu.back() - curlCpu.back()) / double(ads.size()) * 1e6);
        runPeaks.push_back(number(run, "peak_kb") / 1024);
        curlPeaks.push_back(number(plain, "peak_kb") / 1024);
        std::printf(
            "  round %d: run %.3f s (%g rows, %g boxes), plain client %.3f s (%g failures), ratio %.3f, "
            "per ad %+.0f us\n",
            round + 1, runS, number(run, "rows"), number(run, "boxes"), curlS, number(plain, "failures"),
            runS / curlS, overheadsUs.back());
        std::fflush(stdout);
    }

    std::printf("Run overhead (%d rounds):\n", options.repeat);
    printSpread("whole run (window, offscreen)", runTimes, "s");
    printSpread("plain libcurl loop", curlTimes, "s");
    printSpread("the window's HTTP client, start()", loopTimes, "s");
    printSpread("per fetch, plain libcurl loop", perFetchCurlUs, "us");
    printSpread("per fetch, client start()/done", perFetchStartUs, "us");
    printSpread("ratio run / plain          [<= 1.3]", ratios, "x");
    printSpread("per-ad overhead            [< 500]", overheadsUs, "us");
    printSpread("CPU time of the run's process", runCpu, "s");
    printSpread("CPU time of the plain client", curlCpu, "s");
    printSpread("CPU per fetch, client start()/done", perFetchStartCpuUs, "us");
    printSpread("CPU per ad beyond the plain client", cpuPerAdUs, "us");
    printSpread("peak memory, run", runPeaks, "MB");
    printSpread("peak memory, plain client", curlPeaks, "MB");
    return 0;
}

} // namespace

// A pager that claims 2,147,483,647 pages of 1,000 short links (some 40 bytes, as a real site's,
// where what a string holds beside its text weighs): the run grows its list until its memory
// ceiling ends it. The peak the
// run adds to the window's resident memory, against the ceiling: the one set, or the room under the limit
// less the 32 MB kept for a save.
int endlessPager(int mb)
{
    demo::DemoSite site({ .ads = 3000, .adsPerPage = 1000, .claimedPages = 2147483647, .adLinkPadBytes = 0 });
    site.start();
    bool allRanOut = true;
    for (const std::string bound : { "ceiling", "limit" }) {
        Figures run = runSelf({ "--child-harvest", site.listingUrl(), bound, std::to_string(mb) });
        const auto number = [&run](const char* key) { return std::atof(run[key].c_str()); };
        const bool ranOut = number("out_of_memory") > 0;
        const double grewMb = (number("peak_kb") - number("start_kb")) / 1024;
        const int ceilingMb = bound == "ceiling" ? mb : mb - 32;
        std::printf("bench_run --endless-pager, %s of %d MB: ended after %.1f s, memory ran out: %s, %.0f ad "
                    "links, peak resident %.0f MB, %.0f MB above the window before the run, %+.1f %% of the "
                    "ceiling (%d MB)\n",
            bound.c_str(), mb, number("wall_s"), ranOut ? "yes" : "no", number("ad_links_listed"),
            number("peak_kb") / 1024, grewMb, (grewMb / ceilingMb - 1) * 100, ceilingMb);
        std::fflush(stdout);
        site.clearRequests();
        allRanOut = allRanOut && ranOut;
    }
    return allRanOut ? 0 : 1;
}

int main(int argc, char** argv)
{
    try {
        if (argc >= 2 && argc <= 3 && std::string(argv[1]) == "--endless-pager") {
            int mb = 2048;
            if (argc == 3 && !readInt(argv[2], mb)) {
                std::cerr << "usage: bench_run --endless-pager [MB]\n";
                return 2;
            }
            return endlessPager(mb);
        }
        if (argc == 3 && std::string(argv[1]) == "--child-harvest")
            return childHarvest(argc, argv, argv[2]);
        if (argc == 5 && std::string(argv[1]) == "--child-harvest")
            return childHarvest(argc, argv, argv[2], argv[3], std::atoi(argv[4]));
        if (argc == 3 && std::string(argv[1]) == "--child-curl")
            return childCurl(argv[2]);
        if (argc == 3 && std::string(argv[1]) == "--child-client-loop")
            return childClient(argc, argv, argv[2]);

        Options options;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            int* target = arg == "--repeat" ? &options.repeat
                : arg == "--ads"            ? &options.ads
                : arg == "--pad-kb"         ? &options.padKb
                                            : nullptr;
            if (!target || i + 1 >= argc || !readInt(argv[++i], *target)) {
                std::cerr << "usage: bench_run [--repeat N] [--ads N] [--pad-kb N]\n";
                return 2;
            }
        }
        return parent(options);
    } catch (const std::exception& e) {
        std::cerr << "bench_run: " << e.what() << '\n';
        return 1;
    }
}
