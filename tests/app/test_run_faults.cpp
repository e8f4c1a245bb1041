// The window under faults and awkward user actions: typing into the results table while it
// fills, bad ads and bad pages, and saving where the file system refuses. Against the demo site and the fault
// server.

#include "CheckedInRows.h"
#include "DemoWindow.h"
#include "TestFiles.h"

#include "FaultServer.h"
#include "app/MainWindow.h"
#include "common/Cp1251.h"
#include "common/SiteSettings.h"

#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace quorvant;
using demo::DemoSite;

namespace {

// Root writes anywhere: for a while an ordinary user's rights, as a user has them.
struct AsOrdinaryUser {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    // Real and effective ids both, as access() checks the real one; root stays the saved one.
    AsOrdinaryUser()
    {
        if (user == 0 && (setresgid(65534, 65534, 0) != 0 || setresuid(65534, 65534, 0) != 0))
            qFatal("cannot become an ordinary user");
    }
    ~AsOrdinaryUser()
    {
        if (user == 0 && (setresuid(0, 0, 0) != 0 || setresgid(group, group, group) != 0))
            qFatal("cannot become root again");
    }
};

// For a while no file may grow past `bytes`: a write beyond fails as on a full disk.
struct SmallFileLimit {
    rlimit before {};
    explicit SmallFileLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        const rlimit small { bytes, before.rlim_max };
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            qFatal("cannot limit file sizes");
    }
    ~SmallFileLimit() { setrlimit(RLIMIT_FSIZE, &before); }
};

using Window = DemoWindow;

// Types `text` into a cell of the results table as a user does: open the cell's editor,
// type, and press Enter.
void typeIntoCell(ResultsView& grid, int storeRow, int col, const QString& text)
{
    const QModelIndex index = grid.model()->index(storeRow - (grid.results().headerShown() ? 1 : 0), col);
    grid.setCurrentIndex(index);
    grid.edit(index);
    // The editor just opened; those closed before wait hidden for their deletion.
    const auto editors = grid.viewport()->findChildren<QLineEdit*>();
    const auto open
        = std::find_if(editors.begin(), editors.end(), [](QLineEdit* e) { return e->isVisible(); });
    QVERIFY(open != editors.end());
    QLineEdit* editor = *open;
    editor->selectAll();
    for (const QChar c : text) // key by key, Cyrillic included
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor closes before the next key, as between a user's keys
}

// How a save fails.
enum class SaveFault { ReadOnlyFile, FolderGone, NameTooLong, NameIsAFolder, DiskFull };

} // namespace

Q_DECLARE_METATYPE(SaveFault)

class TestRunFaults : public QObject {
    Q_OBJECT

    // The window after a run, shared by the rows of savingUnderFaults: they differ only in
    // the save that follows it.
    std::unique_ptr<Window> harvested_;

private slots:
    void init()
    {
        if (QTest::currentTestFunction() != QByteArrayLiteral("savingUnderFaults"))
            harvested_.reset(); // its recorded boxes would stop recording when another window goes
    }
    void cleanupTestCase() { harvested_.reset(); }

    // Edits made at an event point stay; the run goes on writing its own cells; what is typed
    // into the trailing empty row becomes part of the next row the run appends. The rows are
    // otherwise those of a run without typing.
    void typingIntoTheTableDuringTheRun()
    {
        DemoSite site(kFourPages);
        site.start();
        const ReferenceRun normal = referenceRun(site);
        QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
        Window w;
        // Where the next row the run appends goes (the trailing empty row at the time, in the
        // store), and a contact column that row leaves empty.
        int typedRow = -1;
        int typedCol = -1;
        AtEventPoints typing(
            w.form, [&] { return adRequests(site) >= 10; },
            [&] {
                // Newly added rows reach the view once a frame; the user types into what is
                // on the screen, the trailing empty row included.
                w.resultsTable->results().showHeldRows();
                const auto next = static_cast<std::size_t>(normal.rowsBefore[std::size_t(adRequests(site))]);
                if (next == normal.rows.size())
                    return;
                const Row& comes = normal.rows[next];
                typedCol = comes[4].empty() ? 4 : comes[2].empty() ? 2 : -1;
                ResultsView& grid = *w.resultsTable;
                typeIntoCell(grid, 1, 0, QStringLiteral("Правка"));
                typedRow = int(grid.results().rows().size()) - 1;
                QCOMPARE(std::size_t(typedRow - 1), next);
                typeIntoCell(grid, typedRow, 0, QStringLiteral("lost"));
                typeIntoCell(grid, typedRow, typedCol, QStringLiteral("typed"));
            });
        w.extract(site.listingUrl());

        QCOMPARE(typing.fired(), 1);
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QVERIFY(typedRow > 1 && typedCol > 0);
        Rows expected = normal.rows;
        expected[0][0] = cp1251::fromQString(QStringLiteral("Правка"));
        // The run writes the name of every row it appends, a contact only where it found one.
        expected[static_cast<std::size_t>(typedRow - 1)][static_cast<std::size_t>(typedCol)] = "typed";
        QCOMPARE(tableRows(w.resultsTable->results()), expected);
    }

