// The run under the user's hand and a slow or failing site, with the real window offscreen:
// what the window shows while a fetch waits, Stop and the close box in every phase, a listing
// phase that fails, what the run says it did, the question before unsaved rows are lost, and
// a run that runs out of memory.

#include "ChildProcess.h"
#include "DemoWindow.h"
#include "HoldingSite.h"
#include "TestFiles.h"

#include "FaultServer.h"
#include "app/MainWindow.h"
#include "app/RunSummary.h"
#include "common/SiteSettings.h"

#include "TestClasses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <fstream>

#include <sys/resource.h>

using namespace quorvant;
using demo::DemoSite;
using Clock = HoldingSite::Clock;

namespace {

// The rows a run over the first `count` ads of a holding site gives.
Rows holdingRows(long long count)
{
    Rows rows;
    for (long long k = 0; k < count; ++k)
        rows.push_back({ HoldingSite::name(k), HoldingSite::mail(k), "", "", "" });
    return rows;
}

bool isPrefixOf(const Rows& part, const Rows& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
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

long long vmSizeKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:"))
            return std::stoll(line.substr(7));
    return -1;
}

// The report as the label shows it, in plain words.
QString shownReport(const QLabel& label)
{
    QTextDocument doc;
    doc.setHtml(label.text());
    return doc.toPlainText();
}

enum class StopAt { FirstEventPoint, ListingPage, HeldListingPage, AdPhase, AdPhaseManyPresses };
enum class CloseAt { ListingPhase, AdPhase, HeldAd };

} // namespace

Q_DECLARE_METATYPE(StopAt)
Q_DECLARE_METATYPE(CloseAt)
Q_DECLARE_METATYPE(dialogs::CloseAnswer)

class TestRunControl : public QObject {
    Q_OBJECT
private slots:

    // Quick ads, then one held for seconds: while it waits, the window shows the counter of
    // the held ad and every row harvested before it, and what it shows is what is drawn.
    void heldAdShowsEverythingHarvestedBeforeIt()
    {
        const int held = 10;
        HoldingSite site(
            { .pages = 1, .linksPerPage = 12, .heldTarget = HoldingSite::adTarget(held), .holdMs = 3000 });
        DemoWindow w;
        FetchLimits patient = w.form.http_.limits(); // the hold is a slow site, not a dead one
        patient.stallSeconds = 20;
        patient.totalSeconds = 30;
        w.form.http_.setLimits(patient);
        bool seenDuringHold = false;
        QString counter;
        int shownRows = -1;
        int storeRows = -1;
        bool drawn = false;
        long long latencyMs = -1;
        Clock::time_point heldAt;
        Probe probe([&] {
            if (!site.heldArrived(&heldAt) || site.heldAnswered() || seenDuringHold)
                return;
            GridView& grid = *w.form.StringGrid2;
            if (latencyMs < 0 && grid.model().rowCount() == held + 1)
                latencyMs
                    = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - heldAt).count();
            if (Clock::now() - heldAt < std::chrono::milliseconds(1000))
                return;
            seenDuringHold = true;
            counter = w.form.Label1->text();
            shownRows = grid.model().rowCount();
            storeRows = grid.cells().rowCount() - 2; // header and trailing empty row
            // What the screen holds is the window as it stands.
            const QImage screen = w.form.screen()->grabWindow(w.form.winId()).toImage();
            const QImage now = w.form.grab().toImage();
            drawn = screen.convertToFormat(QImage::Format_RGB32) == now.convertToFormat(QImage::Format_RGB32);
        });
        w.extract(site.listingUrl());
        qInfo("row of the ad before the held one on screen %lld ms after the held fetch began", latencyMs);

