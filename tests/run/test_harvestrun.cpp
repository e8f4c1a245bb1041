// The run without a window: what it asks of the site, what it tells, in which order, and what
// it leaves in the results, for a whole run and for each way a run ends early.

#include "DemoRequests.h"
#include "DemoSite.h"
#include "run/HarvestRun.h"
#include "table/ResultsModel.h"

#include "TestClasses.h"
#include "WaitUntil.h"

#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace quorvant;
using demo::DemoSite;

namespace {

constexpr int kWaitMs = 60'000; // for the site to answer on a loaded machine

// A run over a results model, every signal written down as a line.
struct LoggedRun {
    ResultsModel results;
    HarvestRun run { results };
    QStringList log;

    LoggedRun()
    {
        QObject::connect(&run, &HarvestRun::phaseChanged,
            [this](HarvestRun::Phase phase) { log << QStringLiteral("phase %1").arg(name(phase)); });
        QObject::connect(
            &run, &HarvestRun::listingPage, [this](int page) { log << QStringLiteral("page %1").arg(page); });
        QObject::connect(&run, &HarvestRun::adProgress,
            [this](int ad, int skipped) { log << QStringLiteral("ad %1 skipped %2").arg(ad).arg(skipped); });
        QObject::connect(&run, &HarvestRun::ended,
            [this](HarvestRun::Outcome outcome, HarvestRun::Phase phase, const QString& reason) {
                log << QStringLiteral("ended %1 in %2%3")
                           .arg(name(outcome), name(phase), reason.isEmpty() ? QString() : ": " + reason);
            });
    }
    template <typename E> static QString name(E value)
    {
        return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
    }
    bool finish()
    {
        return waitUntil([this] { return !run.running(); }, kWaitMs);
    }
};

// An earlier run's rows, in the results when a run starts.
const std::vector<Row> kEarlierRows = { { "Name", "a@b.ru", "", "123", "" } };

// The run of a site of twelve ads, five a page: three listing pages (page 1 fetched first for the count, then
// again as the first of the listing), then thirteen ad links (one ad is linked twice), ad 3 with nothing on
// it.
QStringList smallSiteLog()
{
    QStringList log { "phase Listing", "page 1", "page 2", "page 3", "phase Ads" };
    for (int ad = 0; ad < 13; ++ad)
        log << QStringLiteral("ad %1 skipped %2").arg(ad).arg(ad > 3 ? 1 : 0);
    return log << "ended Finished in Ads";
}

} // namespace

class TestHarvestRun : public QObject {
    Q_OBJECT
private slots:
    void wholeRunTellsEachStepInOrder()
    {
        DemoSite site({ .ads = 12, .adsPerPage = 5 });
        site.start();
        LoggedRun r;
        r.run.start(site.listingUrl());
        QVERIFY(r.run.running());
        QVERIFY(r.finish());

        QCOMPARE(r.log, smallSiteLog());
        std::vector<std::string> asked;
        for (const auto& request : site.requests())
            asked.push_back(request.target);
        std::vector<std::string> expected { targetOf(site.listingPageUrl(1)) };
        for (int page = 1; page <= 3; ++page)
            expected.push_back(targetOf(site.listingPageUrl(page)));
        for (const auto& ad : site.expectedAds())
            expected.push_back(ad.target);
        QCOMPARE(asked, expected);

        const RunCounts& counts = r.run.counts();
        QCOMPARE(counts.listed, 13);
        QCOMPARE(counts.collected, 12);
        QCOMPARE(counts.nothingFound, 1);
        QCOMPARE(counts.skipped(), 1);
        QCOMPARE(counts.unvisited(), 0);
        QCOMPARE(r.run.outcome(), HarvestRun::Outcome::Finished);
        // The header, twelve rows (the window's end-to-end tests check their cells) and the
        // empty row the user may type into; the ad links are given back.
        QCOMPARE(r.results.rows().size(), std::size_t(14));
        QCOMPARE(r.results.rows()[0], headerRow());
        QVERIFY(r.run.adLinks().empty());
    }

