#include "ChildProcess.h"
#include "TestFiles.h"
#include "WorkbookReader.h"

#include "common/Cp1251.h"
#include "common/Error.h"
#include "export/WorkbookExport.h"
#include "table/Row.h"

#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace quorvant;

using SheetRows = std::vector<std::array<const char*, 5>>; // UTF-8 here, Windows-1251 in the table
Q_DECLARE_METATYPE(SheetRows)

namespace {

// The header row, then `rows` in Windows-1251.
std::vector<Row> table(const SheetRows& rows)
{
    std::vector<Row> table { headerRow() };
    for (const auto& cells : rows) {
        Row& row = table.emplace_back();
        for (std::size_t c = 0; c < row.size(); ++c)
            row[c] = cp1251::fromUtf8(cells[c]);
    }
    return table;
}

enum class Kind { Header, Name, Email, Phone };

// The settings of a written cell, by kind, as a reader shows them.
void checkStyle(const QJsonObject& cell, Kind kind)
{
    const QJsonObject font = cell["font"].toObject();
    QCOMPARE(font["name"].toString(), "Calibri");
    QCOMPARE(font["size"].toDouble(), 11.0);
    QCOMPARE(font["bold"].toBool(), kind == Kind::Header);
    const bool white = kind == Kind::Header || kind == Kind::Name;
    QCOMPARE(font["color"], white ? QJsonValue("FFFFFFFF") : QJsonValue());
    const QJsonObject fill = cell["fill"].toObject();
    const QJsonValue fillColour = kind == Kind::Header ? QJsonValue("FF000000")
        : kind == Kind::Name                           ? QJsonValue("FF969696")
                                                       : QJsonValue();
    QCOMPARE(fill["color"], fillColour);
    QCOMPARE(fill["pattern"], fillColour.isNull() ? QJsonValue() : QJsonValue("solid"));
    QCOMPARE(cell["border"].toArray(), QJsonArray({ "thin", "thin", "thin", "thin" }));
    QCOMPARE(cell["align"].toString(), "center");
    QCOMPARE(cell["format"].toString(), kind == Kind::Phone ? "0" : "General");
}

Kind kindOfColumn(int col)
{
    return col == 2 ? Kind::Name : col <= 4 ? Kind::Email : Kind::Phone;
}

} // namespace

class TestWorkbookExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savesWorkbookThatReadsBack();
    void storesPlainDigitPhonesAsNumbers();
    void savesHeaderOnlyTableOverExistingFileOfAnyName();
    void cutsCellsLongerThanASheetCellHolds();
    void reportsWhetherAProgramShowedTheBook_data();
    void reportsWhetherAProgramShowedTheBook();
    void savesOverExistingFileOfLongestName();
    void needsNoSystemTemporaryFolder();
    void reportsSaveFailureAndStopsThere();
    void keepsExistingFileWhenSaveFails_data();
    void keepsExistingFileWhenSaveFails();
    void leavesNoCopyOfTheContactsAfterAKilledSave();

private:
    QStringList opened_;
    QTemporaryDir dir_;
};

void TestWorkbookExport::init()
{
    opened_.clear();
    setWorkbookOpener([this](const QString& fileName) {
        opened_ << fileName;
        return true;
    });
}

void TestWorkbookExport::cleanup()
{
    setWorkbookOpener({});
}

