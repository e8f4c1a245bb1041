// A run that runs out of memory in its ad phase, and what the user can do after it: the
// window runs in a child process under a 1 GiB address-space limit against ads of five 2 MB
// cells, and its rows are then saved through the real file dialog, found and filled in as a
// user fills it. The child reports what it saw; the parent reads the files it wrote.

#include "FormFixture.h"

#include "DemoSite.h"
#include "app/MainWindow.h"
#include "app/ResultsView.h"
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

#include <fstream>
#include <functional>

#include <sys/resource.h>

using quorvant::MainWindow;
using quorvant::demo::DemoSite;
using quorvant::demo::DemoSiteOptions;

namespace {

constexpr rlim_t kAddressSpace = rlim_t(1) << 30;
constexpr const char* kChildVariable = "QUORVANT_OOM_CHILD"; // "address|folder" in the child
constexpr long long kSlackKb = 150 * 1024; // resident memory allowed above the saved file's size

long long statusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1));
    return -1;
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

// The child: the window under the limit, a run to its end, two saves. Writes "key=value"
// lines into folder/report.txt as it goes, so that a crash shows how far it came.
int child(const QString& address, const QString& folder)
{
    QFile report(folder + "/report.txt");
    if (!report.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    const auto tell = [&](const char* key, const QString& value) {
        report.write(QByteArray(key) + "=" + value.toUtf8() + "\n");
    };
    RecordedBoxes boxes;
    MainWindow form;
    form.show();
    // Found by their layout names, as a user finds them by what they show.
    auto* save = form.findChild<QPushButton*>("saveButton");
    auto* results = form.findChild<quorvant::ResultsView*>("resultsTable");
    form.findChild<QLineEdit*>("addressEdit")->setText(address);
    form.findChild<QPushButton*>("extractButton")->click();
    QElapsedTimer step;
    step.start();
    tell("results", waitUntil([&] { return save->isVisible(); }, 400'000) ? "yes" : "no");
    tell("runMs", QString::number(step.restart()));
    tell("boxes", boxes.texts().join('|'));
    tell("rows", QString::number(results->results().rows().size() - 1));
    boxes.shown.clear();

    const bool csv = saveThroughDialog(*save, folder + "/rows.csv", 1);
    tell("csv", csv && boxes.shown.empty() ? "saved" : "not saved: " + boxes.texts().join('|'));
    tell("csvMs", QString::number(step.restart()));
    tell("residentKb", QString::number(statusKb("VmRSS")));

    const bool text = saveThroughDialog(*save, folder + "/rows.txt", 2);
    tell("text", text && boxes.shown.empty() ? "saved" : "not saved: " + boxes.texts().join('|'));
    tell("textMs", QString::number(step.elapsed()));
    return 0;
}

QMap<QString, QString> readReport(const QString& path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const qsizetype at = line.indexOf('='); at > 0)
                values.insert(QString::fromUtf8(line.left(at)), QString::fromUtf8(line.mid(at + 1)));
    return values;
}

// A saved file's line count (big cells hold no line break), and its first two lines.
struct SavedLines {
    qint64 count = -1;
    QByteArray header;
    QByteArray firstRow;
};

SavedLines readLines(const QString& path)
{
    SavedLines out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    out.header = file.readLine();
    out.firstRow = file.readLine();
    out.count = out.header.count('\n') + out.firstRow.count('\n');
    for (QByteArray piece; !(piece = file.read(1 << 20)).isEmpty();)
        out.count += piece.count('\n');
    return out;
}

} // namespace

class TestOutOfMemory : public QObject {
    Q_OBJECT
private slots:
    void rowsSurviveAndSave();
};

void TestOutOfMemory::rowsSurviveAndSave()
{
    // 150 ads of about 10 MB of cells each: far more than the limit holds.
    DemoSite site(DemoSiteOptions { .ads = 150, .bigCellKb = 2048 });
    site.start();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, QString::fromStdString(site.listingUrl()) + "|" + dir.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(process.waitForStarted());
    if (!process.waitForFinished(550'000))
        process.kill();
    const QMap<QString, QString> report = readReport(dir.filePath("report.txt"));
    qInfo() << "child:" << (process.exitStatus() == QProcess::NormalExit ? "exit" : "crash")
            << process.exitCode() << report;

    QCOMPARE(report.value("results"), QStringLiteral("yes"));
    QCOMPARE(report.value("boxes"), QStringLiteral("Не хватает памяти: сбор прерван."));
    QCOMPARE(report.value("csv"), QStringLiteral("saved"));

    const SavedLines csvLines = readLines(dir.filePath("rows.csv"));
    const qint64 rows = csvLines.count - 1;
    const qint64 fileKb = QFileInfo(dir.filePath("rows.csv")).size() / 1024;
    const long long rssKb = report.value("residentKb").toLongLong();
    qInfo("rows saved: %lld, CSV file: %lld MB, resident after the save: %lld MB", rows, fileKb / 1024,
        rssKb / 1024);
    QCOMPARE(csvLines.header,
        QByteArray::fromStdString(quorvant::cp1251::fromUtf8(";Имя;E-mail1;E-mail2;Телефон1;Телефон2\r\n")));
    QVERIFY2(rows >= 1 && rows < 150, "the file holds the rows so far");
    // The first ad of a catalogue does not depend on its size: a site of one ad gives its row
    // without making the 1.5 GB of all the others.
    const auto first
        = DemoSite::rowsFor(DemoSite(DemoSiteOptions { .ads = 1, .bigCellKb = 2048 }).expectedAds()).front();
    QCOMPARE(csvLines.firstRow,
        QByteArray::fromStdString(
            ";" + first[0] + ";" + first[1] + ";" + first[2] + ";" + first[3] + ";" + first[4] + "\r\n"));
    QVERIFY2(rssKb > 0 && rssKb <= fileKb + kSlackKb, "the Results state keeps more than its rows");

    QCOMPARE(report.value("text"), QStringLiteral("saved"));
    QCOMPARE(readLines(dir.filePath("rows.txt")).count, csvLines.count);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
}

int main(int argc, char** argv)
{
    const QStringList childArguments = qEnvironmentVariable(kChildVariable).split('|');
    if (childArguments.size() == 2) {
        const rlimit limit { kAddressSpace, kAddressSpace };
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 3;
        QApplication app(argc, argv);
        return child(childArguments[0], childArguments[1]);
    }
    QCoreApplication app(argc, argv);
    TestOutOfMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_out_of_memory.moc"