    // Stop ends the run before it returns, in every phase and whether or not a fetch is held:
    // the results keep what was collected (or, before the listing phase, the earlier rows), and
    // the next run starts from a clean table.
    void stopEndsTheRunAtOnce_data()
    {
        QTest::addColumn<QString>("at"); // a held request, or the ad whose progress stops
        QTest::addColumn<QString>("ended");
        QTest::addColumn<int>("rows"); // left in the results
        QTest::addColumn<int>("unvisited");
        QTest::addColumn<int>("adRequests"); // made in all
        QTest::newRow("first page held") << "held first page"
                                         << "ended Stopped in FirstPage" << 2 << 0 << 0;
        // The five ad links of page 1 are listed and never visited.
        QTest::newRow("listing page 2 held") << "held page 2"
                                             << "ended Stopped in Listing" << 2 << 5 << 0;
        // Ads 0 to 6 read: six rows and ad 3 skipped.
        QTest::newRow("at ad 7") << "ad 7"
                                 << "ended Stopped in Ads" << 8 << 6 << 7;
        QTest::newRow("ad 7 held") << "held ad 7"
                                   << "ended Stopped in Ads" << 8 << 6 << 8;
    }
    void stopEndsTheRunAtOnce()
    {
        QFETCH(QString, at);
        QFETCH(QString, ended);
        QFETCH(int, rows);
        QFETCH(int, unvisited);
        QFETCH(int, adRequests);
        DemoSite site({ .ads = 12, .adsPerPage = 5 });
        site.start();
        const auto ads = site.expectedAds();
        if (at == "held first page")
            site.hold(targetOf(site.listingPageUrl(1)));
        else if (at == "held page 2")
            site.hold(targetOf(site.listingPageUrl(2)));
        else if (at == "held ad 7")
            site.hold(ads[7].target);
        LoggedRun r;
        r.results.setRows(kEarlierRows);
        bool stopped = false; // the first run only
        QObject::connect(&r.run, &HarvestRun::adProgress, [&](int ad) {
            if (at == "ad 7" && ad == 7 && !std::exchange(stopped, true))
                r.run.stop();
        });
        r.run.start(site.listingUrl());
        if (at.startsWith("held")) {
            QVERIFY(waitUntil([&] { return site.heldCount() == 1; }, kWaitMs));
            r.run.stop();
        } else {
            QVERIFY(r.finish());
        }

        QVERIFY(!r.run.running());
        QCOMPARE(r.log.last(), ended);
        QCOMPARE(r.log.count(ended), 1);
        QCOMPARE(int(r.results.rows().size()), rows);
        if (at == "held first page")
            QCOMPARE(r.results.rows()[1], kEarlierRows[0]);
        QCOMPARE(r.run.counts().unvisited(), unvisited);
        QCOMPARE(r.run.outcome(), HarvestRun::Outcome::Stopped);
        QCOMPARE(r.run.counts().listingUnread, at == "held page 2" ? 2 : 0);
        QVERIFY(r.run.adLinks().empty());
        QCOMPARE(requestsFor(site, "/ad/"), adRequests); // nothing asked for after the stop

        site.release();
        r.log.clear();
        r.run.start(site.listingUrl());
        QVERIFY(r.finish());
        QCOMPARE(r.log, smallSiteLog());
        QCOMPARE(r.results.rows().size(), std::size_t(14));
        QCOMPARE(r.run.counts().collected, 12);
        QCOMPARE(r.run.outcome(), HarvestRun::Outcome::Finished);
    }

