#include "ChildProcess.h"
#include "TestFiles.h"
#include "WorkbookReader.h"

#include "common/Cp1251.h"
#include "common/Error.h"
#include "export/DelimitedText.h"
#include "export/WorkbookExport.h"
#include "table/Row.h"

#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <clocale>
#include <csignal>
#include <vector>

#include <sys/resource.h>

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
    void savesWorkbookThatReadsBack();
    void storesPlainDigitPhonesAsNumbers();
    void savesHeaderOnlyTableOverExistingFileOfAnyName();
    void cutsCellsLongerThanASheetCellHolds();
    void writesEveryCharacterOfACell_data();
    void writesEveryCharacterOfACell();
    void tellsWhatTheSaveDid_data();
    void tellsWhatTheSaveDid();
    void needsNoSystemTemporaryFolder();
    void releasesEverythingWhenDiskIsFull_data();
    void releasesEverythingWhenDiskIsFull();
    void keepsTheTemporaryFilesOfAnInPlaceSaveOnDisk();
    void failsWhereTheLibraryGoesRoundTheProgram_data();
    void failsWhereTheLibraryGoesRoundTheProgram();
    void savesTheSameFilesInEveryLocale();

private:
    QTemporaryDir dir_;
};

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

    const WorkbookReport report = exportWorkbook(table(rows), fileName);

    QCOMPARE(report.cutCells, 0);
    QCOMPARE(report.escapedCells, 0);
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

void TestWorkbookExport::writesEveryCharacterOfACell_data()
{
    QTest::addColumn<QByteArray>("text"); // Windows-1251
    QTest::addColumn<int>("column"); // of the table
    QTest::addColumn<int>("keptChars"); // -1: all of them
    QTest::addColumn<bool>("escaped"); // reported as holding characters XML forbids
    QTest::newRow("a NUL in a name") << QByteArray("NUL\0NAME", 8) << 0 << -1 << true;
    QTest::newRow("a NUL in a phone, which makes it text") << QByteArray("1\0"
                                                                         "2",
        3) << 3 << -1 << true;
    QTest::newRow("other control characters") << QByteArray("a\x01"
                                                            "b\x1f"
                                                            "c\x0b"
                                                            "d\x7f")
                                              << 1 << -1 << true;
    QTest::newRow("Cyrillic before a control character") << QByteArray("\xC6\x01") << 0 << -1 << true;
    QTest::newRow("tab, line feed, carriage return") << QByteArray("a\tb\nc\r\nd\re") << 1 << -1 << false;
    QTest::newRow("texts that read as escapes") << QByteArray("_x0041_ _x005F_ _x000a_") << 0 << -1 << false;
    QTest::newRow("underscores that begin none")
        << QByteArray("a_b _x12_ _xZZZZ_ __x0041 _x004\x01") << 2 << -1 << true;
    // Each NUL is written as 7 characters, which count towards the 32,767 a cell holds.
    QTest::newRow("NULs past what a cell holds")
        << QByteArray(kMaxCellChars, '\0') << 0 << kMaxCellChars / 7 << true;
}

// A cell reads back as the text it holds: a character XML forbids neither ends the cell (as a
// NUL ended the library's C string) nor spoils the file.
void TestWorkbookExport::writesEveryCharacterOfACell()
{
    QFETCH(QByteArray, text);
    QFETCH(int, column);
    QFETCH(int, keptChars);
    QFETCH(bool, escaped);
    std::vector<Row> grid = table({ { "A", "", "", "", "" } });
    grid[1][std::size_t(column)] = text.toStdString();
    const QString fileName = dir_.filePath("characters.xls");

    const WorkbookReport report = exportWorkbook(grid, fileName);

    QCOMPARE(report.escapedCells, escaped ? 1 : 0);
    QCOMPARE(report.cutCells, keptChars < 0 ? 0 : 1);
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    const QJsonObject cell = book["cells"][QString(QChar('B' + column)) + "3"].toObject();
    const QString expected = cp1251::toQString(text.toStdString()).left(keptChars);
    QCOMPARE(cell["value"].toString(), expected);
    QCOMPARE(cell["type"].toString(), "s");
}