        QVERIFY(seenDuringHold);
        QCOMPARE(counter, QStringLiteral("Объявлений - 12/%1").arg(held));
        QCOMPARE(storeRows, held);
        QCOMPARE(shownRows, held + 1); // the trailing empty row too
        QVERIFY(drawn);
        QVERIFY(w.inResultsState());
        const Rows got = tableRows(w.form.StringGrid2->cells());
        QCOMPARE(got.size(), std::size_t(12));
        QCOMPARE(got, holdingRows(12));
    }

    void stop_data()
    {
        QTest::addColumn<StopAt>("at");
        QTest::addColumn<int>("listingRequests"); // the first fetch included
        QTest::newRow("listing phase, its first event point") << StopAt::FirstEventPoint << 1;
        QTest::newRow("listing phase, before page 2") << StopAt::ListingPage << 2;
        QTest::newRow("listing phase, page 2 held") << StopAt::HeldListingPage << 3;
        QTest::newRow("ad phase") << StopAt::AdPhase << 5;
        QTest::newRow("ad phase, pressed many times") << StopAt::AdPhaseManyPresses << 5;
    }
    // Stop ends the run at the next event point: no further listing page and no further ad
    // than the one whose event point handled it; the rows so far stay.
    void stop()
    {
        QFETCH(StopAt, at);
        QFETCH(int, listingRequests);
        HoldingSite site(
            { .pages = 4, .linksPerPage = 30, .heldTarget = HoldingSite::listingTarget(2), .holdMs = 1000 });
        DemoWindow w;
        const bool adPhase = at == StopAt::AdPhase || at == StopAt::AdPhaseManyPresses;
        int adsAtStop = -1;
        const auto press = [&] {
            if (adsAtStop < 0)
                adsAtStop = site.adRequests();
            if (at == StopAt::AdPhaseManyPresses)
                for (int i = 0; i < 20; ++i)
                    QTimer::singleShot(0, w.form.Button2, &QPushButton::click);
            w.form.Button2->click();
        };
        AtEventPoints atPoint(
            w.form,
            [&] {
                switch (at) {
                case StopAt::FirstEventPoint:
                    return true;
                case StopAt::ListingPage:
                    return site.listingRequests() >= 2;
                case StopAt::HeldListingPage:
                    return false;
                default:
                    return site.adRequests() >= 10;
                }
            },
            press, at == StopAt::AdPhaseManyPresses ? 1000 : 1);
        Probe whileHeld([&] {
            if (at == StopAt::HeldListingPage && adsAtStop < 0 && site.heldArrived() && !site.heldAnswered())
                press();
        });
        w.extract(site.listingUrl());

        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QVERIFY(StopRequested);
        QVERIFY(adsAtStop >= 0);
        QCOMPARE(site.listingRequests(), listingRequests);
        QCOMPARE(site.adRequests(), adPhase ? adsAtStop + 1 : 0);
        const Rows got = tableRows(w.form.StringGrid2->cells());
        QCOMPARE(static_cast<int>(got.size()), site.adRequests());
        QVERIFY(isPrefixOf(got, holdingRows(120)));
        QVERIFY(w.form.lastRun().stopped);
        QVERIFY(w.form.Label2->isVisible());
        QVERIFY(shownReport(*w.form.Label2).endsWith(QStringLiteral("\nСбор остановлен.")));
    }

    void closeDuringRun_data()
    {
        QTest::addColumn<CloseAt>("at");
        QTest::newRow("listing phase") << CloseAt::ListingPhase;
        QTest::newRow("ad phase") << CloseAt::AdPhase;
        QTest::newRow("an ad held") << CloseAt::HeldAd;
    }
    // A close during a run acts as Stop at the next event point; then the window asks about
    // the rows it holds (none in the listing phase).
    void closeDuringRun()
    {
        QFETCH(CloseAt, at);
        HoldingSite site(
            { .pages = 3, .linksPerPage = 30, .heldTarget = HoldingSite::adTarget(20), .holdMs = 1000 });
        DemoWindow w;
        w.boxes.answer = dialogs::CloseAnswer::Discard;
        int adsAtClose = -1;
        bool visibleAfterClose = true;
        const auto closeBox = [&] {
            if (adsAtClose >= 0)
                return;
            adsAtClose = site.adRequests();
            w.form.close();
            w.form.close(); // pressed again
            visibleAfterClose = w.form.isVisible();
        };
        AtEventPoints atPoint(
            w.form,
            [&] {
                return at == CloseAt::ListingPhase ? site.listingRequests() >= 2
                                                   : at == CloseAt::AdPhase && site.adRequests() >= 5;
            },
            closeBox);
        Probe whileHeld([&] {
            if (at == CloseAt::HeldAd && site.heldArrived() && !site.heldAnswered())
                closeBox();
        });
        w.extract(site.listingUrl());

        QVERIFY(visibleAfterClose);
        QCOMPARE(site.listingRequests(), at == CloseAt::ListingPhase ? 2 : 4);
        // As with Stop, the ad whose event point handled the close is the last one read.
        QCOMPARE(site.adRequests(), at == CloseAt::ListingPhase ? 0 : adsAtClose + 1);
        QTRY_VERIFY(!w.form.isVisible());
        QCOMPARE(w.boxes.questions, at == CloseAt::ListingPhase ? 0 : 1);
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
        HoldingSite site({ .pages = 1, .linksPerPage = 8 });
        DemoWindow w;
        w.extract(site.listingUrl());
        QVERIFY(w.inResultsState());
        QTemporaryDir dir;
        if (saveFirst > 0) {
            w.save(dir.filePath("first.csv"), 1);
            QVERIFY(QFile::exists(dir.filePath("first.csv")));
        }
        if (saveFirst == 2)
            QVERIFY(w.form.StringGrid2->model().setData(
                w.form.StringGrid2->model().index(0, 0), "Правка", Qt::EditRole));

        w.boxes.answer = answer;
        const QString fileName = dir.filePath("on-close.csv");
        w.form.saveDialog_.setNextAnswer(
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
            << "listing-fails" << QStringLiteral("HTTP/1.1 500 Internal Server Error.");
        QTest::newRow("page count not a number")
            << "pages-abc" << QStringLiteral("'abc' is not a valid integer value.");
    }
    // The box, then the Input state with the address kept; a second run from there completes.
    void failedListingPhaseReturnsToInput()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        DemoSite site({ .ads = 350 });
        site.start();
        DemoWindow w;
        const std::string address = site.listingUrl(scenario.toStdString());
        w.extract(address);
        QCOMPARE(w.boxes.texts(), QStringList { error });
        QCOMPARE(w.boxes.shown[0].kind, dialogs::Shown::Kind::Error);
        QVERIFY(w.inInputState(address));
        QVERIFY(w.form.Edit1->hasFocus() || !w.form.isActiveWindow());
        QCOMPARE(adRequests(site), 0);

        w.boxes.shown.clear();
        w.extract(site.listingUrl());
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.form.StringGrid2->cells()), expectedRows(site));
    }

    // The site has bad ads and goes away part-way: the run counts every ad by what became of
    // it, as the server saw it, and says so in the window.
    void runSaysWhatItDid()
    {
        const std::string scenario = "bad-ad";
        DemoSite site({ .ads = 150 });
        site.start();
        DemoWindow w;
        int servedBeforeStop = -1;
        AtEventPoints goAway(
            w.form, [&] { return adRequests(site) >= 40; },
            [&] {
                servedBeforeStop = adRequests(site);
                site.stop();
            });
        QString skippedDuringRun;
        AtEventPoints watch(
            w.form, [&] { return adRequests(site) >= 30; },
            [&] { skippedDuringRun = w.form.Label2->text(); });
        w.extract(site.listingUrl(scenario));
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QVERIFY(skippedDuringRun.startsWith(QStringLiteral("Пропущено: ")));

        RunCounts expected;
        int fetched = 0;
        for (const demo::ExpectedAd& ad : site.expectedAds(scenario)) {
            if (fetched++ >= servedBeforeStop) {
                ++expected.noConnection;
                continue;
            }
            switch (ad.outcome) {
            case demo::AdOutcome::NotFound:
            case demo::AdOutcome::ServerError:
            case demo::AdOutcome::LeavesSite: // under a root with a path it stays on the site: 404
                ++expected.refused;
                break;
            default:
                if (ad.outcome == demo::AdOutcome::Served
                    && (ad.hasName || !ad.emails.empty() || !ad.phones.empty()))
                    ++expected.collected;
                else
                    ++expected.nothingFound;
            }
        }
        const RunCounts& got = w.form.lastRun();
        QVERIFY(expected.refused > 0 && expected.noConnection > 0);
        QCOMPARE(got.listed, static_cast<int>(site.expectedAds(scenario).size()));
        QCOMPARE(got.collected, expected.collected);
        QCOMPARE(got.noConnection, expected.noConnection);
        QCOMPARE(got.refused, expected.refused);
        QCOMPARE(got.offSite, expected.offSite);
        QCOMPARE(got.nothingFound, expected.nothingFound);
        QVERIFY(!got.stopped);
        QCOMPARE(static_cast<int>(tableRows(w.form.StringGrid2->cells()).size()), expected.collected);
        QCOMPARE(shownReport(*w.form.Label2),
            QStringLiteral("Объявлений %1: собрано %2, пропущено %3:\nнет связи %4, отказ сервера %5%6.")
                .arg(got.listed)
                .arg(expected.collected)
                .arg(expected.skipped())
                .arg(expected.noConnection)
                .arg(expected.refused)
                .arg(expected.nothingFound ? QStringLiteral(", без контактов %1").arg(expected.nothingFound)
                                           : QString()));
        QVERIFY(w.form.Label2->isVisible());
        w.form.Button3->click(); // the next command: the summary goes
        QVERIFY(!w.form.Label2->isVisible());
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
        QCOMPARE(shownReport(*w.form.Label2),
            QStringLiteral(
                "Объявлений 4: собрано 1, пропущено 3:\nотказ сервера 1, вне сайта 1, без контактов 1."));
    }

    // A pager that claims 2,147,483,647 pages of long links, under a limit on the address
    // space: the run ends with the message naming the cause, in the Input state, and the
    // window goes on: a second run completes and its rows are saved. In a fresh process of
    // this test (memoryChild), so that the limit stays there.
    void outOfMemoryEndsTheRunUsably()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#endif
        HoldingSite hostile({ .pages = 2147483647, .linksPerPage = 100, .linkPadBytes = 20000 });
        HoldingSite fine({ .pages = 1, .linksPerPage = 6 });
        QTemporaryDir dir;
        const QString reportFile = dir.filePath("report.txt");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVANT_MEMORY_CHILD",
            QString::fromStdString(hostile.listingUrl() + "|" + fine.listingUrl()) + "|" + dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { "memoryChild" });
        QVERIFY(child.waitForStarted());
        if (!child.waitForFinished(180000))
            child.kill();
        QCOMPARE(QString::fromUtf8(readFile(reportFile)),
            QStringLiteral("Не хватает памяти: сбор прерван.|input|results|saved"));
        QVERIFY(hostile.listingRequests() > 3);
    }
    void memoryChild()
    {
        const QStringList parts = qEnvironmentVariable("QUORVANT_MEMORY_CHILD").split('|');
        if (parts.size() != 3)
            QSKIP("the child process of outOfMemoryEndsTheRunUsably");
        const std::string hostile = parts[0].toStdString();
        const QString folder = parts[2];
        DemoWindow w;
        const long long kb = vmSizeKb();
        const rlimit limit { rlim_t(kb + 400 * 1024) * 1024, RLIM_INFINITY };
        QString out;
        if (kb < 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            out = "no limit";
        } else {
            w.extract(hostile);
            out = w.boxes.texts().join('|');
            out += w.inInputState(hostile) ? "|input" : "|not input";
            w.boxes.shown.clear();
            w.extract(parts[1].toStdString());
            out += w.inResultsState() && w.form.StringGrid2->cells().rowCount() == 7 ? "|results"
                                                                                     : "|no results";
            w.save(folder + "/after.csv", 1);
            out += w.boxes.shown.empty() && QFile::exists(folder + "/after.csv") ? "|saved" : "|not saved";
        }
        writeFile(folder + "/report.txt", out.toUtf8());
    }
};

QUORVANT_TEST_MAIN(TestRunControl)
#include "test_run_control.moc"
