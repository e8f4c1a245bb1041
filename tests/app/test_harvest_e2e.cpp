#include "CheckedInRows.h"
#include "DemoWindow.h"

#include "TestFiles.h"
#include "WorkbookReader.h"
#include "app/Layout.h"
#include "app/MainWindow.h"
#include "common/Cp1251.h"
#include "table/ResultsModel.h"

#include "TestClasses.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>

using namespace quorvant;
using demo::DemoSite;

namespace {

int countTargets(const DemoSite& site, const std::string& target)
{
    const auto requests = site.requests();
    return static_cast<int>(std::count_if(
        requests.begin(), requests.end(), [&](const demo::LoggedRequest& r) { return r.target == target; }));
}

// The rows checked in as `file`. With QUORVANT_WRITE_EXPECTED=1 in the environment, `rows` are
// written there first, to be checked by eye (docs/development.md, Tests).
Rows checkedIn(const Rows& rows, const char* file)
{
    if (qEnvironmentVariableIsSet("QUORVANT_WRITE_EXPECTED")) {
        if (!writeCheckedInRows(file, rows))
            qFatal("cannot write %s", qPrintable(checkedInRowsPath(file)));
        qWarning("wrote %s: check it by eye", qPrintable(checkedInRowsPath(file)));
    }
    return checkedInRows(file);
}

// The rows of kSmallSite, written down: one for each ad in the list in order, but ad 3. A cell
// holds what the page shows, character references and line breaks included.
Rows smallSiteRows()
{
    const std::vector<std::array<const char*, 5>> utf8 = {
        // Ad 0: the first two of its three e-mails (office@okean.ru the third) and of its three
        // phones (+7 (812) 944-52-55).
        { "АО «Океан»", "info@okean.ru", "director@okean.ru", "8-495-504-86-14", "+7 (912) 071-34-36" },
        // 1: a name over two lines.
        { "ЗАО\n«Новострой»", "info@novostroy.ru", "", "8-495-185-08-27", "8-812-279-36-63" },
        // 2: no name; a phone over two lines.
        { "", "chastnik950@bk.ru", "", "+7 (812) 240 40 24", "+7 (861) 886-33-51,\n доб. 66" },
        // 3 shows nothing: no row. 4: a name alone, twice: the last ad of page 1 opens page 2.
        { "ЗАО &quot;Берёзка&quot;", "", "", "", "" },
        { "ЗАО &quot;Берёзка&quot;", "", "", "", "" },
        // 5: the company of ad 0.
        { "АО «Океан»", "info@okean.ru", "director@okean.ru", "8-495-504-86-14", "+7 (912) 071-34-36" },
        // 6: &amp; and one phone.
        { "Апельсин &amp; партнёры", "", "", "+7 (846) 460-19-42,\n доб. 00", "" },
        // 7 and 8: the company of ad 4, with its contacts.
        { "ЗАО &quot;Берёзка&quot;", "berezka@bk.ru", "sales@berezka.ru", "+7 (800) 985 78 05", "" },
        { "ЗАО &quot;Берёзка&quot;", "berezka@bk.ru", "sales@berezka.ru", "+7 (800) 985 78 05", "" },
        // 9 to 11, on page 3: the companies of ads 1 and 0.
        { "ЗАО\n«Новострой»", "info@novostroy.ru", "", "8-495-185-08-27", "8-812-279-36-63" },
        { "АО «Океан»", "info@okean.ru", "director@okean.ru", "8-495-504-86-14", "+7 (912) 071-34-36" },
        { "АО «Океан»", "info@okean.ru", "director@okean.ru", "8-495-504-86-14", "+7 (912) 071-34-36" },
    };
    Rows rows;
    for (const auto& cells : utf8) {
        Row row;
        for (std::size_t c = 0; c < row.size(); ++c)
            row[c] = cp1251::fromUtf8(cells[c]);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

class TestHarvestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // With the keyboard alone: Enter starts the run, Stop has the keyboard during it (Space
    // stops), and after it the keyboard is in the table. An Enter there starts nothing: the
    // address field is hidden, and once it kept the keyboard and started a second run.
    void keyboardAloneThroughARun()
    {
        DemoSite site({ .ads = 120 });
        site.start();
        DemoWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        const auto focus = [] { return QApplication::focusWidget(); };
        QCOMPARE(focus(), w.addressEdit);
        QWidget* focusDuringRun = nullptr;
        AtEventPoints stop(
            w.form, [&] { return adRequests(site) >= 10; },
            [&] {
                focusDuringRun = focus();
                QTest::keyClick(focus(), Qt::Key_Space);
            });
        QTest::keyClicks(w.addressEdit, QString::fromStdString(site.listingUrl()));
        QTest::keyClick(w.addressEdit, Qt::Key_Return);
        QVERIFY(w.runEnded());

        QCOMPARE(focusDuringRun, w.stopButton);
        QCOMPARE(w.run.outcome(), HarvestRun::Outcome::Stopped);
        QVERIFY(w.inResultsState());
        QCOMPARE(focus(), w.resultsTable);
        const int requests = static_cast<int>(site.requests().size());
        const Rows rows = tableRows(w.resultsTable->results());
        QTest::keyClick(focus(), Qt::Key_Return);
        QTest::keyClicks(focus(), QStringLiteral("x"));
        QTest::keyClick(focus(), Qt::Key_Escape);
        QTest::keyClick(focus(), Qt::Key_Return);
        QCOMPARE(static_cast<int>(site.requests().size()), requests);
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.resultsTable->results()), rows);

        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), w.dedupeButton);
        QTest::keyClick(focus(), Qt::Key_Space); // Remove duplicates
        QVERIFY(w.uniqueTable->isVisible());
        QCOMPARE(focus(), static_cast<QWidget*>(w.uniqueTable));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), w.saveButton);
    }

    // A whole run over each site whose rows other tests take from an uninterrupted run
    // (referenceRun), against rows written down: a table for the small one, a checked-in file
    // for the four pages.
    void wholeRunGivesTheStatedRows_data()
    {
        QTest::addColumn<bool>("small");
        QTest::newRow("twelve ads, the hard cases: the table above") << true;
        QTest::newRow("four listing pages of ten: the checked-in file") << false;
    }
    void wholeRunGivesTheStatedRows()
    {
        QFETCH(bool, small);
        DemoSite site(small ? kSmallSite : kFourPages);
        site.start();
        DemoWindow w;
        w.extract(site.listingUrl());
        QVERIFY2(w.boxes.shown.empty(), qPrintable(w.boxes.texts().join('|')));
        QVERIFY(w.inResultsState());
        const Rows rows = tableRows(w.form.results());
        QCOMPARE(rows, small ? smallSiteRows() : checkedIn(rows, kFourPagesRows));
    }

    void fullRunThenRemoveDuplicatesAndSave()
    {
        DemoSite site(kBigSite);
        site.start();
        DemoWindow h;
        QVERIFY(h.exposed);
        h.extract(site.listingUrl());
        QVERIFY2(h.boxes.shown.empty(), qPrintable(h.boxes.texts().join('|')));
        QVERIFY(h.inResultsState());

        // Page 1 twice, then every other listing page, then every ad in order.
        const auto requests = site.requests();
        const int pages = site.announcedPageCount();
        QVERIFY(pages >= 3);
        const auto ads = site.expectedAds();
        QCOMPARE(static_cast<int>(requests.size()), 1 + pages + static_cast<int>(ads.size()));
        QCOMPARE(requests[0].target, targetOf(site.listingPageUrl(1)));
        QCOMPARE(requests[1].target, targetOf(site.listingPageUrl(1)));
        for (int n = 2; n <= pages; ++n)
            QCOMPARE(requests[static_cast<std::size_t>(n)].target, targetOf(site.listingPageUrl(n)));
        for (std::size_t i = 0; i < ads.size(); ++i)
            QCOMPARE(requests[1 + static_cast<std::size_t>(pages) + i].target, ads[i].target);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto& r = requests[i];
            QCOMPARE(r.method, std::string("GET"));
            QCOMPARE(r.version, std::string("HTTP/1.1"));
            QCOMPARE(r.header("User-Agent"), std::string("Mozilla/3.0 (compatible; Indy Library)"));
            QCOMPARE(r.header("Accept"), std::string("text/html, */*"));
            QCOMPARE(r.header("Content-Type"), std::string("text/html"));
            QVERIFY(!r.hasHeader("Accept-Encoding"));
            QCOMPARE(r.hasHeader("Cookie"), i > 0); // the session cookie is kept and sent back
        }

        const Rows rows = tableRows(h.resultsTable->results());
        const Rows expected = checkedIn(rows, kBigSiteRows);
        QVERIFY(expected.size() > 100);
        QCOMPARE(rows, expected);
        QVERIFY(h.resultsTable->results().headerShown());
        const int adCount = static_cast<int>(ads.size());
        QCOMPARE(h.statusLabel->text(), QStringLiteral("Объявлений - %1/%2").arg(adCount).arg(adCount - 1));
        QCOMPARE(h.progressBar->maximum(), adCount - 1);
        QCOMPARE(h.progressBar->value(), adCount - 1);
        // Grown once, to the tall height, and centred on the screen with its new size.
        const QRect screen = h.form.screen()->geometry();
        const QRect outer = h.form.frameGeometry();
        QCOMPARE(outer.left(), std::max((screen.width() - outer.width()) / 2, 0));
        QCOMPARE(outer.top(), std::max((screen.height() - outer.height()) / 2, 0));

        // Remove duplicates: first occurrences in order, header kept, count shown.
        Rows distinct;
        for (const auto& row : expected) {
            const bool empty
                = std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
            if (!empty && std::find(distinct.begin(), distinct.end(), row) == distinct.end())
                distinct.push_back(row);
        }
        QVERIFY(distinct.size() < expected.size()); // the site repeats companies
        h.dedupeButton->click();
        ResultsView* unique = h.uniqueTable;
        QVERIFY(unique);
        QCOMPARE(tableRows(unique->results()), distinct);
        QCOMPARE(h.statusLabel->text(), QStringLiteral("Неповторяющихся записей: %1").arg(distinct.size()));
        QVERIFY(h.statusLabel->isVisible());
        QVERIFY(h.statusLabel->alignment() & Qt::AlignHCenter); // centred, as in every state
        QVERIFY(!h.dedupeButton->isEnabled());
        QVERIFY(!h.resultsTable->isVisible());
        QVERIFY(unique->isVisible());
        QCOMPARE(unique->geometry(), h.resultsTable->geometry());
        QVERIFY(!(unique->model()->flags(unique->model()->index(0, 0)) & Qt::ItemIsEditable));

        // Save as semicolon text and as a workbook.
        QTemporaryDir dir;
        const QString csv = dir.filePath("contacts.csv");
        h.form.saveDialog().setNextAnswer(SaveDialog::Answer { csv, 1 });
        h.saveButton->click();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), delimitedFile(distinct, ';'));

        const QString book = dir.filePath("contacts.xls");
        h.form.saveDialog().setNextAnswer(SaveDialog::Answer { book, 3 });
        h.saveButton->click();
        QVERIFY2(h.boxes.shown.empty(), qPrintable(h.boxes.texts().join('|')));
        QString failure;
        const QJsonObject read = readWorkbook(book, &failure);
        QVERIFY2(!read.isEmpty(), qPrintable(failure));
        const QJsonObject cells = read.value("cells").toObject();
        QCOMPARE(cells.value("B2").toObject().value("value").toString(), QStringLiteral("Имя"));
        const int lastRow = static_cast<int>(distinct.size()) + 2;
        QCOMPARE(
            cells.value(QStringLiteral("B%1").arg(lastRow)).toObject().value("value").toVariant().toString(),
            cp1251::toQString(distinct.back()[0]));
        QVERIFY(!cells.contains(QStringLiteral("B%1").arg(lastRow + 1)));
    }

    // Against the normal run of the same site: no pager reads page 1 alone, so its ten ads
    // give their rows; a page count of 0 reads no listing page and no ad.
    void pageCountOfOneAndOfZero_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("listingRequests");
        QTest::addColumn<int>("adsRead");
        QTest::newRow("no pager: page 1 twice") << "pages-1" << 2 << 10;
        QTest::newRow("page count 0: no listing page read") << "pages-0" << 1 << 0;
    }
    void pageCountOfOneAndOfZero()
    {
        QFETCH(QString, scenario);
        QFETCH(int, listingRequests);
        QFETCH(int, adsRead);
        DemoSite site(kFourPages);
        site.start();
        const ReferenceRun normal = referenceRun(site);
        QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
        DemoWindow h;
        h.extract(site.listingUrl(scenario.toStdString()));
        QVERIFY(h.boxes.shown.empty());
        QVERIFY(h.inResultsState());
        QCOMPARE(
            countTargets(site, targetOf(site.listingPageUrl(1, scenario.toStdString()))), listingRequests);
        QCOMPARE(adRequests(site), adsRead);
        QCOMPARE(tableRows(h.resultsTable->results()), normal.firstAds(adsRead));
        if (listingRequests == 1) {
            QCOMPARE(
                h.resultsTable->results().rows().size(), std::size_t(1)); // the header alone, no longer fixed
            QVERIFY(!h.resultsTable->results().headerShown());
            QCOMPARE(h.progressBar->maximum(), 0);
        }
    }

    // The box keeps its text and says why underneath, as the listing phase's boxes word it.
    void firstFetchFailureKeepsInputState_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("cause");
        QTest::newRow("404") << "404"
                             << "ответил «HTTP/1.1 404 Not Found».";
        QTest::newRow("500") << "500"
                             << "ответил «HTTP/1.1 500 Internal Server Error».";
        QTest::newRow("redirect is not followed")
            << "redirect"
            << "ответил «HTTP/1.1 302 Found» с заголовком Location, а перенаправления не выполняются.";
    }
    void firstFetchFailureKeepsInputState()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, cause);
        DemoSite site({ .ads = 50 });
        site.start();
        DemoWindow h;
        const QString prompt = h.statusLabel->text();
        h.extract(site.listingUrl(scenario.toStdString()));
        QCOMPARE(h.boxes.texts(), QStringList { QStringLiteral("Введите правильный адрес") });
        // The address as typed, the server, and what it said.
        const QString address = QString::fromStdString(site.listingUrl(scenario.toStdString()));
        const QString server = QStringLiteral("HTTP-сервер 127.0.0.1 на порту %1 ").arg(site.port());
        QCOMPARE(h.boxes.shown[0].detail, "«" + address + "»: " + server + cause);
        QVERIFY(h.addressEdit->isVisible() && h.extractButton->isVisible() && !h.stopButton->isVisible());
        QCOMPARE(h.statusLabel->text(), prompt);
        QCOMPARE(h.form.frameGeometry().height(), layout::kCompactHeight);
        QCOMPARE(static_cast<int>(site.requests().size()), 1);
        QCOMPARE(h.run.adLinks().size(), std::size_t(0)); // no ad link collected
    }

    // Ad 1 sends a kilobyte and then nothing. libcurl averages the rate over the last five
    // seconds, so that kilobyte keeps it above the stall rate for seconds: the limit on the whole
    // fetch, at its shortest, gives the ad up first. Every other ad gives its row of the normal run.
    void stalledAdIsGivenUpAndSkipped()
    {
        DemoSite site(kSmallSite);
        site.start();
        const ReferenceRun normal = referenceRun(site);
        QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
        const Rows expected = normal.without({ 1 });
        QCOMPARE(expected.size(), normal.rows.size() - 1); // ad 1 gives a row in the normal run
        DemoWindow h;
        FetchLimits limits;
        limits.connectSeconds = 1;
        limits.stallSeconds = 1;
        limits.totalSeconds = 1;
        h.run.client().setLimits(limits);
        h.extract(site.listingUrl("stall"));
        QVERIFY(h.boxes.shown.empty());
        QVERIFY(h.inResultsState());
        QCOMPARE(tableRows(h.resultsTable->results()), expected);
    }

    void pendingEnterDoesNotStartSecondRun()
    {
        DemoSite site({ .ads = 30 });
        site.start();
        DemoWindow h;
        h.addressEdit->setText(QString::fromStdString(site.listingUrl()));
        h.addressEdit->setFocus();
        QCoreApplication::postEvent(
            h.addressEdit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
        h.extractButton->click();
        QVERIFY(h.runEnded());
        QVERIFY(h.boxes.shown.empty());
        QCOMPARE(countTargets(site, targetOf(site.listingPageUrl(1))), 2);
        QVERIFY(h.inResultsState());
    }
};

QUORVANT_TEST_MAIN(TestHarvestEndToEnd)
#include "test_harvest_e2e.moc"
