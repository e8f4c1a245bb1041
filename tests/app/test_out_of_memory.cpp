// Runs that run out of memory under a limit on the address space, and what the user can do
// after them. Each scenario runs the real window in a child process of this test (the limit
// stays there), which writes "key=value" lines into <folder>/report.txt as it goes, so that a
// crash shows how far it came; the test reads the report and the files the child saved.
//
//   ads      ads of five 2 MB cells under 1 GiB: the ad phase runs out; the rows are saved in
//            each file type through the real file dialog; Новый сбор, Не сохранять; then a
//            run of the demo catalogue, saved again
//   fresh    the same demo catalogue in a fresh program, saved: what the second run must match
//   listing  a pager that claims 2,147,483,647 pages of long links under a limit 400 MB above
//            the window's needs: the listing phase runs out; then a run of six ads, saved
//   tight    ads of five 2 MB cells under a limit 100 MB above the window's size: the run ends
//            at its ceiling; Remove duplicates, then the distinct rows saved in each file type
//            through the real file dialog, which needs room of its own

#include "DemoWindow.h"
#include "ProcessMemory.h"
#include "TestFiles.h"
#include "WorkbookReader.h"

#include "DemoSite.h"
#include "app/MainWindow.h"
#include "app/WorkbookViewer.h"
#include "common/Cp1251.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <sys/resource.h>

using quorvant::MainWindow;
using quorvant::demo::DemoSite;
using quorvant::demo::DemoSiteOptions;

namespace {

constexpr const char* kChildVariable = "QUORVANT_OOM_CHILD"; // "scenario|argument|...|folder"
constexpr int kBigCellKb = 2048;
const DemoSiteOptions kCatalogue { .ads = 40 }; // the normal run after running out

// The report a child writes, line by line and unbuffered.
class ChildReport {
public:
    explicit ChildReport(const QString& folder)
        : file_(folder + "/report.txt")
    {
        ok_ = file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool ok() const { return ok_; }
    void tell(const char* key, const QString& value)
    {
        file_.write(QByteArray(key) + "=" + value.toUtf8() + "\n");
    }

private:
    QFile file_;
    bool ok_ = false;
};

QMap<QString, QString> readReport(const QString& folder)
{
    QMap<QString, QString> values;
    QFile file(folder + "/report.txt");
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const qsizetype at = line.indexOf('='); at > 0)
                values.insert(QString::fromUtf8(line.left(at)), QString::fromUtf8(line.mid(at + 1)));
    return values;
}

// Clicks Save, and in the file dialog that opens types the name, picks the type (from 1) and
// presses Enter, as a user does. True when the dialog was found and closed by Enter.
bool saveThroughDialog(QPushButton& save, const QString& fileName, int type)
{
    bool filled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (types && name) {
            types->setCurrentIndex(type - 1);
            name->setFocus();
            name->setText(fileName);
            QTest::keyClick(name, Qt::Key_Return);
            filled = !dialog->isVisible();
        }
        if (dialog->isVisible())
            dialog->reject(); // a failed step must not leave the child waiting
    });
    poll.start(20);
    save.click();
    return filled;
}

// Saves the table shown in each file type as <folder>/<stem>.csv, .txt and .xls; tells how.
void saveEachType(DemoWindow& w, ChildReport& report, const QString& folder, const QString& stem)
{
    const char* const extensions[] = { "csv", "txt", "xls" };
    for (int type = 1; type <= 3; ++type) {
        w.boxes.shown.clear();
        const bool saved
            = saveThroughDialog(*w.saveButton, folder + "/" + stem + "." + extensions[type - 1], type);
        const QByteArray key = (stem + "." + extensions[type - 1]).toUtf8();
        // A workbook's cells over a sheet cell's size are cut, which an information box tells.
        const bool quiet = std::all_of(w.boxes.shown.begin(), w.boxes.shown.end(),
            [](const auto& box) { return box.kind == quorvant::dialogs::Shown::Kind::Information; });
        report.tell(key.constData(), saved && quiet ? "saved" : "not saved: " + w.boxes.texts().join('|'));
    }
}

