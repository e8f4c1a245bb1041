// What every save owes to its scratch file, for each file type of the Save command: an existing file
// replaced whole or kept whole, errors that name what is at fault, nothing left behind or open, and
// two saves of one name at once that never touch each other's files. "Named" rows run the save where
// no folder takes a file without a name, as on a file system without such files.
#include "ChildProcess.h"
#include "TestFiles.h"
#include "TestTable.h"
#include "WorkbookReader.h"

#include "common/Cp1251.h"
#include "export/DelimitedText.h"
#include "export/ScratchFile.h"
#include "export/WorkbookExport.h"

#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvant;

namespace {

struct Save {
    const char* type; // the file type's name in the save dialog
    const char* fileName;
    char separator; // 0: a workbook
};
constexpr std::array<Save, 3> kSaves { {
    { "CSV-файл", "out.csv", ';' },
    { "Текстовый файл", "out.txt", ' ' },
    { "Excel-файл", "book.xls", 0 },
} };

void save(int kind, const Rows& rows, const QString& fileName)
{
    const char separator = kSaves[std::size_t(kind)].separator;
    if (separator != 0)
        saveDelimited(tableOf(rows), separator, fileName);
    else
        exportWorkbook(tableOf(rows), fileName);
}

// Whether `fileName` holds what save `kind` writes of `rows`: the bytes of a text file, or a workbook
// that reads back with as many rows, each with its name.
bool holds(int kind, const QString& fileName, const Rows& rows)
{
    const char separator = kSaves[std::size_t(kind)].separator;
    if (separator != 0)
        return readFile(fileName) == delimitedFile(rows, separator);
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    bool same = book["maxRow"].toInt() == 2 + int(rows.size());
    for (std::size_t r = 0; same && r < rows.size(); ++r)
        same = book["cells"][QStringLiteral("B%1").arg(r + 3)]["value"].toString()
            == cp1251::toQString(rows[r][0]);
    if (!same)
        qWarning("%s holds no such workbook: %s", qPrintable(fileName), qPrintable(failure));
    return same;
}

// Enough rows to reach past a small file-size limit, named after `name`.
Rows manyRows(const std::string& name, int count = 500)
{
    return Rows(std::size_t(count), { name, "mail@example.ru", "", "79161234567", "" });
}

// A row for each save, "<type>", or with `cases` one for each save and case, "<type>, <case>": the
// columns "kind" (an index into kSaves) and, with cases, "which" (an index into them).
void addSaves(const QStringList& cases = {})
{
    QTest::addColumn<int>("kind");
    if (!cases.isEmpty())
        QTest::addColumn<int>("which");
    for (int kind = 0; kind < int(kSaves.size()); ++kind) {
        const QString type = QString::fromUtf8(kSaves[std::size_t(kind)].type);
        if (cases.isEmpty())
            QTest::newRow(qPrintable(type)) << kind;
        for (int c = 0; c < cases.size(); ++c)
            QTest::newRow(qPrintable(type + ", " + cases[c])) << kind << c;
    }
}

const QStringList kScratchKinds { "unnamed", "named" };

} // namespace

class TestScratchFile : public QObject {
    Q_OBJECT

private slots:
    void replacesAnExistingFileOfAnyNameLength_data()
    {
        // A scratch name made by adding to the target's name would not fit beside the long ones.
        addSaves({ "7 bytes", "249 bytes", "255 bytes, the longest a name can be" });
    }
    void replacesAnExistingFileOfAnyNameLength()
    {
        QFETCH(int, kind);
        QFETCH(int, which);
        const int nameBytes = std::array { 7, 249, 255 }[std::size_t(which)];
        QTemporaryDir dir;
        const QString name = QString(nameBytes - 4, QLatin1Char('n')) + ".xls";
        const QString fileName = dir.filePath(name);
        writeFile(fileName, QByteArray(10000, 'x'));

        save(kind, { { "A", "", "", "", "" } }, fileName);

        QVERIFY(holds(kind, fileName, { { "A", "", "", "", "" } }));
        QCOMPARE(entriesOf(dir.path()), QStringList { name });
    }

    void reportsWhereNoFileCanBeMade_data()
    {
        addSaves({ "missing folder", "missing folder further up", "folder is a file", "the name is a folder",
            "a name longer than the system allows" });
    }
    void reportsWhereNoFileCanBeMade()
    {
        QFETCH(int, kind);
        QFETCH(int, which);
        // The name saved to, relative to the test's folder, and the reason (%1: the name at fault).
        const std::array<std::array<QString, 3>, 5> cases { {
            { "missing/out", "папки %1 нет", "missing" },
            { "missing/deeper/out", "папки %1 нет", "missing" },
            { "plain-file/out", "%1 — файл, а не папка", "plain-file" },
            { "folder", "это папка", "" },
            { QString(256, QLatin1Char('n')), "слишком длинное имя файла", "" },
        } };
        const auto& [relativeName, reason, atFault] = cases[std::size_t(which)];
        QTemporaryDir dir;
        writeFile(dir.filePath("plain-file"), "keep");
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QString fileName = dir.filePath(relativeName);

        QCOMPARE(errorOf([&] { save(kind, {}, fileName); }),
            saveError(fileName,
                atFault.isEmpty() ? reason : reason.arg(QDir::toNativeSeparators(dir.filePath(atFault)))));
        QCOMPARE(readFile(dir.filePath("plain-file")), QByteArray("keep"));
        QCOMPARE(entriesOf(dir.path()), QStringList({ "folder", "plain-file" }));
    }