void TestWorkbookExport::tellsWhatTheSaveDid_data()
{
    QTest::addColumn<bool>("shown"); // a program showed the workbook
    QTest::addColumn<int>("cut"); // cells too long for a sheet cell
    QTest::addColumn<int>("escaped"); // cells with characters XML forbids
    QTest::addColumn<QString>("note");
    const QString saved = QStringLiteral("Книга сохранена в файл:\n%1");
    const QString noProgram = QStringLiteral("\nПрограмма для её открытия не найдена.");
    const QString cut
        = QStringLiteral("\nЯчеек длиннее 32 767 знаков: 2. В книге они обрезаны до 32 767 знаков, "
                         "в текстовые файлы (CSV-файл, Текстовый файл) сохраняются целиком.");
    const QString escaped = QStringLiteral(
        "\nЯчеек с управляющими символами: 1. В книге эти символы записаны кодами вида "
        "_x0001_, в текстовые файлы (CSV-файл, Текстовый файл) ячейки сохраняются как есть.");
    QTest::newRow("shown") << true << 0 << 0 << QString();
    QTest::newRow("no program to show it") << false << 0 << 0 << saved + noProgram;
    QTest::newRow("shown, cells cut") << true << 2 << 0 << saved + cut;
    QTest::newRow("no program, cells cut") << false << 2 << 0 << saved + noProgram + cut;
    QTest::newRow("shown, a cell escaped") << true << 0 << 1 << saved + escaped;
    QTest::newRow("no program, cells cut and escaped")
        << false << 2 << 1 << saved + noProgram + cut + escaped;
}