void TestWorkbookExport::savesWorkbookThatReadsBack()
{
    const SheetRows rows {
        { "ООО «Ромашка»", "info@romashka.ru", "12345", "79161234567", "0951234567" },
        { "12345", "", "", "0", "123456789012345" },
        { " Иван ", "a;b\"c", "", "1234567890123456", "+7 (916) 123-45-67" },
    };
    // What each data cell reads as: a number only for phones of plain digits.
    const QList<QJsonArray> expected {
        { "ООО «Ромашка»", "info@romashka.ru", "12345", 79161234567.0, "0951234567" },
        { "12345", QJsonValue(), QJsonValue(), 0.0, 123456789012345.0 },
        { " Иван ", "a;b\"c", QJsonValue(), "1234567890123456", "+7 (916) 123-45-67" },
    };
    const QString fileName = dir_.filePath("book.xls");

    exportWorkbook(table(rows), fileName);

    QCOMPARE(opened_, QStringList { fileName });
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    QCOMPARE(book["sheets"].toArray(), QJsonArray { "Sheet1" });
    QCOMPARE(book["gridlines"].toBool(), false);
    QCOMPARE(book["maxRow"].toInt(), 5);
    QCOMPARE(book["maxColumn"].toInt(), 6);
    // A width of N characters is stored as the program stores it: N plus 5 pixels of padding.
    const QJsonObject widths = book["widths"].toObject();
    QCOMPARE(widths["A"].toDouble(), 2 + 182 / 256.0);
    for (const char* col : { "B", "C", "D", "E", "F" })
        QCOMPARE(widths[col].toDouble(), 25 + 182 / 256.0);
    QVERIFY(widths["G"].isNull());
    // Row 1 and the row past the last keep the sheet's default height, which is also 15.
    const QJsonObject heights = book["heights"].toObject();
    QCOMPARE(heights.size(), 6);
    for (int row = 1; row <= 6; ++row)
        QCOMPARE(heights[QString::number(row)].toDouble(), 15.0);

    const QJsonObject cells = book["cells"].toObject();
    QCOMPARE(cells.size(), 5 * 4); // nothing in row 1 or column A
    const QStringList header { "Имя", "E-mail1", "E-mail2", "Телефон1", "Телефон2" };
    for (int col = 2; col <= 6; ++col) {
        const QString letter(QChar('A' + col - 1));
        const QJsonObject cell = cells[letter + "2"].toObject();
        QCOMPARE(cell["value"].toString(), header[col - 2]);
        checkStyle(cell, Kind::Header);
        for (int r = 0; r < 3; ++r) {
            const QJsonObject data = cells[letter + QString::number(r + 3)].toObject();
            QCOMPARE(data["value"], expected[r][col - 2]);
            checkStyle(data, kindOfColumn(col));
        }
    }
}

void TestWorkbookExport::storesPlainDigitPhonesAsNumbers()
{
    // A phone cell's text and what it reads back as: a number only for plain digits that a
    // number holds exactly, with no leading zero to lose.
    const QList<std::pair<const char*, QJsonValue>> phones {
        { "0", 0.0 },
        { "7", 7.0 },
        { "79161234567", 79161234567.0 },
        { "123456789012345", 123456789012345.0 },
        { "1234567890123456", "1234567890123456" },
        { "0951234567", "0951234567" },
        { "", QJsonValue() },
        { "+79161234567", "+79161234567" },
        { "-5", "-5" },
        { "916 123", "916 123" },
        { " 916", " 916" },
        { "1.5", "1.5" },
        { "1e5", "1e5" },
    };
    SheetRows rows;
    for (const auto& [text, value] : phones)
        rows.push_back({ "A", "", "", text, text });
    const QString fileName = dir_.filePath("phones.xls");

    exportWorkbook(table(rows), fileName);

    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    const QJsonObject cells = book["cells"].toObject();
    for (int i = 0; i < phones.size(); ++i) {
        const QString row = QString::number(i + 3);
        for (const char* col : { "E", "F" }) {
            const QJsonObject cell = cells[col + row].toObject();
            QVERIFY2(cell["value"] == phones[i].second, phones[i].first);
            QCOMPARE(cell["format"].toString(), "0");
        }
    }
}

void TestWorkbookExport::savesHeaderOnlyTableOverExistingFileOfAnyName()
{
    const QString fileName = dir_.filePath("existing.csv");
    writeFile(fileName, ";old;text\r\n");
    // The header's texts are the workbook's own, whatever the table's header row holds.
    std::vector<Row> grid = table({});
    grid[0][4] = "x";

    exportWorkbook(grid, fileName);

    QVERIFY(readFile(fileName).startsWith("PK"));
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    QCOMPARE(book["maxRow"].toInt(), 2);
    const QJsonObject cells = book["cells"].toObject();
    QCOMPARE(cells.keys(), QStringList({ "B2", "C2", "D2", "E2", "F2" }));
    QCOMPARE(cells["F2"].toObject()["value"].toString(), "Телефон2");
    checkStyle(cells["F2"].toObject(), Kind::Header);
    QCOMPARE(opened_, QStringList { fileName });
}