    void badAdsAndBrokenPagesGiveExactlyTheirRows_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QList<int>>("noRow"); // the ads, by place in the normal run's list, that give none
        QTest::newRow("bad ads: 404, 500, links leaving the host")
            << "bad-ad" << QList<int> { 1, 2, 3, 5, 8 };
        // Listing page 2 is not read: ad 9 again and ads 10 to 18, places 10 to 19.
        QList<int> broken { 1, 3, 5, 7, 9 };
        for (int k = 10; k < 20; ++k)
            broken << k;
        QTest::newRow("broken UTF-8 of every kind") << "broken-utf8" << broken;
    }
    // Four listing pages of ten ads, against a normal run of the same site: every ad gives the
    // row it gives there but the ads the scenario spoils, and the links of the broken listing
    // page 2 are never read.
    void badAdsAndBrokenPagesGiveExactlyTheirRows()
    {
        QFETCH(QString, scenario);
        QFETCH(QList<int>, noRow);
        DemoSite site(kFourPages);
        site.start();
        const ReferenceRun normal = referenceRun(site);
        QVERIFY2(normal.failure.isEmpty(), qPrintable(normal.failure));
        const Rows expected = normal.without(noRow);
        QVERIFY(expected.size() < normal.rows.size()); // some of them give a row in the normal run
        Window w;
        w.extract(site.listingUrl(scenario.toStdString()));
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QCOMPARE(tableRows(w.resultsTable->results()), expected);
    }

    // Pager tails the demo site has no scenario for, from canned pages of the fault server.
    void pagerTails_data()
    {
        QTest::addColumn<QString>("lastLink"); // the text of the pager's only link
        QTest::addColumn<int>("listingPages"); // read after the first fetch
        QTest::addColumn<QString>("error");
        QTest::newRow("negative: no page read") << "-3" << 0 << "";
        QTest::newRow("beyond 32 bits")
            << "4294967296" << 0 << "«4294967296» на месте числа страниц вне допустимого диапазона.";
        QTest::newRow("shorter than 21, no link in it") << "" << 2 << "";
    }
    void pagerTails()
    {
        QFETCH(QString, lastLink);
        QFETCH(int, listingPages);
        QFETCH(QString, error);
        demo::FaultServer server;
        server.start();
        const std::string listing = "/x" + std::string(kSiteSuffix) + "/cat/";
        // An empty link text stands for a pager whose capture is the bare number "2".
        const std::string capture
            = lastLink.isEmpty() ? "2" : "<li><a href=\"/p/\">" + lastLink.toStdString() + "</a></li>";
        const std::string pager
            = "<ul><li class=\"act\"><span>1</span></li>" + capture + "<li class=\"wrStr\">";
        const std::string adLink = "<div class=\"h3\"><a href=\"/ad/1.html\">Ad</a></div>";
        server.serve(listing + "page_len100/", "<html>" + pager + adLink + "</html>");
        server.serve(listing + "page_len100/page2/", "<html>" + adLink + "</html>");
        server.serve("/x" + std::string(kSiteSuffix) + "/ad/1.html",
            "<div class=\"padB10 nameConpany\"><b>Firm</b></div>");
        Window w;
        w.extract(server.url(listing));

        QCOMPARE(requestsFor(server, "page_len100/"), 1 + listingPages);
        if (!error.isEmpty()) {
            QCOMPARE(w.boxes.texts(), QStringList { error });
            QVERIFY(w.inInputState(server.url(listing)));
            return;
        }
        QVERIFY(w.boxes.shown.empty());
        QVERIFY(w.inResultsState());
        QCOMPARE(int(w.resultsTable->results().rows().size()), 1 + listingPages); // one ad a listing page
    }

    // A save that fails shows an error box naming the file and the reason, leaves an existing
    // file as it was and nothing else behind, and the same table can be saved afterwards.
    void savingUnderFaults_data()
    {
        QTest::addColumn<SaveFault>("fault");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("reason"); // the end of the error box's text; %1 the folder gone
        for (int type : { 1, 3 }) {
            const char* format = type == 1 ? "text" : "workbook";
            QTest::addRow("%s: read-only file", format)
                << SaveFault::ReadOnlyFile << type << QStringLiteral("нет прав на запись в этот файл");
            QTest::addRow("%s: folder gone", format)
                << SaveFault::FolderGone << type << QStringLiteral("папки %1 нет");
            QTest::addRow("%s: name too long", format)
                << SaveFault::NameTooLong << type << QStringLiteral("слишком длинное имя файла");
            QTest::addRow("%s: name of a folder", format)
                << SaveFault::NameIsAFolder << type << QStringLiteral("это папка");
            QTest::addRow("%s: disk full", format)
                << SaveFault::DiskFull << type << QStringLiteral("файл больше, чем допускает система");
        }
    }
    void savingUnderFaults()
    {
        QFETCH(SaveFault, fault);
        QFETCH(int, type);
        QFETCH(QString, reason);
        if (!harvested_) {
            // Its rows make more text than the limit on file sizes lets through.
            DemoSite site(kFourPages);
            site.start();
            harvested_ = std::make_unique<Window>();
            harvested_->extract(site.listingUrl());
        } // the site stops: no thread of its own left when the test forks
        Window& w = *harvested_;
        QVERIFY(w.inResultsState());
        w.boxes.shown.clear();
        const Rows before = tableRows(w.resultsTable->results());
        QCOMPARE(before, checkedInRows(kFourPagesRows));

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder") && QDir(dir.path()).mkdir("open"));
        QVERIFY(QFile::setPermissions(dir.filePath("open"), QFileDevice::Permissions(0x7777)));
        const QString folder = dir.filePath("folder");
        QString fileName = folder + "/contacts.csv";
        writeFile(fileName, "old");
        switch (fault) {
        case SaveFault::ReadOnlyFile:
            // An ordinary user in the child: may write into the folder, not the file.
            QVERIFY(QFile::setPermissions(fileName, QFileDevice::Permissions(0x4444)));
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
            break;
        case SaveFault::FolderGone:
            fileName = dir.filePath("gone/contacts.csv");
            break;
        case SaveFault::NameTooLong:
            fileName = folder + "/" + QString(252, QLatin1Char('n')) + ".csv"; // 256 bytes
            break;
        case SaveFault::NameIsAFolder:
            QVERIFY(QDir(folder).mkdir("named.csv"));
            fileName = folder + "/named.csv";
            break;
        case SaveFault::DiskFull:
            break;
        }
        const QStringList entries = entriesOf(folder);

        // The failed save and a second one of the same table, in this process: the window
        // draws while it saves, which a forked child could not.
        const QString again = dir.filePath(type == 1 ? "open/again.csv" : "open/again.xls");
        QString report;
        {
            const std::optional<AsOrdinaryUser> user
                = fault == SaveFault::ReadOnlyFile ? std::make_optional<AsOrdinaryUser>() : std::nullopt;
            std::optional<SmallFileLimit> limit
                = fault == SaveFault::DiskFull ? std::make_optional<SmallFileLimit>(1024) : std::nullopt;
            w.save(fileName, type);
            report = w.boxes.texts().join('|');
            QVERIFY(w.inResultsState());
            QCOMPARE(tableRows(w.resultsTable->results()), before);
            limit.reset();
            w.save(again, type);
            QCOMPARE(w.boxes.shown.size(), std::size_t(1)); // the second save said nothing
        }

        if (reason.contains("%1"))
            reason = reason.arg(QDir::toNativeSeparators(dir.filePath("gone")));
        QVERIFY2(
            report.startsWith(saveError(fileName, {})) && report.endsWith(reason + "."), qPrintable(report));
        QCOMPARE(readFile(folder + "/contacts.csv"), QByteArray("old"));
        QCOMPARE(entriesOf(folder), entries);
        QVERIFY(QFile::exists(again));
        if (type == 1)
            QCOMPARE(readFile(again), delimitedFile(before, ';'));
    }
};

QUORVANT_TEST_MAIN(TestRunFaults)
#include "test_run_faults.moc"