void TestWorkbookExport::tellsWhatTheSaveDid()
{
    QFETCH(bool, shown);
    QFETCH(int, cut);
    QFETCH(int, escaped);
    QFETCH(QString, note);
    std::vector<Row> grid = table({ { "A", "", "", "", "" } });
    for (int c = 0; c < cut; ++c)
        grid[1][std::size_t(c)] = std::string(kMaxCellChars + 1, 'x');
    for (int c = 0; c < escaped; ++c)
        grid[1][std::size_t(4 - c)] = "\x01";
    const QString fileName = dir_.filePath("shown.xls");

    const WorkbookReport report = exportWorkbook(grid, fileName);

    QCOMPARE(report.cutCells, cut);
    QCOMPARE(report.escapedCells, escaped);
    QCOMPARE(workbookNote(fileName, report, shown),
        note.isEmpty() ? note : note.arg(QDir::toNativeSeparators(fileName)));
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

void TestWorkbookExport::releasesEverythingWhenDiskIsFull_data()
{
    // How far the files of a save may grow: `limit` bytes, or if none, one byte less than the
    // sheet's part of the workbook has unpacked.
    QTest::addColumn<int>("limit");
    // The library's temporary file of the rows fails while the rows are written; the library
    // went on, failed at the workbook's first part, and left that file open.
    QTest::newRow("the rows' temporary file") << 512;
    // It holds every row, and the sheet's part, built from it as the workbook is closed, fails
    // at its last byte: the library ignores that failure and took the cut sheet for saved.
    QTest::newRow("the sheet's part, one byte short") << 0;
}

// A save that fails for want of room leaves nothing open (the library's temporary files went
// unclosed, and their space stayed taken until the program ended) and nothing in the folder;
// the same save succeeds once there is room.
void TestWorkbookExport::releasesEverythingWhenDiskIsFull()
{
    QFETCH(int, limit);
    const SheetRows rows(300, { "Company", "mail@example.ru", "", "79161234567", "" });
    QString failure;
    if (limit == 0) {
        const QString reference = dir_.filePath("reference.xls");
        exportWorkbook(table(rows), reference);
        const QJsonObject parts = readWorkbook(reference, &failure)["parts"].toObject();
        limit = parts.value("xl/worksheets/sheet1.xml").toInt() - 1;
        QVERIFY2(limit > 10000, qPrintable(failure));
    }
    QTemporaryDir dir;
    const QString fileName = dir.filePath("book.xls");
    writeFile(fileName, "old");

    const FullDiskSave save = saveOnFullDisk([&] { exportWorkbook(table(rows), fileName); }, rlim_t(limit));

    QCOMPARE(save.failed, saveError(fileName, "файл больше, чем допускает система"));
    QCOMPARE(save.retried, QString());
    QCOMPARE(entriesOf(dir.path()), QStringList { "book.xls" });
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    QCOMPARE(book["maxRow"].toInt(), 2 + 300);
    QCOMPARE(book["cells"]["E302"]["value"].toDouble(), 79161234567.0);
}

// Where the folder takes no new file and the file is written in place, the library's temporary files
// go to the system's temporary folder: on disk, not in memory, and a folder there that fails them
// fails the save.
void TestWorkbookExport::keepsTheTemporaryFilesOfAnInPlaceSaveOnDisk()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString folder = dir.filePath("locked");
    const QString fileName = folder + "/book.xls";
    writeFile(fileName, "old");
    QVERIFY(QFile::setPermissions(
        fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    const QString notAFolder = dir.filePath("not-a-folder");
    writeFile(notAFolder, "");
    const LockedFolder lock(dir.path(), folder);
    QVERIFY(lock.locked());

    const QString message = errorInChild(
        [&] {
            becomeOrdinaryUser();
            qputenv("TMPDIR", QFile::encodeName(notAFolder));
        },
        [&] {
            exportWorkbook(table({ { "A", "", "", "", "" } }), fileName);
        });

    QCOMPARE(message, saveError(fileName, "часть пути к файлу — не папка"));
    QCOMPARE(entriesOf(folder), QStringList { "book.xls" });
}

void TestWorkbookExport::failsWhereTheLibraryGoesRoundTheProgram_data()
{
    QTest::addColumn<bool>("sheetCut");
    QTest::addColumn<QString>("reason");
    // The library's own temporary files: its failed writes would go unseen, so no save is trusted.
    QTest::newRow("a save that would succeed")
        << false << "эта версия libxlsxwriter не поддерживается: её ошибки записи не видны";
    // Its temporary file of the sheet's part fails at its last byte, which the library ignores; the
    // workbook read back shows the cut.
    QTest::newRow("the sheet's part, one byte short") << true << "записанная книга не читается целиком";
}

// A program whose libxlsxwriter does not call the program's lxw_tmpfile (a static link, a library
// that reaches its temporary files otherwise): a workbook save fails, and says why.
void TestWorkbookExport::failsWhereTheLibraryGoesRoundTheProgram()
{
    QFETCH(bool, sheetCut);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QStringList arguments { dir.filePath("book.xls"), "300" };
    if (sheetCut) {
        const QString reference = dir_.filePath("reference.xls");
        exportWorkbook(
            table(SheetRows(300, { "Company", "mail@example.ru", "", "79161234567", "" })), reference);
        QString failure;
        const int sheetBytes
            = readWorkbook(reference, &failure)["parts"].toObject().value("xl/worksheets/sheet1.xml").toInt();
        QVERIFY2(sheetBytes > 10000, qPrintable(failure));
        arguments << QString::number(sheetBytes - 1);
    }
    writeFile(arguments[0], "old");
    QProcess save;
    save.start(QStringLiteral(QUORVANT_WORKBOOK_BYPASSED), arguments);
    QVERIFY(save.waitForFinished(60000) && save.exitStatus() == QProcess::NormalExit && save.exitCode() == 0);

    QCOMPARE(QString::fromUtf8(save.readAllStandardOutput()), saveError(arguments[0], reason));
    QCOMPARE(readFile(arguments[0]), QByteArray("old"));
    QCOMPARE(entriesOf(dir.path()), QStringList { "book.xls" });
}

// Every file type is saved the same under ru_RU.UTF-8 as under C: there the C library writes
// numbers with a decimal comma, which in the sheet's widths and margins spoiled the workbook
// (a reader refused it, or took other widths). The locale is the one the build compiled.
void TestWorkbookExport::savesTheSameFilesInEveryLocale()
{
    const QByteArray locales = qgetenv("QUORVANT_LOCALES");
    const SheetRows rows {
        { "ООО «Ромашка»", "info@romashka.ru", "1,5", "79161234567", "0951234567" },
        { "12345", "", "", "0", "+7 (916) 123-45-67" },
    };
    QTemporaryDir dir;
    for (const char* locale : { "C", "ru_RU.UTF-8" }) {
        const QString folder = dir.filePath(locale);
        QVERIFY(QDir().mkpath(folder));
        const QString decimalPoint = textFromChild([&] {
            qputenv("LOCPATH", locales);
            if (!std::setlocale(LC_ALL, locale))
                return QStringLiteral("no locale %1 in %2").arg(locale, locales);
            exportWorkbook(table(rows), folder + "/book.xls");
            saveDelimited(table(rows), ';', folder + "/book.csv");
            saveDelimited(table(rows), ' ', folder + "/book.txt");
            return QString::fromLatin1(std::localeconv()->decimal_point);
        });
        QCOMPARE(decimalPoint, QString(locale[0] == 'C' ? "." : ","));
    }

    const QString c = dir.filePath("C/book.");
    const QString russian = dir.filePath("ru_RU.UTF-8/book.");
    for (const char* type : { "csv", "txt" })
        QCOMPARE(readFile(russian + type), readFile(c + type));
    QString failure;
    const QJsonObject book = readWorkbook(russian + "xls", &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    // Values, types, fonts, fills, borders, alignment, number formats, widths, heights, and the
    // size of every part of the file.
    QCOMPARE(book, readWorkbook(c + "xls", &failure));
}

QUORVANT_TEST_GUILESS_MAIN(TestWorkbookExport)
#include "test_workbookexport.moc"