void TestWorkbookExport::cutsCellsLongerThanASheetCellHolds()
{
    // Windows-1251 in the table: one byte is one character of the sheet.
    const std::string longest(kMaxCellChars, 'a');
    const std::string cyrillic = std::string(kMaxCellChars, '\xC6') + "\xC6\xC6"; // "Ж"
    const std::string digits(40000, '7');
    std::vector<Row> grid = table({ { "A", "", "", "", "" } });
    grid[1][0] = cyrillic;
    grid[1][1] = longest;
    grid[1][3] = digits;
    const QString fileName = dir_.filePath("long.xls");

    const WorkbookReport report = exportWorkbook(grid, fileName);

    QCOMPARE(report.cutCells, 2);
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    const QJsonObject cells = book["cells"].toObject();
    QCOMPARE(cells["B3"]["value"].toString(), QString(kMaxCellChars, QChar(0x0416)));
    QCOMPARE(cells["C3"]["value"].toString(), QString::fromStdString(longest));
    QCOMPARE(cells["E3"]["value"].toString(), QString(kMaxCellChars, QLatin1Char('7')));
    QCOMPARE(cells["E3"]["format"].toString(), "0");
}

void TestWorkbookExport::reportsWhetherAProgramShowedTheBook_data()
{
    QTest::addColumn<int>("opener"); // 0 none, 1 a program takes the book, 2 none is there
    QTest::addColumn<int>("cells"); // how many are cut
    QTest::addColumn<bool>("unopened");
    QTest::addColumn<QString>("note");
    const QString saved = QStringLiteral("Книга сохранена в файл:\n%1");
    const QString noProgram = QStringLiteral("\nПрограмма для её открытия не найдена.");
    const QString cut
        = QStringLiteral("\nЯчеек длиннее 32 767 знаков: 2. В книге они обрезаны до 32 767 знаков, "
                         "в текстовые файлы (CSV-файл, Текстовый файл) сохраняются целиком.");
    QTest::newRow("shown") << 1 << 0 << false << QString();
    QTest::newRow("nothing set to show it") << 0 << 0 << false << QString();
    QTest::newRow("no program to show it") << 2 << 0 << true << saved + noProgram;
    QTest::newRow("shown, cells cut") << 1 << 2 << false << saved + cut;
    QTest::newRow("no program, cells cut") << 2 << 2 << true << saved + noProgram + cut;
}

void TestWorkbookExport::reportsWhetherAProgramShowedTheBook()
{
    QFETCH(int, opener);
    QFETCH(int, cells);
    QFETCH(bool, unopened);
    QFETCH(QString, note);
    if (opener != 1)
        setWorkbookOpener(
            opener == 0 ? std::function<bool(const QString&)>() : [](const QString&) { return false; });
    std::vector<Row> grid = table({ { "A", "", "", "", "" } });
    for (int c = 0; c < cells; ++c)
        grid[1][std::size_t(c)] = std::string(kMaxCellChars + 1, 'x');
    const QString fileName = dir_.filePath("shown.xls");

    const WorkbookReport report = exportWorkbook(grid, fileName);

    QCOMPARE(report.cutCells, cells);
    QCOMPARE(report.unopened, unopened);
    QCOMPARE(
        workbookNote(fileName, report), note.isEmpty() ? note : note.arg(QDir::toNativeSeparators(fileName)));
}

void TestWorkbookExport::savesOverExistingFileOfLongestName()
{
    // A scratch name made by adding to this one would be too long for the folder.
    QTemporaryDir dir;
    const QString name = QString(251, QLatin1Char('n')) + ".xls";
    const QString fileName = dir.filePath(name);
    writeFile(fileName, "old");

    exportWorkbook(table({ { "A", "", "", "", "" } }), fileName);

    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    QCOMPARE(book["cells"]["B3"]["value"].toString(), "A");
    QCOMPARE(entriesOf(dir.path()), QStringList { name });
}

