// The run under the user's hand and a slow or failing site, with the real window offscreen:
// what the window shows while a fetch waits, Stop and the close box in every phase, a listing
// phase that fails, what the run says it did, the question before unsaved rows are lost, and
// a run that runs out of memory (under an address-space limit: test_out_of_memory).

#include "CheckedInRows.h"
#include "DemoWindow.h"
#include "ProcessMemory.h"
#include "TestFiles.h"

#include "FaultServer.h"
#include "app/Layout.h"
#include "app/MainWindow.h"
#include "app/RunReport.h"
#include "common/SiteSettings.h"

#include "TestClasses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <cstdlib>
#include <new>

using namespace quorvant;
using demo::DemoSite;

namespace {

// Ad k of a canned site: every cell of its row filled.
Row firmRow(int k)
{
    const std::string n = std::to_string(k);
    return { "Firm " + n, "a" + n + "@site.ru", "b" + n + "@site.ru", "+7 495 000-00-0" + n, "8 800 " + n };
}
std::string firmPage(int k)
{
    const Row row = firmRow(k);
    std::string page = "<div class=\"padB10 nameConpany\"><b>" + row[0] + "</b></div>";
    for (int c : { 1, 2 })
        page += "<a class=\"wrapIcons\" href=\"mailto:" + row[std::size_t(c)] + "\"><span>";
    for (int c : { 3, 4 })
        page += "<div class=\"wrapIcons\"><span class=\"ico-set ico-phone\"></span>" + row[std::size_t(c)]
            + "</div>";
    return page;
}
Rows firmRows(int count)
{
    Rows rows;
    for (int k = 0; k < count; ++k)
        rows.push_back(firmRow(k));
    return rows;
}

// Calls `probe` every few milliseconds, also while a fetch waits.
struct Probe {
    QTimer timer;
    explicit Probe(std::function<void()> probe, int ms = 2)
    {
        QObject::connect(&timer, &QTimer::timeout, probe);
        timer.start(ms);
    }
};

// The report as the label shows it, in plain words.
QString shownReport(const QLabel& label)
{
    QTextDocument doc;
    doc.setHtml(label.text());
    return doc.toPlainText();
}

// While set, an allocation of more than this many bytes on this thread fails as if memory had
// run out: the run's own thread alone, not the test servers'.
thread_local std::size_t failAllocationsAbove = 0;

// Six ads of a canned site, the fourth over 4 MiB: with allocations above 3 MiB failing, memory
// runs out while it arrives, and the run ends with the rows of ads 0 to 2.
void runOutOfMemoryInTheAdPhase(DemoWindow& w, demo::FaultServer& server)
{
    const std::string site = "/x" + std::string(kSiteSuffix);
    std::string listing = "<html>";
    for (int k = 0; k < 6; ++k) {
        const std::string ad = "/ad/" + std::to_string(k) + ".html";
        listing += "<div class=\"h3\"><a href=\"" + ad + "\">Ad</a></div>";
        const std::string padding(k == 3 ? 4 << 20 : 0, ' ');
        server.serve(site + ad, padding + firmPage(k));
    }
    server.serve(site + "/cat/page_len100/", listing + "</html>");
    failAllocationsAbove = 3 << 20;
    w.extract(server.url(site + "/cat/"));
    failAllocationsAbove = 0;
}

enum class StopAt { FirstEventPoint, ListingPage, HeldListingPage, AdPhase, AdPhaseManyPresses, HeldAd };
enum class CloseAt { HeldFirstPage, ListingPhase, HeldListingPage, AdPhase, HeldAd };

} // namespace