    void keepsTheFileWhenTheSaveFails_data() { addSaves({ "read-only folder and file", "disk full" }); }
    void keepsTheFileWhenTheSaveFails()
    {
        QFETCH(int, kind);
        QFETCH(int, which);
        const bool diskFull = which == 1;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QString folder = dir.filePath("folder");
        const QString fileName = folder + "/" + kSaves[std::size_t(kind)].fileName;
        writeFile(fileName, "old");
        std::optional<LockedFolder> lock;
        if (!diskFull) {
            QVERIFY(QFile::setPermissions(fileName, QFile::ReadOwner | QFile::ReadOther));
            QVERIFY(lock.emplace(dir.path(), folder).locked());
        }
        // A file-size limit fails the write part-way, as a full disk does.
        const auto prepare = [diskFull] {
            if (!diskFull)
                return becomeOrdinaryUser();
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { 4096, 4096 };
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(2);
        };

        const QString error = errorInChild(prepare, [&] { save(kind, manyRows("Company"), fileName); });

        QCOMPARE(error,
            saveError(fileName,
                diskFull ? "файл больше, чем допускает система" : "нет прав на запись в этот файл"));
        QCOMPARE(readFile(fileName), QByteArray("old"));
        QCOMPARE(entriesOf(folder), QStringList { kSaves[std::size_t(kind)].fileName });
    }

    void releasesEverythingWhenDiskIsFull_data() { addSaves(kScratchKinds); }
    // A save that fails for want of room leaves nothing open and nothing in the folder, and the same
    // save succeeds once there is room.
    void releasesEverythingWhenDiskIsFull()
    {
        QFETCH(int, kind);
        QFETCH(int, which);
        QTemporaryDir dir;
        const QString fileName = dir.filePath(kSaves[std::size_t(kind)].fileName);
        const Rows rows = manyRows("Company");

        const FullDiskSave result = saveOnFullDisk(
            [&] {
                if (which == 1)
                    withoutUnnamedFiles();
                save(kind, rows, fileName);
            },
            4096);

        QCOMPARE(result.failed, saveError(fileName, "файл больше, чем допускает система"));
        QCOMPARE(result.retried, QString());
        QVERIFY(holds(kind, fileName, rows));
        QCOMPARE(entriesOf(dir.path()), QStringList { kSaves[std::size_t(kind)].fileName });
    }