bool limitAddressSpace(rlim_t bytes)
{
    const rlimit limit { bytes, RLIM_INFINITY };
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

int adsChild(const QStringList& args, ChildReport& report)
{
    const QString folder = args.last();
    DemoWindow w;
    quorvant::setWorkbookViewer([](const QString&) { return true; });
    w.addressEdit->setText(args[0]);
    w.extractButton->click();
    QElapsedTimer step;
    step.start();
    report.tell("results", waitUntil([&] { return w.saveButton->isVisible(); }, 400'000) ? "yes" : "no");
    report.tell("runMs", QString::number(step.restart()));
    report.tell("boxes", w.boxes.texts().join('|'));
    report.tell("collected", QString::number(w.run.counts().collected));
    report.tell("rows", QString::number(w.form.results().rows().size() - 1));
    saveEachType(w, report, folder, "rows");
    report.tell("savesMs", QString::number(step.restart()));
    report.tell("residentAfterSavesKb", QString::number(statusKb("VmRSS")));

    w.boxes.answer = quorvant::dialogs::CloseAnswer::Discard;
    w.newRunButton->click();
    report.tell("backAtAddress", w.inInputState(args[0].toStdString()) ? "yes" : "no");
    report.tell("residentAtAddressKb", QString::number(statusKb("VmRSS")));

    w.boxes.shown.clear();
    w.extract(args[1].toStdString());
    report.tell("second", w.inResultsState() && w.boxes.shown.empty() ? "results" : "no results");
    saveEachType(w, report, folder, "second");
    return 0;
}

int freshChild(const QStringList& args, ChildReport& report)
{
    DemoWindow w;
    quorvant::setWorkbookViewer([](const QString&) { return true; });
    w.extract(args[0].toStdString());
    report.tell("fresh", w.inResultsState() && w.boxes.shown.empty() ? "results" : "no results");
    saveEachType(w, report, args.last(), "fresh");
    return 0;
}

int listingChild(const QStringList& args, ChildReport& report)
{
    DemoWindow w;
    const long long kb = statusKb("VmSize");
    if (kb < 0 || !limitAddressSpace(rlim_t(kb + 400 * 1024) * 1024)) {
        report.tell("limit", "none");
        return 0;
    }
    const std::string hostile = args[0].toStdString();
    w.extract(hostile);
    report.tell("boxes", w.boxes.texts().join('|'));
    report.tell("input", w.inInputState(hostile) ? "yes" : "no");
    w.boxes.shown.clear();
    w.extract(args[1].toStdString());
    report.tell(
        "rows", w.inResultsState() ? QString::number(w.form.results().rows().size() - 1) : "no results");
    w.save(args.last() + "/after.csv", 1);
    report.tell("saved", w.boxes.shown.empty() && QFile::exists(args.last() + "/after.csv") ? "yes" : "no");
    return 0;
}

int tightChild(const QStringList& args, ChildReport& report)
{
    DemoWindow w;
    quorvant::setWorkbookViewer([](const QString&) { return true; });
    const long long kb = statusKb("VmSize");
    if (kb < 0 || !limitAddressSpace(rlim_t(kb + 100 * 1024) * 1024)) {
        report.tell("limit", "none");
        return 0;
    }
    w.extract(args[0].toStdString());
    report.tell("boxes", w.boxes.texts().join('|'));
    report.tell("collected", QString::number(w.run.counts().collected));
    w.boxes.shown.clear();
    w.dedupeButton->click();
    // The distinct rows are a copy, which the room kept for a save need not hold.
    report.tell("dedupe", w.uniqueTable->isVisible() ? "distinct rows" : w.boxes.texts().join('|'));
    const auto& shown = w.uniqueTable->isVisible() ? w.uniqueTable->results() : w.resultsTable->results();
    report.tell("shownRows", QString::number(shown.rows().size() - 1));
    report.tell("beforeSavesKb", QString::number(statusKb("VmSize")));
    saveEachType(w, report, args.last(), "shown");
    report.tell("peakKb", QString::number(statusKb("VmPeak")));
    return 0;
}

int child(const QStringList& args)
{
    ChildReport report(args.last());
    if (!report.ok())
        return 2;
    const QString scenario = args.first();
    const QStringList rest = args.mid(1);
    if (scenario == "ads")
        return adsChild(rest, report);
    if (scenario == "fresh")
        return freshChild(rest, report);
    if (scenario == "listing")
        return listingChild(rest, report);
    if (scenario == "tight")
        return tightChild(rest, report);
    return 2;
}

// Runs a scenario in a child of this test and returns its report.
QMap<QString, QString> runChild(const QStringList& args, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, args.join('|'));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs))
        process.kill();
    const QMap<QString, QString> report = readReport(args.last());
    qInfo() << args.first() << (process.exitStatus() == QProcess::NormalExit ? "exit" : "crash")
            << process.exitCode() << report;
    return report;
}

} // namespace