void* operator new(std::size_t size)
{
    if (failAllocationsAbove > 0 && size > failAllocationsAbove)
        throw std::bad_alloc();
    if (void* block = std::malloc(size > 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

Q_DECLARE_METATYPE(StopAt)
Q_DECLARE_METATYPE(MainWindow::Reaction)
Q_DECLARE_METATYPE(CloseAt)
Q_DECLARE_METATYPE(dialogs::CloseAnswer)

class TestRunControl : public QObject {
    Q_OBJECT
private slots:

    // Quick ads, then one held for seconds: while it waits, the window shows the counter of
    // the held ad and every row harvested before it, and what it shows is what is drawn.
    void heldAdShowsEverythingHarvestedBeforeIt()
    {
        const int held = 10; // ad 9, on listing page 3
        DemoSite site(kSmallSite);
        site.start();
        const ReferenceRun normal = referenceRun(site);
        QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
        const auto ads = site.expectedAds();
        site.hold(ads[held].target);
        DemoWindow w;
        bool seenDuringHold = false;
        QString counter;
        int shownRows = -1;
        int storeRows = -1;
        bool drawn = false;
        long long latencyMs = -1;
        QElapsedTimer sinceHeld;
        Probe probe([&] {
            if (site.heldCount() == 0 || seenDuringHold)
                return;
            if (!sinceHeld.isValid())
                sinceHeld.start();
            ResultsView& grid = *w.resultsTable;
            const int before = normal.rowsBefore[held];
            // The counter and the rows each come within a frame of their own.
            const bool counted = w.statusLabel->text().endsWith(QStringLiteral("/%1").arg(held));
            if (latencyMs < 0 && grid.model()->rowCount() == before + 1 && counted)
                latencyMs = sinceHeld.elapsed();
            // Looked at once the rows and the counter are in and drawn, or else before the
            // window's 2 s stall limit would give the held ad up.
            const bool late = sinceHeld.elapsed() >= 1500;
            if (latencyMs < 0 && !late)
                return;
            // What the screen holds is the window as it stands.
            const QImage screen = w.form.screen()->grabWindow(w.form.winId()).toImage();
            const QImage now = w.form.grab().toImage();
            drawn = screen.convertToFormat(QImage::Format_RGB32) == now.convertToFormat(QImage::Format_RGB32);
            if (!drawn && !late)
                return;
            seenDuringHold = true;
            counter = w.statusLabel->text();
            shownRows = grid.model()->rowCount();
            storeRows = int(grid.results().rows().size()) - 2; // header and trailing empty row
            site.release();
        });
        w.extract(site.listingUrl());
        qInfo("row of the ad before the held one on screen %lld ms after the held fetch began", latencyMs);

        QVERIFY(seenDuringHold);
        QCOMPARE(counter, QStringLiteral("Объявлений - %1/%2").arg(ads.size()).arg(held));
        QCOMPARE(storeRows, normal.rowsBefore[held]);
        QCOMPARE(shownRows, storeRows + 1); // the trailing empty row too
        QVERIFY(drawn);
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.resultsTable->results()), normal.rows);
    }

    void stop_data()
    {
        QTest::addColumn<StopAt>("at");
        QTest::addColumn<int>("listingFetches"); // the first fetch included
        QTest::addColumn<int>("adsRead"); // -1: those requested up to the Stop
        QTest::addColumn<int>("pagesUnread"); // listing pages the report names
        QTest::newRow("listing phase, its first event point") << StopAt::FirstEventPoint << 1 << 0 << 4;
        QTest::newRow("listing phase, before page 2") << StopAt::ListingPage << 2 << 0 << 3;
        QTest::newRow("listing phase, page 2 held") << StopAt::HeldListingPage << 3 << 0 << 3;
        QTest::newRow("ad phase") << StopAt::AdPhase << 5 << -1 << 0;
        QTest::newRow("ad phase, pressed many times") << StopAt::AdPhaseManyPresses << 5 << -1 << 0;
        QTest::newRow("ad phase, ad 20 held") << StopAt::HeldAd << 5 << 20 << 0;
    }
    // Stop ends the run at once, also while a page is held: the page in flight is abandoned
    // (a held ad gives no row), no request follows, and the rows so far stay: those the ads
    // read before it give in a run that is not stopped.
    void stop()
    {
        QFETCH(StopAt, at);
        QFETCH(int, listingFetches);
        QFETCH(int, adsRead);
        QFETCH(int, pagesUnread);
        DemoSite site(kFourPages);
        site.start();
        QCOMPARE(site.announcedPageCount(), 4);
        const ReferenceRun normal = referenceRun(site);
        QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
        const auto ads = site.expectedAds();
        const bool held = at == StopAt::HeldListingPage || at == StopAt::HeldAd;
        if (at == StopAt::HeldListingPage)
            site.hold(targetOf(site.listingPageUrl(2)));
        if (at == StopAt::HeldAd)
            site.hold(ads[20].target);
        DemoWindow w;
        int adsAtStop = -1;
        long long stopMs = -1;
        const auto press = [&] {
            if (adsAtStop < 0)
                adsAtStop = adRequests(site);
            if (at == StopAt::AdPhaseManyPresses)
                for (int i = 0; i < 20; ++i)
                    QTimer::singleShot(0, w.stopButton, &QPushButton::click);
            QElapsedTimer clock;
            clock.start();
            w.stopButton->click();
            if (w.form.state() == MainWindow::State::Results && stopMs < 0)
                stopMs = clock.elapsed();
        };
        AtEventPoints atPoint(
            w.form,
            [&] {
                switch (at) {
                case StopAt::FirstEventPoint:
                    return true;
                case StopAt::ListingPage:
                    return listingRequests(site) >= 2;
                case StopAt::HeldListingPage:
                case StopAt::HeldAd:
                    return false;
                default:
                    return adRequests(site) >= 10;
                }
            },
            press, at == StopAt::AdPhaseManyPresses ? 1000 : 1);
        Probe whileHeld([&] {
            if (held && adsAtStop < 0 && site.heldCount() > 0)
                press();
        });
        w.extract(site.listingUrl());
        if (held)
            qInfo("Stop to the Results state during a held fetch: %lld ms", stopMs);

        QVERIFY2(w.boxes.shown.empty(), qPrintable(w.boxes.texts().join('|')));
        QVERIFY(w.inResultsState());
        QVERIFY(stopMs >= 0); // in the Results state when the click returned
        QVERIFY(adsAtStop >= 0);
        QCOMPARE(listingRequests(site), listingFetches);
        const int read = adsRead < 0 ? adsAtStop : adsRead;
        QCOMPARE(adRequests(site), read + (at == StopAt::HeldAd));
        QCOMPARE(tableRows(w.resultsTable->results()), normal.firstAds(read));
        QCOMPARE(w.run.outcome(), HarvestRun::Outcome::Stopped);
        QVERIFY(w.reportLabel->isVisible());
        const QString stopped = pagesUnread > 0
            ? QStringLiteral("\nСбор остановлен: страниц списка не прочитано %1.").arg(pagesUnread)
            : QStringLiteral("\nСбор остановлен.");
        QVERIFY2(shownReport(*w.reportLabel).endsWith(stopped), qPrintable(shownReport(*w.reportLabel)));
        const std::size_t requests = site.requests().size();
        site.release();
        QTest::qWait(100);
        QCOMPARE(site.requests().size(), requests); // nothing after the Stop
    }

    void closeDuringRun_data()
    {
        QTest::addColumn<CloseAt>("at");
        QTest::addColumn<int>("listingFetches");
        QTest::newRow("first page held") << CloseAt::HeldFirstPage << 1;
        QTest::newRow("listing phase") << CloseAt::ListingPhase << 2;
        QTest::newRow("listing page held") << CloseAt::HeldListingPage << 3;
        QTest::newRow("ad phase") << CloseAt::AdPhase << 5;
        QTest::newRow("an ad held") << CloseAt::HeldAd << 5;
    }
    // A close during a run ends it at once, also while a page is held, and is never lost: the
    // window closes, after asking about the rows it holds (none in the listing phase).
    void closeDuringRun()
    {
        QFETCH(CloseAt, at);
        QFETCH(int, listingFetches);
        DemoSite site({ .ads = 90, .adsPerPage = 30 });
        site.start();
        QCOMPARE(site.announcedPageCount(), 4);
        const bool held
            = at == CloseAt::HeldFirstPage || at == CloseAt::HeldListingPage || at == CloseAt::HeldAd;
        if (at == CloseAt::HeldFirstPage)
            site.hold(targetOf(site.listingPageUrl(1)));
        if (at == CloseAt::HeldListingPage)
            site.hold(targetOf(site.listingPageUrl(2)));
        if (at == CloseAt::HeldAd)
            site.hold(site.expectedAds()[20].target);
        DemoWindow w;
        w.boxes.answer = dialogs::CloseAnswer::Discard;
        int adsAtClose = -1;
        bool visibleAfterClose = true;
        long long closeMs = -1;
        const auto closeBox = [&] {
            if (adsAtClose >= 0)
                return;
            adsAtClose = adRequests(site);
            QElapsedTimer clock;
            clock.start();
            w.form.close();
            closeMs = clock.elapsed();
            w.form.close(); // pressed again
            visibleAfterClose = w.form.isVisible();
        };
        AtEventPoints atPoint(
            w.form,
            [&] {
                return at == CloseAt::ListingPhase ? listingRequests(site) >= 2
                                                   : at == CloseAt::AdPhase && adRequests(site) >= 5;
            },
            closeBox);
        Probe whileHeld([&] {
            if (held && site.heldCount() > 0)
                closeBox();
        });
        w.extract(site.listingUrl());
        if (held)
            qInfo("close during a held fetch to the window closed: %lld ms", closeMs);

        QVERIFY(!visibleAfterClose);
        QVERIFY(closeMs >= 0);
        QCOMPARE(listingRequests(site), listingFetches);
        QCOMPARE(adRequests(site), adsAtClose); // nothing after the close
        QCOMPARE(w.boxes.questions, at == CloseAt::AdPhase || at == CloseAt::HeldAd ? 1 : 0);
        if (w.boxes.questions > 0)
            QCOMPARE(w.boxes.question,
                QStringLiteral("Собранные строки не сохранены. Сохранить их перед закрытием?"));
        QVERIFY(w.boxes.shown.empty());
    }

    void closeAfterRun_data()
    {
        QTest::addColumn<dialogs::CloseAnswer>("answer");
        QTest::addColumn<int>("saveFirst"); // 0: no, 1: saved, 2: saved and then a cell edited
        QTest::addColumn<bool>("saveAnswered"); // the save dialog gets a file name
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("closed");
        QTest::newRow("save") << dialogs::CloseAnswer::Save << 0 << true << 1 << true;
        QTest::newRow("save, dialog cancelled") << dialogs::CloseAnswer::Save << 0 << false << 1 << false;
        QTest::newRow("close without saving") << dialogs::CloseAnswer::Discard << 0 << false << 1 << true;
        QTest::newRow("cancel") << dialogs::CloseAnswer::Cancel << 0 << false << 1 << false;
        QTest::newRow("after a save") << dialogs::CloseAnswer::Cancel << 1 << false << 0 << true;
        QTest::newRow("edited after a save") << dialogs::CloseAnswer::Cancel << 2 << false << 1 << false;
    }
    void closeAfterRun()
    {
        QFETCH(dialogs::CloseAnswer, answer);
        QFETCH(int, saveFirst);
        QFETCH(bool, saveAnswered);
        QFETCH(int, questions);
        QFETCH(bool, closed);
        DemoSite site({ .ads = 8 });
        site.start();
        DemoWindow w;
        w.extract(site.listingUrl());
        QVERIFY(w.inResultsState());
        QTemporaryDir dir;
        if (saveFirst > 0) {
            w.save(dir.filePath("first.csv"), 1);
            QVERIFY(QFile::exists(dir.filePath("first.csv")));
        }
        if (saveFirst == 2)
            QVERIFY(w.resultsTable->model()->setData(
                w.resultsTable->model()->index(0, 0), "Правка", Qt::EditRole));

        w.boxes.answer = answer;
        const QString fileName = dir.filePath("on-close.csv");
        w.form.saveDialog().setNextAnswer(
            saveAnswered ? std::optional(SaveDialog::Answer { fileName, 1 }) : std::nullopt);
        w.form.close();
        QCOMPARE(w.boxes.questions, questions);
        QCOMPARE(!w.form.isVisible(), closed);
        QCOMPARE(QFile::exists(fileName), saveAnswered);
        QVERIFY(w.boxes.shown.empty());
    }

    void failedListingPhaseReturnsToInput_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");
        QTest::newRow("listing page fails")
            << "listing-fails"
            << QStringLiteral("Страница 3 списка объявлений: HTTP-сервер 127.0.0.1 "
                              "на порту %1 ответил «HTTP/1.1 500 Internal Server Error».");
        QTest::newRow("page count not a number")
            << "pages-abc" << QStringLiteral("«abc» на месте числа страниц не является целым числом.");
    }
    // The box, then the Input state with the address kept; a second run from there completes.
    // Four listing pages of ten ads: listing-fails fails on page 3, before the last.
    void failedListingPhaseReturnsToInput()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        DemoSite site(kFourPages);
        site.start();
        QCOMPARE(site.announcedPageCount(), 4);
        DemoWindow w;
        const std::string address = site.listingUrl(scenario.toStdString());
        w.extract(address);
        QCOMPARE(w.boxes.texts(), QStringList { error.contains(u'%') ? error.arg(site.port()) : error });
        QCOMPARE(w.boxes.shown[0].kind, dialogs::Shown::Kind::Error);
        QVERIFY(w.inInputState(address));
        QVERIFY(w.addressEdit->hasFocus() || !w.form.isActiveWindow());
        QCOMPARE(adRequests(site), 0);

        w.boxes.shown.clear();
        w.extract(site.listingUrl());
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.resultsTable->results()), checkedInRows(kFourPagesRows));
    }

    // The site has bad ads and goes away part-way: the run counts every ad by what became of
    // it, as the server saw it, and says so in the window. 30 ads on 4 listing pages list 32
    // (pages 2 and 4 repeat one); the site stops after 20 ad requests. Of those 20, ads 1 and 3
    // are refused (404, 500) and so are the links of ads 2, 5 and 8 (under a site root with a
    // path they stay on the site, where they name no page); the other 15 give rows (ad 3, the
    // one without contacts, is among the refused); the last 12 find no server.
    void runSaysWhatItDid()
    {
        DemoSite site({ .ads = 30, .adsPerPage = 10 });
        site.start();
        DemoWindow w;
        AtEventPoints goAway(
            w.form, [&] { return adRequests(site) >= 20; }, [&] { site.stop(); });
        QString skippedDuringRun;
        AtEventPoints watch(
            w.form, [&] { return adRequests(site) >= 10; },
            [&] { skippedDuringRun = w.reportLabel->text(); });
        w.extract(site.listingUrl("bad-ad"));
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QVERIFY(skippedDuringRun.startsWith(QStringLiteral("Пропущено: "))); // shown once a frame

        const RunCounts& got = w.run.counts();
        QCOMPARE(adRequests(site), 20);
        QCOMPARE(got.listed, 32);
        QCOMPARE(got.collected, 15);
        QCOMPARE(got.refused, 5);
        QCOMPARE(got.noConnection, 12);
        QCOMPARE(got.offSite, 0);
        QCOMPARE(got.nothingFound, 0);
        QCOMPARE(w.run.outcome(), HarvestRun::Outcome::Finished);
        QCOMPARE(tableRows(w.resultsTable->results()).size(), std::size_t(15));
        QCOMPARE(shownReport(*w.reportLabel),
            QStringLiteral("Объявлений 32: собрано 15, пропущено 17:\nнет связи 12, отказ сервера 5."));
        QVERIFY(w.reportLabel->isVisible());
        w.dedupeButton->click(); // the next command: the summary goes
        QVERIFY(!w.reportLabel->isVisible());
    }

    // One ad of each kind on canned pages: read with a row, read with nothing found, refused,
    // and an address that cannot be sent as it stands (counted with those leaving the site).
    void everyReasonIsNamed()
    {
        demo::FaultServer server;
        server.start();
        const std::string site = "/x" + std::string(kSiteSuffix);
        const auto link = [](const std::string& path) {
            return "<div class=\"h3\"><a href=\"" + path + "\">Ad</a></div>";
        };
        server.serve(site + "/cat/page_len100/",
            "<html>" + link("/ad/1.html") + link("/ad/2.html") + link("/ad/a b.html") + link("/ad/gone.html")
                + "</html>");
        server.serve(site + "/ad/1.html", "<div class=\"padB10 nameConpany\"><b>Firm</b></div>");
        server.serve(site + "/ad/2.html", "<p>nothing here</p>");
        DemoWindow w;
        w.extract(server.url(site + "/cat/"));
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QCOMPARE(shownReport(*w.reportLabel),
            QStringLiteral(
                "Объявлений 4: собрано 1, пропущено 3:\nотказ сервера 1, вне сайта 1, без контактов 1."));
    }

    // A first page that keeps the window waiting: after half a second Stop stands in
    // Extract's place, the address cannot be edited and the cursor says the program is busy.
    // Stop, or Escape, gives it up at once: the connection goes, the window is back at the
    // address with nothing to say, and a new address starts a new fetch at once.
    void slowFirstPageCanBeStopped_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Stop") << false;
        QTest::newRow("Escape") << true;
    }
    void slowFirstPageCanBeStopped()
    {
        QFETCH(bool, escape);
        demo::FaultServer server; // reads a request and never answers it
        server.start();
        const auto asked = [&](int requests) {
            return int(server.requests().size()) == requests && server.openConnections() == 1;
        };
        RecordedWindow w; // the program's own time limits: the page stays unanswered
        WindowControls ui(w.form);
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        const QString address = QString::fromStdString(server.url("/silent/x.ru/cat/"));
        ui.addressEdit->setText(address);
        QElapsedTimer sinceEnter;
        sinceEnter.start();
        QTest::keyClick(ui.addressEdit, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return asked(1); }, 60000));
        QVERIFY(
            ui.extractButton->isVisible() || sinceEnter.elapsed() >= MainWindow::kSlowFirstPageMilliseconds);
        QVERIFY(waitUntil([&] { return ui.stopButton->isVisible(); }, 60000));
        qInfo("Stop shown %lld ms after Enter", sinceEnter.elapsed());
        QVERIFY(sinceEnter.elapsed() >= MainWindow::kSlowFirstPageMilliseconds);
        QCOMPARE(w.form.run().phase(), HarvestRun::Phase::FirstPage);
        QVERIFY(
            !ui.extractButton->isVisible() && ui.addressEdit->isVisible() && ui.addressEdit->isReadOnly());
        QCOMPARE(w.form.cursor().shape(), Qt::BusyCursor);
        QCOMPARE(w.form.frameGeometry().height(), layout::kCompactHeight);
        QTest::keyClicks(ui.addressEdit, QStringLiteral("x")); // takes no edits
        QCOMPARE(ui.addressEdit->text(), address);

        QElapsedTimer sinceStop;
        sinceStop.start();
        if (escape)
            QTest::keyClick(&w.form, Qt::Key_Escape);
        else
            QTest::mouseClick(ui.stopButton, Qt::LeftButton);
        QVERIFY(!w.form.run().running()); // given up when the key or click returned
        qInfo("fetch given up %lld ms after the Stop", sinceStop.elapsed());
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(ui.addressEdit->isVisible() && ui.extractButton->isVisible() && !ui.stopButton->isVisible());
        QVERIFY(!ui.addressEdit->isReadOnly());
        QCOMPARE(ui.addressEdit->text(), address);
        QCOMPARE(w.form.cursor().shape(), Qt::ArrowCursor);
        QTRY_COMPARE(QApplication::focusWidget(), ui.addressEdit);
        QVERIFY(waitUntil([&] { return server.openConnections() == 0; }, 60000));
        qInfo("connection closed %lld ms after the Stop", sinceStop.elapsed());

        QTest::keyClick(ui.addressEdit, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return asked(2); }, 60000));
        QCOMPARE(w.form.run().phase(), HarvestRun::Phase::FirstPage);
        w.form.run().stop();
    }

    // A first page that comes within half a second changes nothing on the screen before it.
    void quickFirstPageShowsNoStop()
    {
        DemoSite site({ .ads = 8 });
        site.start();
        DemoWindow w;
        bool changed = false;
        long long answeredMs = -1;
        QElapsedTimer sinceExtract;
        Probe probe(
            [&] {
                if (w.run.phase() == HarvestRun::Phase::FirstPage)
                    changed = changed || w.stopButton->isVisible() || !w.extractButton->isVisible();
                else if (answeredMs < 0 && sinceExtract.isValid())
                    answeredMs = sinceExtract.elapsed();
            },
            0);
        sinceExtract.start();
        w.extract(site.listingUrl());
        QVERIFY(w.inResultsState());
        QVERIFY2(!changed || answeredMs >= MainWindow::kSlowFirstPageMilliseconds,
            qPrintable(QStringLiteral("first page answered after %1 ms").arg(answeredMs)));
    }

    // What a run holds may not pass its ceiling: past it the run ends as when memory runs out,
    // in the listing phase back at the address, in the ad phase with the rows so far kept: those
    // the ads read give in a run without the ceiling, each of five whole cells.
    void memoryCeilingEndsTheRun_data()
    {
        QTest::addColumn<bool>("adPhase");
        QTest::newRow("an endless pager") << false;
        QTest::newRow("ads of big cells") << true;
    }
    void memoryCeilingEndsTheRun()
    {
        QFETCH(bool, adPhase);
        const int ads = 8, cellKb = 32; // rows of 160 KB: the ceiling of 1 MiB is reached within five
        DemoSite site(adPhase
                ? demo::DemoSiteOptions { .ads = ads, .bigCellKb = cellKb }
                : demo::DemoSiteOptions { .ads = 300, .claimedPages = 2147483647, .adLinkPadBytes = 1000 });
        site.start();
        ReferenceRun normal;
        if (adPhase) {
            normal = referenceRun(site);
            QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
            QCOMPARE(normal.rows.size(), std::size_t(ads)); // every ad shows a name
            for (const Row& row : normal.rows)
                for (const std::string& cell : row)
                    QCOMPARE(cell.size(), std::size_t(cellKb * 1024));
        }
        DemoWindow w;
        const std::size_t ceiling = adPhase ? 1 << 20 : 8 << 20;
        w.run.setMemoryCeiling(ceiling);
        w.extract(site.listingUrl());
        QCOMPARE(w.boxes.texts(), QStringList { QStringLiteral("Не хватает памяти: сбор прерван.") });
        QCOMPARE(w.run.outcome(), HarvestRun::Outcome::OutOfMemory);
        QVERIFY(w.run.adLinks().empty());
        if (!adPhase) {
            QVERIFY(w.inInputState(site.listingUrl()));
            QVERIFY(listingRequests(site) > 2);
            return;
        }
        QVERIFY(w.inResultsState());
        const int collected = w.run.counts().collected;
        QVERIFY(collected > 0 && adRequests(site) < ads);
        QVERIFY(w.form.results().cellBytes() <= ceiling);
        const Rows rows = tableRows(w.form.results());
        QCOMPARE(int(rows.size()), collected);
        QCOMPARE(rows, normal.firstAds(adRequests(site)));
        QVERIFY(shownReport(*w.reportLabel).endsWith(QStringLiteral("\nСбор прерван: не хватает памяти.")));
        QTemporaryDir dir;
        w.boxes.shown.clear();
        w.save(dir.filePath("rows.csv"), 1);
        QVERIFY(w.boxes.shown.empty());
        QCOMPARE(readFile(dir.filePath("rows.csv")), delimitedFile(rows, ';'));
    }

    // A reaction of the window to its run that fails ends the run as Stop does: the rows so far
    // stay (those the ads read give in a run without the failure), the window settles where they
    // can be seen and saved, and the box says why.
    void failingReactionEndsTheRunAsStopDoes_data()
    {
        QTest::addColumn<MainWindow::Reaction>("reaction");
        QTest::addColumn<int>("at"); // the time it is called that fails, from 1
        QTest::addColumn<int>("adsRead"); // -1: all of them
        QTest::newRow("listing phase begins") << MainWindow::Reaction::Listing << 1 << 0;
        QTest::newRow("a listing page") << MainWindow::Reaction::ListingPage << 2 << 0;
        QTest::newRow("ad phase begins") << MainWindow::Reaction::Ads << 1 << 0;
        QTest::newRow("an ad's progress") << MainWindow::Reaction::AdProgress << 6 << 5;
        QTest::newRow("the run's end") << MainWindow::Reaction::Ended << 1 << -1; // every ad
    }
    void failingReactionEndsTheRunAsStopDoes()
    {
        QFETCH(MainWindow::Reaction, reaction);
        QFETCH(int, at);
        QFETCH(int, adsRead);
        DemoSite site(kFourPages);
        site.start();
        const ReferenceRun normal = referenceRun(site);
        QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
        DemoWindow w;
        int calls = 0;
        w.form.setReactionProbe([&](MainWindow::Reaction r) {
            if (r == reaction && ++calls == at)
                throw std::runtime_error("Сбой реакции");
        });
        w.extract(site.listingUrl());
        w.form.setReactionProbe({});

        QCOMPARE(w.boxes.texts(), QStringList { QStringLiteral("Сбой реакции.") });
        QCOMPARE(w.boxes.shown[0].kind, dialogs::Shown::Kind::Error);
        QVERIFY(w.inResultsState());
        QCOMPARE(w.run.outcome() == HarvestRun::Outcome::Stopped, reaction != MainWindow::Reaction::Ended);
        const int read = adsRead < 0 ? normal.ads() : adsRead;
        QCOMPARE(adRequests(site), read);
        QCOMPARE(tableRows(w.form.results()), normal.firstAds(read));
        QTemporaryDir dir;
        w.boxes.shown.clear();
        w.save(dir.filePath("rows.csv"), 1);
        QVERIFY(w.boxes.shown.empty());
        QCOMPARE(readFile(dir.filePath("rows.csv")), delimitedFile(tableRows(w.form.results()), ';'));
    }

    // Save chosen on close, and that save fails: the window stays with its rows, unsaved.
    void closeWhoseSaveFailsKeepsTheWindow()
    {
        DemoSite site({ .ads = 8 });
        site.start();
        DemoWindow w;
        w.extract(site.listingUrl());
        QVERIFY(w.inResultsState());
        const Rows before = tableRows(w.resultsTable->results());
        QVERIFY(!before.empty());
        QTemporaryDir dir;
        w.boxes.answer = dialogs::CloseAnswer::Save;
        w.form.saveDialog().setNextAnswer(SaveDialog::Answer { dir.filePath("gone/contacts.csv"), 1 });
        w.form.close();
        QCOMPARE(w.boxes.questions, 1);
        QCOMPARE(w.boxes.shown.size(), std::size_t(1));
        QCOMPARE(w.boxes.shown[0].kind, dialogs::Shown::Kind::Error);
        QVERIFY(w.form.isVisible());
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.resultsTable->results()), before);
        QVERIFY(w.form.hasUnsavedRows());
    }

    // After Remove duplicates the unique table is what a close asks about and what Save writes.
    void closeAfterRemoveDuplicates()
    {
        DemoSite site({ .ads = 20 });
        site.start();
        DemoWindow w;
        w.extract(site.listingUrl());
        const std::size_t harvested = tableRows(w.resultsTable->results()).size();
        w.dedupeButton->click();
        QVERIFY(w.uniqueTable->isVisible());
        QTemporaryDir dir;
        const QString fileName = dir.filePath("unique.csv");
        w.boxes.answer = dialogs::CloseAnswer::Save;
        w.form.saveDialog().setNextAnswer(SaveDialog::Answer { fileName, 1 });
        w.form.close();
        QCOMPARE(w.boxes.questions, 1);
        QVERIFY(!w.form.isVisible());
        const Rows unique = tableRows(w.uniqueTable->results());
        QVERIFY(unique.size() < harvested); // the site repeats companies
        QCOMPARE(readFile(fileName), delimitedFile(unique, ';'));
        QVERIFY(w.boxes.shown.empty());
    }

    // Memory runs out while ad 3 of 6 arrives (its page is bigger than what may still be had):
    // the run ends with the rows of ads 0 to 2 and nothing more is fetched; what the run held is
    // given back before the box, and the rows are saved through the Save command.
    void outOfMemoryInTheAdPhaseKeepsTheRows()
    {
        demo::FaultServer server;
        server.start();
        DemoWindow w;
        runOutOfMemoryInTheAdPhase(w, server);
        qInfo("resident memory after the run that ran out of memory: %lld MB", statusKb("VmRSS") / 1024);

        QCOMPARE(w.boxes.texts(), QStringList { QStringLiteral("Не хватает памяти: сбор прерван.") });
        QVERIFY(w.inResultsState());
        QCOMPARE(w.run.outcome(), HarvestRun::Outcome::OutOfMemory);
        QVERIFY(shownReport(*w.reportLabel).endsWith(QStringLiteral("\nСбор прерван: не хватает памяти.")));
        QCOMPARE(requestsFor(server, "/ad/"), 4);
        QCOMPARE(tableRows(w.resultsTable->results()), firmRows(3));
        QCOMPARE(w.run.adLinks().size(), std::size_t(0)); // given back

        QTemporaryDir dir;
        w.boxes.shown.clear();
        w.save(dir.filePath("after.csv"), 1);
        QVERIFY(w.boxes.shown.empty());
        QCOMPARE(readFile(dir.filePath("after.csv")), delimitedFile(firmRows(3), ';'));
    }

    // After memory ran out in the ad phase, "Новый сбор" shows in the Results and the Unique
    // state, over no other control. Cancel keeps the rows; Discard goes back to the address,
    // and the next run is like any other, without the button.
    void newRunAfterMemoryRanOut()
    {
        demo::FaultServer server;
        server.start();
        DemoWindow w;
        runOutOfMemoryInTheAdPhase(w, server);
        const auto coversNothing = [&w] {
            const QRect button = w.newRunButton->geometry();
            for (const QWidget* other : w.form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other != w.newRunButton && other->isVisible() && other->geometry().intersects(button))
                    return false;
            }
            return w.form.rect().contains(button);
        };
        QVERIFY(w.inResultsState());
        QVERIFY(w.newRunButton->isVisible() && coversNothing());
        QCOMPARE(w.newRunButton->geometry(), layout::kNewRun);
        QCOMPARE(w.newRunButton->text(), QStringLiteral("Новый сбор"));

        w.boxes.answer = dialogs::CloseAnswer::Cancel;
        w.newRunButton->click();
        QCOMPARE(w.boxes.questions, 1);
        QCOMPARE(w.boxes.question,
            QStringLiteral("Собранные строки не сохранены. Сохранить их перед новым сбором?"));
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.resultsTable->results()), firmRows(3));

        w.dedupeButton->click();
        QVERIFY(w.uniqueTable->isVisible() && w.statusLabel->isVisible());
        QCOMPARE(w.statusLabel->geometry(), layout::kStatus);
        QVERIFY(w.newRunButton->isVisible() && coversNothing());
        QCOMPARE(w.newRunButton->geometry(), layout::kNewRunBesideSave);
        w.boxes.answer = dialogs::CloseAnswer::Discard;
        w.newRunButton->click();
        QCOMPARE(w.boxes.questions, 2);
        QVERIFY(w.inInputState(server.url("/x" + std::string(kSiteSuffix) + "/cat/")));
        QVERIFY(!w.uniqueTable->isVisible() && !w.newRunButton->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), w.addressEdit);
        // The rows can no longer be shown or saved: they are gone, not kept for later.
        QVERIFY(w.form.results().rows().empty());
        QVERIFY(w.uniqueTable->results().rows().empty());

        // The next run is like any other: its rows hold its own cells alone, names here, and
        // nothing of the rows before, whose every cell was filled.
        QCOMPARE(runToResults(w.form, 3), QString());
        QCOMPARE(tableRows(w.form.results()), (Rows { { "row0" }, { "row1" }, { "row2" } }));
        QVERIFY(!w.newRunButton->isVisible());
        QVERIFY(!shownReport(*w.reportLabel).contains(QStringLiteral("памяти")));
        QCOMPARE(w.boxes.questions, 2);
    }

    // The row of an ad goes into the table whole or not at all: memory running out while it
    // is made leaves the table as it was.
    void anAdsRowGoesInWholeOrNotAtAll()
    {
        ResultsModel model;
        model.setEditable(true);
        model.reset();
        model.appendRow("Firm", {}, {});
        model.showHeldRows();
        // Typed into the trailing row, which the next row takes over: a copy of it runs out.
        const std::string typed(4 << 20, 't');
        QVERIFY(model.setData(model.index(1, 4), QString::fromStdString(typed), Qt::EditRole));
        failAllocationsAbove = 3 << 20;
        bool ranOut = false;
        try {
            model.appendRow(std::string(1 << 20, 'n'), { "e@x" }, {});
        } catch (const std::bad_alloc&) {
            ranOut = true;
        }
        failAllocationsAbove = 0;
        QVERIFY(ranOut);
        QCOMPARE(std::vector<Row>(model.rows().begin(), model.rows().end()),
            (std::vector<Row> { headerRow(), Row { "Firm" }, Row { "", "", "", "", typed } }));
        QCOMPARE(model.rowCount(), 2);
    }

    // A pager that claims 2,147,483,647 pages, stopped once its list holds 100,000 long links:
    // what the list held goes back to the system, and the Results state costs what its one
    // header row costs.
    void stopOnAnEndlessPagerGivesTheMemoryBack()
    {
        if (quorvant::test::addressSanitizerLinked())
            QSKIP("the sanitizer's allocator keeps freed memory; the optimised build checks this");
        DemoSite site({ .ads = 300, .claimedPages = 2147483647, .adLinkPadBytes = 1000 });
        site.start();
        DemoWindow w;
        const long long before = statusKb("VmRSS");
        long long atStop = -1;
        AtEventPoints stop(
            w.form, [&] { return w.run.adLinks().size() > 100000; },
            [&] {
                atStop = statusKb("VmRSS");
                w.stopButton->click();
            });
        w.extract(site.listingUrl());
        const long long after = statusKb("VmRSS");
        qInfo("resident memory before the run %lld MB, at the Stop %lld MB, in the Results state %lld MB",
            before / 1024, atStop / 1024, after / 1024);
        QVERIFY(w.inResultsState());
        QCOMPARE(w.resultsTable->results().rows().size(), std::size_t(1));
        QVERIFY(atStop - before > 100 * 1024);
        QVERIFY(after - before < 30 * 1024);
    }
};

QUORVANT_TEST_MAIN(TestRunControl)
#include "test_run_control.moc"
