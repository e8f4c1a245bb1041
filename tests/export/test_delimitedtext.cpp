#include "ChildProcess.h"
#include "TestFiles.h"
#include "TestTable.h"

#include "common/Error.h"
#include "export/DelimitedText.h"

#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <vector>

#include <sys/resource.h>

using namespace quorvant;

namespace {

// Many lines, to reach past a small file-size limit.
const Rows kLargeRows(500, { "Company", "mail@example.ru", "", "79161234567", "" });

Rows largeTable()
{
    return tableOf(kLargeRows);
}

} // namespace

class TestDelimitedText : public QObject {
    Q_OBJECT

private slots:
    void writesExactBytes_data();
    void writesExactBytes();
    void replacesExistingFileOfAnyNameLength_data();
    void replacesExistingFileOfAnyNameLength();
    void reportsNameTheSystemRefuses();
    void reportsFolderThatCannotBeCreatedIn_data();
    void reportsFolderThatCannotBeCreatedIn();
    void keepsExistingFileInReadOnlyFolder();
    void writesInPlaceWhereOnlyTheFolderIsLocked_data();
    void writesInPlaceWhereOnlyTheFolderIsLocked();
    void keepsExistingFileWhenDiskIsFull();
    void releasesEverythingWhenDiskIsFull_data();
    void releasesEverythingWhenDiskIsFull();
    void nextSaveRemovesWhatAKilledSaveLeft();
};

void TestDelimitedText::writesExactBytes_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QByteArray>("expected");

    for (const char s : { ';', ' ' }) {
        const QByteArray sep(1, s);
        const QByteArray name = s == ';' ? "semicolon: " : "blank: ";
        QTest::newRow(name + "header only") << s << Rows {} << headerLine(s);
        QTest::newRow(name + "name only") << s << Rows { { "Name", "", "", "", "" } }
                                          << headerLine(s) + sep + "Name" + sep + sep + sep + sep + "\r\n";
        QTest::newRow(name + "separator, quote and line break in cells")
            << s << Rows { { "A" + std::string(1, s) + "B", "say \"hi\"", "one\r\ntwo", "", " x " } }
            << headerLine(s) + sep + "A" + sep + "B" + sep + "say \"hi\"" + sep + "one\r\ntwo" + sep + sep
                + " x " + "\r\n";
        QTest::newRow(name + "rows in order, Cyrillic kept as bytes")
            << s << Rows { { "\xCE\xCE\xCE", "a@b.ru", "", "123", "" }, { "B", "", "c@d.ru", "", "0456" } }
            << headerLine(s) + sep + "\xCE\xCE\xCE" + sep + "a@b.ru" + sep + sep + "123" + sep + "\r\n" + sep
                + "B" + sep + sep + "c@d.ru" + sep + sep + "0456" + "\r\n";
    }
    // The text goes out through a buffer of 64 KiB: lines and cells that end just short of
    // it, on it and past it, and cells bigger than it.
    Rows rows(1800, { "Company", "mail@example.ru", "", "79161234567", "" }); // 37 bytes a line
    rows.push_back({ std::string(65536, 'a'), "", "", "", "" });
    rows.push_back({ "", std::string(65535, 'b'), std::string(65537, 'c'), "x", "" });
    rows.push_back({ std::string(200000, '\xC6'), "", "", "", "" });
    for (int i = 0; i < 2000; ++i)
        rows.push_back({ std::string(std::size_t(i % 97), 'd'), "", "", "", "e" });
    QTest::newRow("cells around and past the write buffer") << ';' << rows << delimitedFile(rows, ';');
}

void TestDelimitedText::writesExactBytes()
{
    QFETCH(char, separator);
    QFETCH(Rows, rows);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString fileName = dir.filePath("out.csv");
    saveDelimited(tableOf(rows), separator, fileName);
    QCOMPARE(readFile(fileName), expected);
}

void TestDelimitedText::replacesExistingFileOfAnyNameLength_data()
{
    QTest::addColumn<int>("nameBytes");
    QTest::newRow("short") << 7;
    // A scratch name made by adding to the target's name would not fit beside these.
    QTest::newRow("249 bytes") << 249;
    QTest::newRow("255 bytes, the longest a name can be") << 255;
}

void TestDelimitedText::replacesExistingFileOfAnyNameLength()
{
    QFETCH(int, nameBytes);
    QTemporaryDir dir;
    const QString name = QString(nameBytes - 4, QLatin1Char('n')) + ".csv";
    const QString fileName = dir.filePath(name);
    writeFile(fileName, QByteArray(10000, 'x'));

    saveDelimited(tableOf({}), ';', fileName);

    QCOMPARE(readFile(fileName), headerLine(';'));
    QCOMPARE(entriesOf(dir.path()), QStringList { name });
}

void TestDelimitedText::reportsNameTheSystemRefuses()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QString(256, QLatin1Char('n')));

    QCOMPARE(errorOf([&] { saveDelimited(tableOf({}), ';', fileName); }),
        saveError(fileName, "слишком длинное имя файла"));
    QVERIFY(entriesOf(dir.path()).isEmpty());
}