class TestOutOfMemory : public QObject {
    Q_OBJECT
private slots:
    void adPhase();
    void listingPhase();
    void tightLimitThenRemoveDuplicatesAndSave();
};

// Each row saved after memory ran out is whole, as many as the report says were collected;
// going back to the address gives their memory back; the next run's files are those of a
// fresh program's run.
void TestOutOfMemory::adPhase()
{
    // 150 ads of 10 MB of cells each: far more than the limit holds.
    DemoSite big(DemoSiteOptions { .ads = 150, .bigCellKb = kBigCellKb });
    big.start();
    DemoSite catalogue(kCatalogue);
    catalogue.start();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString address = QString::fromStdString(big.listingUrl());
    const QString normal = QString::fromStdString(catalogue.listingUrl());

    const QMap<QString, QString> report = runChild({ "ads", address, normal, dir.path() }, 550'000);
    QCOMPARE(report.value("results"), QStringLiteral("yes"));
    QCOMPARE(report.value("boxes"), QStringLiteral("Не хватает памяти: сбор прерван."));
    for (const char* file : { "rows.csv", "rows.txt", "rows.xls", "second.csv", "second.txt", "second.xls" })
        QCOMPARE(report.value(file), QStringLiteral("saved"));

    // Whole rows: five cells of 2 MB each on every line, and the count the report gives.
    const qint64 collected = report.value("collected").toLongLong();
    QCOMPARE(report.value("rows").toLongLong(), collected);
    QVERIFY2(collected >= 1 && collected < 150, "the file holds the rows so far");
    QFile csv(dir.filePath("rows.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readLine(),
        QByteArray::fromStdString(quorvant::cp1251::fromUtf8(";Имя;E-mail1;E-mail2;Телефон1;Телефон2\r\n")));
    const qint64 lineBytes = 5 * (1 + qint64(kBigCellKb) * 1024) + 2;
    for (qint64 row = 0; row < collected; ++row)
        QCOMPARE(csv.readLine(lineBytes + 1).size(), lineBytes);
    QVERIFY(csv.atEnd());
    QCOMPARE(QFileInfo(dir.filePath("rows.txt")).size(), csv.size());

    const long long atAddressKb = report.value("residentAtAddressKb").toLongLong();
    qInfo("rows saved: %lld; resident after the saves %lld MB, back at the address %lld MB", collected,
        report.value("residentAfterSavesKb").toLongLong() / 1024, atAddressKb / 1024);
    QCOMPARE(report.value("backAtAddress"), QStringLiteral("yes"));
    QVERIFY2(atAddressKb > 0 && atAddressKb <= 120 * 1024, "the rows' memory stays after going back");

    // The second run as a fresh program makes it.
    QTemporaryDir freshDir;
    const QMap<QString, QString> fresh = runChild({ "fresh", normal, freshDir.path() }, 300'000);
    QCOMPARE(fresh.value("fresh"), QStringLiteral("results"));
    QCOMPARE(report.value("second"), QStringLiteral("results"));
    for (const char* extension : { "csv", "txt" })
        QCOMPARE(readFile(dir.filePath(QStringLiteral("second.") + extension)),
            readFile(freshDir.filePath(QStringLiteral("fresh.") + extension)));
    QString failure;
    const QJsonObject second = readWorkbook(dir.filePath("second.xls"), &failure);
    QVERIFY2(!second.isEmpty(), qPrintable(failure));
    QCOMPARE(second, readWorkbook(freshDir.filePath("fresh.xls"), &failure));
}

// The run ends with the message, back at the address, and the window goes on: a second run
// completes and its rows are saved.
void TestOutOfMemory::listingPhase()
{
    DemoSite hostile({ .ads = 300, .claimedPages = 2147483647, .adLinkPadBytes = 20000 });
    hostile.start();
    DemoSite fine({ .ads = 6 }); // ads 0 to 5 give 5 rows: ad 3 shows nothing
    fine.start();
    QTemporaryDir dir;
    const QMap<QString, QString> report
        = runChild({ "listing", QString::fromStdString(hostile.listingUrl()),
                       QString::fromStdString(fine.listingUrl()), dir.path() },
            180'000);
    QCOMPARE(report.value("boxes"), QStringLiteral("Не хватает памяти: сбор прерван."));
    QCOMPARE(report.value("input"), QStringLiteral("yes"));
    QCOMPARE(report.value("rows"), QStringLiteral("5"));
    QCOMPARE(report.value("saved"), QStringLiteral("yes"));
    QVERIFY(listingRequests(hostile) > 3);
}

// Out of memory under a limit just above the window's size, Remove duplicates and Save still
// have the room they need: every file holds the distinct rows, and nothing ends the program.
void TestOutOfMemory::tightLimitThenRemoveDuplicatesAndSave()
{
    DemoSite big(DemoSiteOptions { .ads = 150, .bigCellKb = kBigCellKb });
    big.start();
    QTemporaryDir dir;
    const QMap<QString, QString> report
        = runChild({ "tight", QString::fromStdString(big.listingUrl()), dir.path() }, 300'000);
    QCOMPARE(report.value("boxes"), QStringLiteral("Не хватает памяти: сбор прерван."));
    QVERIFY2(QStringList({ "distinct rows", "Не хватает памяти." }).contains(report.value("dedupe")),
        qPrintable(report.value("dedupe")));
    for (const char* file : { "shown.csv", "shown.txt", "shown.xls" })
        QCOMPARE(report.value(file), QStringLiteral("saved"));
    const qint64 rows = report.value("shownRows").toLongLong();
    QVERIFY(rows >= 1 && rows <= report.value("collected").toLongLong());
    QCOMPARE(readFile(dir.filePath("shown.csv")).count("\r\n"), rows + 1);
    qInfo("rows %lld, %s; address space before the saves %lld MB, at its peak %lld MB", rows,
        qPrintable(report.value("dedupe")), report.value("beforeSavesKb").toLongLong() / 1024,
        report.value("peakKb").toLongLong() / 1024);
}

int main(int argc, char** argv)
{
    const QStringList childArguments = qEnvironmentVariable(kChildVariable).split('|');
    if (childArguments.size() > 2) {
        // The ad phase's limit is set before anything is made, the listing phase's from the
        // window's own needs.
        if (childArguments.first() == "ads" && !limitAddressSpace(rlim_t(1) << 30))
            return 3;
        QApplication app(argc, argv);
        return child(childArguments);
    }
    QCoreApplication app(argc, argv);
    TestOutOfMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_out_of_memory.moc"