void TestWorkbookExport::needsNoSystemTemporaryFolder()
{
    // A system temporary folder that takes no file, as a full one takes none: the book is
    // built beside the file named, where a fault is the one that the message names.
    QTemporaryDir dir;
    const QString fileName = dir.filePath("book.xls");
    const QString notAFolder = dir.filePath("not-a-folder");
    writeFile(notAFolder, "");

    const QString message = errorInChild([&] { qputenv("TMPDIR", QFile::encodeName(notAFolder)); },
        [&] {
            exportWorkbook(table({ { "A", "", "", "", "" } }), fileName);
        });

    QCOMPARE(message, QString());
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    QCOMPARE(entriesOf(dir.path()), QStringList({ "book.xls", "not-a-folder" }));
}

void TestWorkbookExport::reportsSaveFailureAndStopsThere()
{
    const QString fileName = dir_.filePath("missing/book.xls");

    QCOMPARE(errorOf([&] {
        exportWorkbook(table({ { "A", "", "", "", "" } }), fileName);
    }),
        QStringLiteral("Cannot create file %1: %2")
            .arg(QDir::toNativeSeparators(fileName), std::strerror(ENOENT)));

    // Nothing is shown when nothing was saved.
    QVERIFY(opened_.isEmpty());
    QVERIFY(!QFile::exists(fileName));
}

void TestWorkbookExport::keepsExistingFileWhenSaveFails_data()
{
    QTest::addColumn<bool>("diskFull"); // or else a folder that the user may not write in
    QTest::addColumn<QString>("message");
    QTest::newRow("read-only folder")
        << false << QStringLiteral("Cannot create file %1: ") + std::strerror(EACCES);
    QTest::newRow("disk full") << true << QStringLiteral("Cannot save workbook %1: ") + std::strerror(EFBIG);
}

void TestWorkbookExport::keepsExistingFileWhenSaveFails()
{
    QFETCH(bool, diskFull);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString folder = dir.filePath("folder");
    const QString fileName = folder + "/book.xls";
    writeFile(fileName, "old");
    if (!diskFull)
        QVERIFY(lockFolder(dir.path(), folder));
    // A file-size limit fails the write part-way, as a full disk does.
    const auto prepare = [diskFull] {
        if (!diskFull)
            return becomeOrdinaryUser();
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 4096, 4096 };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
    };
    SheetRows rows(300, { "Company", "mail@example.ru", "", "79161234567", "" });

    const QString error = errorInChild(prepare, [&] { exportWorkbook(table(rows), fileName); });

    QCOMPARE(error, message.arg(QDir::toNativeSeparators(fileName)));
    QCOMPARE(readFile(fileName), QByteArray("old"));
    QCOMPARE(entriesOf(folder), QStringList { "book.xls" });
}

void TestWorkbookExport::leavesNoCopyOfTheContactsAfterAKilledSave()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder") && QDir(dir.path()).mkdir("tmp"));
    const QString folder = dir.filePath("folder");
    const QString fileName = folder + "/book.xls";
    writeFile(fileName, "old");
    SheetRows rows(300, { "Company", "mail@example.ru", "", "79161234567", "" });

    QVERIFY(killedPartWay(
        [&] {
            qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
            exportWorkbook(table(rows), fileName);
        },
        16384));

    // Whatever the killed save left is beside the target, and the next save of it clears it.
    QVERIFY(entriesOf(dir.filePath("tmp")).isEmpty());
    QCOMPARE(readFile(fileName), QByteArray("old"));
    exportWorkbook(table({}), fileName);
    QCOMPARE(entriesOf(folder), QStringList { "book.xls" });
    QVERIFY(readFile(fileName).startsWith("PK"));
}

QUORVANT_TEST_GUILESS_MAIN(TestWorkbookExport)
#include "test_workbookexport.moc"
