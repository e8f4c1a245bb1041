#include "DemoWindow.h"

#include "TestFiles.h"
#include "WorkbookReader.h"
#include "app/MainWindow.h"
#include "common/Cp1251.h"
#include "table/TableLayout.h"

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
#include <QTimer>

#include <algorithm>

using namespace quorvant;
using demo::DemoSite;

namespace {

int countTargets(const DemoSite& site, const std::string& target)
{
    const auto requests = site.requests();
    return static_cast<int>(std::count_if(
        requests.begin(), requests.end(), [&](const demo::LoggedRequest& r) { return r.target == target; }));
}

std::string targetOf(const std::string& url)
{
    return url.substr(url.find('/', std::string("http://").size()));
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
        QCOMPARE(focus(), w.form.Edit1);
        QWidget* focusDuringRun = nullptr;
        AtEventPoints stop(
            w.form, [&] { return adRequests(site) >= 10; },
            [&] {
                focusDuringRun = focus();
                QTest::keyClick(focus(), Qt::Key_Space);
            });
        QTest::keyClicks(w.form.Edit1, QString::fromStdString(site.listingUrl()));
        QTest::keyClick(w.form.Edit1, Qt::Key_Return);

        QCOMPARE(focusDuringRun, w.form.Button2);
        QVERIFY(StopRequested);
        QVERIFY(w.inResultsState());
        QCOMPARE(focus(), w.form.StringGrid2);
        const int requests = static_cast<int>(site.requests().size());
        const Rows rows = tableRows(w.form.StringGrid2->cells());
        QTest::keyClick(focus(), Qt::Key_Return);
        QTest::keyClicks(focus(), QStringLiteral("x"));
        QTest::keyClick(focus(), Qt::Key_Escape);
        QTest::keyClick(focus(), Qt::Key_Return);
        QCOMPARE(static_cast<int>(site.requests().size()), requests);
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.form.StringGrid2->cells()), rows);

        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), w.form.Button3);
        QTest::keyClick(focus(), Qt::Key_Space); // Remove duplicates
        QVERIFY(UniqueTable);
        QCOMPARE(focus(), static_cast<QWidget*>(UniqueTable));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), w.form.Button4);
    }

    void fullRunThenRemoveDuplicatesAndSave()
    {
        DemoSite site({ .ads = 250, .seed = 7 });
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

        const Rows expected = expectedRows(site);
        QVERIFY(expected.size() > 100);
        QCOMPARE(tableRows(h.form.StringGrid2->cells()), expected);
        QCOMPARE(h.form.StringGrid2->cells().fixedRows(), 1);
        const int adCount = static_cast<int>(ads.size());
        QCOMPARE(h.form.Label1->text(), QStringLiteral("Объявлений - %1/%2").arg(adCount).arg(adCount - 1));
        QCOMPARE(h.form.ProgressBar1->maximum(), adCount - 1);
        QCOMPARE(h.form.ProgressBar1->value(), adCount - 1);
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
        h.form.Button3->click();
        QVERIFY(UniqueTable);
        QCOMPARE(tableRows(UniqueTable->cells()), distinct);
        QCOMPARE(h.form.Label1->text(), QStringLiteral("Неповторяющихся записей: %1").arg(distinct.size()));
        QVERIFY(h.form.Label1->isVisible());
        QVERIFY(!h.form.Button3->isEnabled());
        QVERIFY(!h.form.StringGrid2->isVisible());
        QVERIFY(UniqueTable->isVisible());
        QCOMPARE(UniqueTable->geometry(), h.form.StringGrid2->geometry());
        QVERIFY(!UniqueTable->editing());

        // Save as semicolon text and as a workbook.
        QTemporaryDir dir;
        const QString csv = dir.filePath("contacts.csv");
        h.form.saveDialog_.setNextAnswer(SaveDialog::Answer { csv, 1 });
        h.form.Button4->click();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), delimitedFile(distinct, ';'));

        const QString book = dir.filePath("contacts.xls");
        h.form.saveDialog_.setNextAnswer(SaveDialog::Answer { book, 3 });
        h.form.Button4->click();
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

    void pageCountOfOneAndOfZero_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("listingRequests");
        QTest::newRow("no pager: page 1 twice") << "pages-1" << 2;
        QTest::newRow("page count 0: no listing page read") << "pages-0" << 1;
    }
    void pageCountOfOneAndOfZero()
    {
        QFETCH(QString, scenario);
        QFETCH(int, listingRequests);
        DemoSite site({ .ads = 150 });
        site.start();
        DemoWindow h;
        h.extract(site.listingUrl(scenario.toStdString()));
        QVERIFY(h.boxes.shown.empty());
        QVERIFY(h.inResultsState());
        QCOMPARE(
            countTargets(site, targetOf(site.listingPageUrl(1, scenario.toStdString()))), listingRequests);
        QCOMPARE(tableRows(h.form.StringGrid2->cells()), expectedRows(site, scenario.toStdString()));
        if (listingRequests == 1) {
            QCOMPARE(h.form.StringGrid2->cells().rowCount(), 1); // the header alone, no longer fixed
            QCOMPARE(h.form.StringGrid2->cells().fixedRows(), 0);
            QCOMPARE(h.form.ProgressBar1->maximum(), 0);
        }
    }

    void firstFetchFailureKeepsInputState_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("404") << "404";
        QTest::newRow("500") << "500";
        QTest::newRow("redirect is not followed") << "redirect";
    }
    void firstFetchFailureKeepsInputState()
    {
        QFETCH(QString, scenario);
        DemoSite site({ .ads = 50 });
        site.start();
        DemoWindow h;
        const QString prompt = h.form.Label1->text();
        h.extract(site.listingUrl(scenario.toStdString()));
        QCOMPARE(h.boxes.texts(), QStringList { QStringLiteral("Введите правильный адрес") });
        QVERIFY(h.form.Edit1->isVisible() && h.form.Button1->isVisible() && !h.form.Button2->isVisible());
        QCOMPARE(h.form.Label1->text(), prompt);
        QCOMPARE(h.form.frameGeometry().height(), MainWindow::kCompactHeight);
        QCOMPARE(static_cast<int>(site.requests().size()), 1);
        QCOMPARE(h.form.StringGrid1.rowCount(), 1); // no ad link collected
    }

    void stalledAdIsGivenUpAndSkipped()
    {
        DemoSite site({ .ads = 20, .seed = 3 });
        site.start();
        DemoWindow h;
        h.extract(site.listingUrl("stall"));
        QVERIFY(h.boxes.shown.empty());
        QVERIFY(h.inResultsState());
        QCOMPARE(tableRows(h.form.StringGrid2->cells()), expectedRows(site, "stall"));
    }

    void pendingEnterDoesNotStartSecondRun()
    {
        DemoSite site({ .ads = 30 });
        site.start();
        DemoWindow h;
        h.form.Edit1->setText(QString::fromStdString(site.listingUrl()));
        h.form.Edit1->setFocus();
        QCoreApplication::postEvent(
            h.form.Edit1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
        h.form.Button1->click();
        QVERIFY(h.boxes.shown.empty());
        QCOMPARE(countTargets(site, targetOf(site.listingPageUrl(1))), 2);
        QVERIFY(h.inResultsState());
    }
};

QUORVANT_TEST_MAIN(TestHarvestEndToEnd)
#include "test_harvest_e2e.moc"