    // A run ended while an ad's page is read off the window's thread ends at once; what that
    // page gives reaches nobody: not the next run's results, nor a run already destroyed (the
    // sanitizers watch that).
    void endWhileAPageIsRead_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("stopped, and the next run started at once") << false;
        QTest::newRow("destroyed") << true;
    }
    void endWhileAPageIsRead()
    {
        QFETCH(bool, destroyed);
        DemoSite big({ .ads = 3, .bigCellKb = 2048 }); // pages of 14 MB
        big.start();
        DemoSite small({ .ads = 12, .adsPerPage = 5 });
        small.start();
        auto r = std::make_unique<LoggedRun>();
        bool ended = false;
        QTimer poll; // at every turn of the event loop: the fetch has ended, its page is being read
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ended || r->run.phase() != HarvestRun::Phase::Ads || r->run.client().busy())
                return;
            ended = true;
            if (destroyed)
                return r.reset();
            r->run.stop();
            r->log.clear();
            r->run.start(small.listingUrl());
        });
        poll.start(0);
        r->run.start(big.listingUrl());
        QVERIFY(waitUntil([&] { return ended; }, kWaitMs));
        poll.stop();
        if (destroyed)
            return;
        QVERIFY(r->finish());
        QCOMPARE(r->log, smallSiteLog());
        QCOMPARE(r->results.rows().size(), std::size_t(14));
        for (const Row& row : r->results.rows())
            QVERIFY(!bytes(row[0]).contains("Big Cell"));
    }

    // A run that fails ends with its reason in the user's words; the memory ceiling ends it as
    // memory running out does. Failing before the listing phase keeps the earlier rows.
    void failuresEndTheRunWithTheirReason_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("log"); // %1: the address as typed, %2: the site's port
        QTest::addColumn<bool>("earlierRowsKept");
        QTest::newRow("first page 404")
            << "404"
            << QStringList { "ended Failed in FirstPage: «%1»: HTTP-сервер 127.0.0.1 на "
                             "порту %2 ответил «HTTP/1.1 404 Not Found»" }
            << true;
        QTest::newRow("site gone")
            << "gone"
            << QStringList { "ended Failed in FirstPage: «%1»: HTTP-соединение с узлом "
                             "127.0.0.1 на порту %2 отклонено, сервер не запущен или порт "
                             "указан неверно" }
            << true;
        QTest::newRow("page count not a number") << "pages-abc"
                                                 << QStringList { "ended Failed in Listing: «abc» на месте "
                                                                  "числа страниц не является целым числом" }
                                                 << true;
        QTest::newRow("listing page 3 fails")
            << "listing-fails"
            << QStringList { "phase Listing", "page 1", "page 2", "page 3",
                   "ended Failed in Listing: Страница 3 списка объявлений: HTTP-сервер 127.0.0.1 на порту %2 "
                   "ответил «HTTP/1.1 500 Internal Server Error»" }
            << false;
        QTest::newRow("memory ceiling")
            << "ceiling" << QStringList { "phase Listing", "page 1", "ended OutOfMemory in Listing" }
            << false;
    }
    void failuresEndTheRunWithTheirReason()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, log);
        QFETCH(bool, earlierRowsKept);
        DemoSite site({ .ads = 12, .adsPerPage = 5 });
        site.start();
        std::string address
            = site.listingUrl(scenario == "gone" || scenario == "ceiling" ? "" : scenario.toStdString());
        const int port = site.port();
        if (scenario == "gone")
            site.stop();
        LoggedRun r;
        r.results.setRows(kEarlierRows);
        if (scenario == "ceiling")
            r.run.setMemoryCeiling(1); // the first listing page passes it
        r.run.start(address);
        QVERIFY(r.finish());

        for (QString& line : log)
            line = line.replace("%1", QString::fromStdString(address)).replace("%2", QString::number(port));
        QCOMPARE(r.log, log);
        QCOMPARE(r.run.outcome() == HarvestRun::Outcome::OutOfMemory, scenario == "ceiling");
        QVERIFY(r.run.adLinks().empty());
        if (earlierRowsKept)
            QCOMPARE(std::vector<Row>(r.results.rows().begin(), r.results.rows().end()),
                (std::vector<Row> { headerRow(), kEarlierRows[0] }));
        else
            QCOMPARE(r.results.rows().size(), std::size_t(2)); // the header and the empty row
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestHarvestRun)
#include "test_harvestrun.moc"