void TestDelimitedText::reportsFolderThatCannotBeCreatedIn_data()
{
    QTest::addColumn<QString>("relativeName");
    QTest::addColumn<QString>("reason"); // %1: the name at fault
    QTest::addColumn<QString>("atFault");
    QTest::newRow("missing folder") << "missing/out.csv"
                                    << "папки %1 нет"
                                    << "missing";
    QTest::newRow("missing folder further up") << "missing/deeper/out.csv"
                                               << "папки %1 нет"
                                               << "missing";
    QTest::newRow("folder is a file") << "plain-file/out.csv"
                                      << "%1 — файл, а не папка"
                                      << "plain-file";
    QTest::newRow("the name is a folder") << "folder"
                                          << "это папка"
                                          << "";
}

void TestDelimitedText::reportsFolderThatCannotBeCreatedIn()
{
    QFETCH(QString, relativeName);
    QFETCH(QString, reason);
    QFETCH(QString, atFault);
    QTemporaryDir dir;
    writeFile(dir.filePath("plain-file"), "keep");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString fileName = dir.filePath(relativeName);
    if (!atFault.isEmpty())
        reason = reason.arg(QDir::toNativeSeparators(dir.filePath(atFault)));

    try {
        saveDelimited(tableOf({}), ';', fileName);
        QFAIL("no error");
    } catch (const Error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), saveError(fileName, reason));
    }
    QCOMPARE(readFile(dir.filePath("plain-file")), QByteArray("keep"));
    QCOMPARE(entriesOf(dir.path()), QStringList({ "folder", "plain-file" }));
}

void TestDelimitedText::keepsExistingFileInReadOnlyFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString fileName = dir.filePath("locked/out.csv");
    writeFile(fileName, "old");
    QVERIFY(lockFolder(dir.path(), dir.filePath("locked")));

    const QString message
        = errorInChild(becomeOrdinaryUser, [&] { saveDelimited(tableOf({}), ';', fileName); });

    QCOMPARE(message, saveError(fileName, "нет прав на запись в этот файл"));
    QCOMPARE(readFile(fileName), QByteArray("old"));
    QCOMPARE(entriesOf(dir.filePath("locked")), QStringList { "out.csv" });
}

void TestDelimitedText::writesInPlaceWhereOnlyTheFolderIsLocked_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("the file there and writable") << true;
    QTest::newRow("no file yet") << false;
}

// The file is the user's, the folder need not be: a file there is written in place (no
// scratch file can be made beside it), and the error names the folder when there is none.
void TestDelimitedText::writesInPlaceWhereOnlyTheFolderIsLocked()
{
    QFETCH(bool, fileThere);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString folder = dir.filePath("locked");
    const QString fileName = folder + "/out.csv";
    if (fileThere) {
        writeFile(fileName, QByteArray(10000, 'x'));
        QVERIFY(QFile::setPermissions(
            fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    }
    QVERIFY(lockFolder(dir.path(), folder));

    const QString message
        = errorInChild(becomeOrdinaryUser, [&] { saveDelimited(tableOf({}), ';', fileName); });

    if (fileThere) {
        QCOMPARE(message, QString());
        QCOMPARE(readFile(fileName), headerLine(';'));
        QCOMPARE(entriesOf(folder), QStringList { "out.csv" });
    } else {
        QCOMPARE(
            message, saveError(fileName, "нет прав на запись в папку " + QDir::toNativeSeparators(folder)));
        QVERIFY(entriesOf(folder).isEmpty());
    }
}

void TestDelimitedText::keepsExistingFileWhenDiskIsFull()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("out.csv");
    writeFile(fileName, "old");
    // A file-size limit fails the write part-way, as a full disk does.
    const auto withSmallFileLimit = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 4096, 4096 };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
    };

    const QString message
        = errorInChild(withSmallFileLimit, [&] { saveDelimited(largeTable(), ';', fileName); });

    QCOMPARE(message, saveError(fileName, "файл больше, чем допускает система"));
    QCOMPARE(readFile(fileName), QByteArray("old"));
    QCOMPARE(entriesOf(dir.path()), QStringList { "out.csv" });
}

void TestDelimitedText::releasesEverythingWhenDiskIsFull_data()
{
    QTest::addColumn<char>("separator");
    QTest::newRow("CSV-файл") << ';';
    QTest::newRow("Текстовый файл") << ' ';
}

// A save that fails for want of room leaves nothing open and nothing in the folder, and the same
// save succeeds once there is room.
void TestDelimitedText::releasesEverythingWhenDiskIsFull()
{
    QFETCH(char, separator);
    QTemporaryDir dir;
    const QString fileName = dir.filePath("out.csv");
    const Rows table = largeTable();

    const FullDiskSave save = saveOnFullDisk([&] { saveDelimited(table, separator, fileName); }, 4096);

    QCOMPARE(save.failed, saveError(fileName, "файл больше, чем допускает система"));
    QCOMPARE(save.retried, QString());
    QCOMPARE(readFile(fileName), delimitedFile(kLargeRows, separator));
    QCOMPARE(entriesOf(dir.path()), QStringList { "out.csv" });
}

void TestDelimitedText::nextSaveRemovesWhatAKilledSaveLeft()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("out.csv");
    writeFile(fileName, "old");

    QVERIFY(killedPartWay([&] { saveDelimited(largeTable(), ';', fileName); }, 4096));
    QCOMPARE(readFile(fileName), QByteArray("old"));

    saveDelimited(tableOf({}), ';', fileName);
    QCOMPARE(readFile(fileName), headerLine(';'));
    QCOMPARE(entriesOf(dir.path()), QStringList { "out.csv" });
}

QUORVANT_TEST_GUILESS_MAIN(TestDelimitedText)
#include "test_delimitedtext.moc"
