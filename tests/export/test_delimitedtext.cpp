#include "ChildProcess.h"
#include "TestFiles.h"

#include "common/Error.h"
#include "export/DelimitedText.h"
#include "table/TableLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <sys/resource.h>

using namespace quorvant;

using Rows = std::vector<std::array<std::string, 5>>;
Q_DECLARE_METATYPE(Rows)

namespace {

// The header line in Windows-1251: "Имя", "E-mail1", "E-mail2", "Телефон1", "Телефон2".
QByteArray headerLine(char s)
{
    const QByteArray sep(1, s);
    return sep + "\xC8\xEC\xFF" + sep + "E-mail1" + sep + "E-mail2" + sep + "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31"
        + sep + "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" + "\r\n";
}

// A finished unique table: the header row and `rows` below it, no trailing empty row.
GridStore table(const Rows& rows)
{
    GridStore grid;
    resetTable(grid);
    grid.setRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < kTableColumns; ++c)
            grid.setCell(c, static_cast<int>(r) + 1, rows[r][static_cast<std::size_t>(c)]);
    }
    return grid;
}

QString failure(const char* what, const QString& fileName, int code)
{
    return QStringLiteral("%1 %2: %3")
        .arg(what, QDir::toNativeSeparators(fileName), QString::fromUtf8(std::strerror(code)));
}

// Many lines, to reach past a small file-size limit.
GridStore largeTable()
{
    Rows rows(500, { "Company", "mail@example.ru", "", "79161234567", "" });
    return table(rows);
}

} // namespace

class TestDelimitedText : public QObject {
    Q_OBJECT

private slots:
    void writesExactBytes_data();
    void writesExactBytes();
    void replacesExistingFile();
    void reportsFolderThatCannotBeCreatedIn_data();
    void reportsFolderThatCannotBeCreatedIn();
    void keepsExistingFileInReadOnlyFolder();
    void keepsExistingFileWhenDiskIsFull();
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
}

void TestDelimitedText::writesExactBytes()
{
    QFETCH(char, separator);
    QFETCH(Rows, rows);
    QFETCH(QByteArray, expected);

    const GridStore grid = table(rows);
    QCOMPARE(QByteArray::fromStdString(delimitedText(grid, separator)), expected);

    QTemporaryDir dir;
    const QString fileName = dir.filePath("out.csv");
    saveDelimited(grid, separator, fileName);
    QCOMPARE(readFile(fileName), expected);
}

void TestDelimitedText::replacesExistingFile()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("out.csv");
    writeFile(fileName, QByteArray(10000, 'x'));

    saveDelimited(table({}), ';', fileName);

    QCOMPARE(readFile(fileName), headerLine(';'));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "out.csv" });
}

void TestDelimitedText::reportsFolderThatCannotBeCreatedIn_data()
{
    QTest::addColumn<QString>("relativeName");
    QTest::addColumn<int>("reason");
    QTest::newRow("missing folder") << "missing/out.csv" << ENOENT;
    QTest::newRow("folder is a file") << "plain-file/out.csv" << ENOTDIR;
}

void TestDelimitedText::reportsFolderThatCannotBeCreatedIn()
{
    QFETCH(QString, relativeName);
    QFETCH(int, reason);
    QTemporaryDir dir;
    writeFile(dir.filePath("plain-file"), "keep");
    const QString fileName = dir.filePath(relativeName);

    try {
        saveDelimited(table({}), ';', fileName);
        QFAIL("no error");
    } catch (const Error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), failure("Cannot create file", fileName, reason));
    }
    QCOMPARE(readFile(dir.filePath("plain-file")), QByteArray("keep"));
}

void TestDelimitedText::keepsExistingFileInReadOnlyFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString fileName = dir.filePath("locked/out.csv");
    writeFile(fileName, "old");
    QVERIFY(lockFolder(dir.path(), dir.filePath("locked")));

    const QString message
        = errorInChild(becomeOrdinaryUser, [&] { saveDelimited(table({}), ';', fileName); });

    QCOMPARE(message, failure("Cannot create file", fileName, EACCES));
    QCOMPARE(readFile(fileName), QByteArray("old"));
    QCOMPARE(QDir(dir.filePath("locked")).entryList(QDir::Files | QDir::Hidden), QStringList { "out.csv" });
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

    QCOMPARE(message, failure("Cannot write file", fileName, EFBIG));
    QCOMPARE(readFile(fileName), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "out.csv" });
}

QTEST_GUILESS_MAIN(TestDelimitedText)
#include "test_delimitedtext.moc"