    void writesInPlaceWhereOnlyTheFolderIsLocked_data()
    {
        addSaves({ "the file there and writable", "no file yet" });
    }
    // The file is the user's, the folder need not be: a file there is written in place (no scratch
    // file can be made beside it), and the error names the folder when there is none.
    void writesInPlaceWhereOnlyTheFolderIsLocked()
    {
        QFETCH(int, kind);
        QFETCH(int, which);
        const bool fileThere = which == 0;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("locked") && QDir(dir.path()).mkdir("tmp"));
        const QString folder = dir.filePath("locked");
        const QString temporary = dir.filePath("tmp");
        QVERIFY(QFile::setPermissions(temporary, QFileDevice::Permissions(0x7777)));
        const QString fileName = folder + "/" + kSaves[std::size_t(kind)].fileName;
        if (fileThere) {
            writeFile(fileName, QByteArray(10000, 'x'));
            QVERIFY(QFile::setPermissions(
                fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
        }
        const LockedFolder lock(dir.path(), folder);
        QVERIFY(lock.locked());
        const Rows rows = manyRows("Company");

        const QString message = errorInChild(
            [&] {
                becomeOrdinaryUser();
                qputenv("TMPDIR", QFile::encodeName(temporary));
            },
            [&] { save(kind, rows, fileName); });

        QVERIFY(entriesOf(temporary).isEmpty());
        if (!fileThere) {
            QCOMPARE(message,
                saveError(fileName, "нет прав на запись в папку " + QDir::toNativeSeparators(folder)));
            QVERIFY(entriesOf(folder).isEmpty());
            return;
        }
        QCOMPARE(message, QString());
        QVERIFY(holds(kind, fileName, rows));
        QCOMPARE(entriesOf(folder), QStringList { kSaves[std::size_t(kind)].fileName });
    }

    void leavesNoCopyOfTheRowsWhenKilled_data() { addSaves(kScratchKinds); }
    // Killed part-way, as kill -9 or a power cut ends a save: the file keeps its bytes, nothing is
    // left in the system's temporary folder, and nothing beside the file but a named scratch file,
    // which the next save removes.
    void leavesNoCopyOfTheRowsWhenKilled()
    {
        QFETCH(int, kind);
        QFETCH(int, which);
        const bool named = which == 1;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder") && QDir(dir.path()).mkdir("tmp"));
        const QString folder = dir.filePath("folder");
        const QString fileName = folder + "/" + kSaves[std::size_t(kind)].fileName;
        writeFile(fileName, "old");

        QVERIFY(killedPartWay(
            [&] {
                qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
                if (named)
                    withoutUnnamedFiles();
                save(kind, manyRows("Company"), fileName);
            },
            4096));

        QVERIFY(entriesOf(dir.filePath("tmp")).isEmpty());
        QCOMPARE(readFile(fileName), QByteArray("old"));
        QCOMPARE(entriesOf(folder).size(), named ? 2 : 1);
        save(kind, {}, fileName);
        QCOMPARE(entriesOf(folder), QStringList { kSaves[std::size_t(kind)].fileName });
        QVERIFY(holds(kind, fileName, {}));
    }

    void removesOnlyLeftoversThatNoSaveHolds_data() { addSaves(); }
    // Hidden files of the scratch files' shape: one that a save of another program holds locked
    // (where files without a name cannot be made), one that no save holds any more, and a pipe,
    // which no save makes and which must not hold the save up.
    void removesOnlyLeftoversThatNoSaveHolds()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString held = ".quorvant-00000000000000aa";
        const QString pipe = ".quorvant-00000000000000cc";
        const QString other = ".quorvant-notes"; // a name of another shape is nobody's scratch file
        for (const QString& name : { held, other, QStringLiteral(".quorvant-00000000000000bb") })
            writeFile(dir.filePath(name), "x");
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(pipe)).constData(), 0600) == 0);
        const int holder = ::open(QFile::encodeName(dir.filePath(held)).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);
        const QString fileName = dir.filePath(kSaves[std::size_t(kind)].fileName);

        save(kind, {}, fileName);
        QCOMPARE(entriesOf(dir.path()), QStringList({ held, other, kSaves[std::size_t(kind)].fileName }));
        ::close(holder);
        save(kind, {}, fileName);
        QCOMPARE(entriesOf(dir.path()), QStringList({ other, kSaves[std::size_t(kind)].fileName }));
        QVERIFY(QFileInfo::exists(dir.filePath(pipe))); // which entriesOf does not list
    }

    void keepsInterleavedSavesApart_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("laterCommitsFirst");
        for (const bool named : { false, true }) {
            QTest::newRow(named ? "named, in order" : "unnamed, in order") << named << false;
            QTest::newRow(named ? "named, later first" : "unnamed, later first") << named << true;
        }
    }
    // Two saves of one name, each begun before the other ends: each keeps its own scratch file, both
    // succeed, and the file holds the bytes of the one that ended last.
    void keepsInterleavedSavesApart()
    {
        QFETCH(bool, named);
        QFETCH(bool, laterCommitsFirst);
        QTemporaryDir dir;
        const QString fileName = dir.filePath("out.csv");
        writeFile(fileName, "old");

        const QString errors = textFromChild([&] {
            if (named)
                withoutUnnamedFiles();
            return errorOf([&] {
                ScratchFile earlier(fileName);
                earlier.write("earlier");
                ScratchFile later(fileName);
                later.write("later");
                (laterCommitsFirst ? later : earlier).commit();
                (laterCommitsFirst ? earlier : later).commit();
            });
        });

        QCOMPARE(errors, QString());
        QCOMPARE(readFile(fileName), QByteArray(laterCommitsFirst ? "earlier" : "later"));
        QCOMPARE(entriesOf(dir.path()), QStringList { "out.csv" });
    }

    void keepsTwoProgramsSavingAtOnceApart_data() { addSaves(kScratchKinds); }
    // Two programs save the same name over and over at the same time: no save fails, and the file
    // that ends in place is whole, from one of them.
    void keepsTwoProgramsSavingAtOnceApart()
    {
        QFETCH(int, kind);
        QFETCH(int, which);
        QTemporaryDir dir;
        const QString fileName = dir.filePath(kSaves[std::size_t(kind)].fileName);
        const std::array<Rows, 2> tables { manyRows("First", 200), manyRows("Second", 100) };
        const int saves = kSaves[std::size_t(kind)].separator != 0 ? 20 : 10;
        std::array<Child, 2> programs;
        for (std::size_t p = 0; p < programs.size(); ++p) {
            programs[p] = startChild([&, p] {
                if (which == 1)
                    withoutUnnamedFiles();
                QString errors;
                for (int i = 0; i < saves; ++i)
                    errors += errorOf([&] { save(kind, tables[p], fileName); });
                return errors;
            });
        }

        // Both end before anything is compared: one left running would save into a folder removed.
        const std::array<QString, 2> texts { textOfChild(programs[0]), textOfChild(programs[1]) };
        QCOMPARE(texts[0], QString());
        QCOMPARE(texts[1], QString());
        QVERIFY(holds(kind, fileName, tables[0]) || holds(kind, fileName, tables[1]));
        QCOMPARE(entriesOf(dir.path()), QStringList { kSaves[std::size_t(kind)].fileName });
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestScratchFile)
#include "test_scratchfile.moc"
