#include "ChildProcess.h"
#include "TestFiles.h"
#include "WorkbookReader.h"

#include "common/Cp1251.h"
#include "common/Error.h"
#include "export/Spreadsheet.h"
#include "export/WorkbookExport.h"
#include "table/TableLayout.h"

#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace quorvant;
using automation::AutomationObject;
using automation::CallKind;
using automation::Variant;

using Rows = std::vector<std::array<const char*, 5>>; // UTF-8 here, Windows-1251 in the table
Q_DECLARE_METATYPE(Rows)

namespace {

GridStore table(const Rows& rows)
{
    GridStore grid;
    resetTable(grid);
    grid.setRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < kTableColumns; ++c)
            grid.setCell(c, static_cast<int>(r) + 1, cp1251::fromUtf8(rows[r][static_cast<std::size_t>(c)]));
    }
    return grid;
}

QString describe(const Variant& value)
{
    const auto& v = value.value();
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return QString::number(*i);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    if (const auto* text = std::get_if<std::string>(&v))
        return "'" + QString::fromStdString(*text) + "'";
    return value.isEmpty() ? "<empty>" : "<object>";
}

// One call as "kind Member(arg,arg)", the member spelled as the client wrote it.
QString callText(std::string_view member, CallKind kind, std::span<const Variant> args)
{
    static const char* const kinds[] = { "get", "call", "set" };
    QStringList texts;
    for (const Variant& arg : args)
        texts << describe(arg);
    return QStringLiteral("%1 %2(%3)")
        .arg(kinds[int(kind)], QString::fromUtf8(member.data(), qsizetype(member.size())), texts.join(','));
}

// The calls that the export is to make, written out from its steps: every setting on the
// sheet walks from the application through WorkBooks(1) and WorkSheets(1).
class Script {
public:
    QStringList calls;

    void app(const QString& call) { calls << call; }
    void columnWidth(int col, int width)
    {
        sheet({ get("Columns", col), QStringLiteral("set ColumnWidth(%1)").arg(width) });
    }
    void rowHeight(int row) { sheet({ get("rows", row), "set rowheight(15)" }); }
    void value(int row, int col, const QString& text)
    {
        sheet({ QStringLiteral("set Cells(%1,%2,'%3')").arg(row).arg(col).arg(text) });
    }
    void font(int row, int col, const char* member, const QString& value)
    {
        onCell(row, col, "call Font()", member, value);
    }
    void fill(int row, int col, int index)
    {
        onCell(row, col, "call Interior()", "ColorIndex", QString::number(index));
    }
    void frame(int row, int col) { onCell(row, col, "call Borders()", "LineStyle", "1"); }
    void centre(int row, int col) { onCell(row, col, {}, "HorizontalAlignment", "3"); }
    void numberFormat(int row, int col) { onCell(row, col, {}, "numberformat", "'0'"); }

private:
    static QString get(const char* member, int index)
    {
        return QStringLiteral("get %1(%2)").arg(member).arg(index);
    }
    void sheet(const QStringList& path)
    {
        calls << "get WorkBooks(1)"
              << "get WorkSheets(1)" << path;
    }
    void onCell(int row, int col, const QString& object, const char* member, const QString& value)
    {
        QStringList path { QStringLiteral("get Cells(%1,%2)").arg(row).arg(col) };
        if (!object.isEmpty())
            path << object;
        path << QStringLiteral("set %1(%2)").arg(member, value);
        sheet(path);
    }
};

// Before the data: alerts off, a new workbook, the column widths and the header row.
QStringList headerScript()
{
    const QStringList header { "Имя", "E-mail1", "E-mail2", "Телефон1", "Телефон2" };
    Script s;
    s.app("set DisplayAlerts(false)");
    s.app("call WorkBooks()");
    s.app("call Add()");
    s.columnWidth(1, 2);
    for (int col = 2; col <= 6; ++col)
        s.columnWidth(col, 25);
    for (int col = 2; col <= 6; ++col) {
        s.value(2, col, header[col - 2]);
        s.font(2, col, "Name", "'Calibri'");
        s.font(2, col, "Color", "16777215");
        s.font(2, col, "size", "11");
        s.font(2, col, "Bold", "1");
        s.fill(2, col, 1);
        s.frame(2, col);
        if (col == 2)
            s.rowHeight(2);
        s.centre(2, col);
    }
    return s.calls;
}

// One table row, on sheet row `row`.
QStringList rowScript(int row, const std::array<const char*, 5>& cells)
{
    Script s;
    s.value(row, 2, cells[0]);
    s.font(row, 2, "Name", "'Calibri'");
    s.font(row, 2, "size", "11");
    s.frame(row, 2);
    s.rowHeight(row);
    s.fill(row, 2, 48);
    s.centre(row, 2);
    s.font(row, 2, "Color", "16777215");
    for (int col = 3; col <= 4; ++col) {
        s.value(row, col, cells[std::size_t(col - 2)]);
        s.font(row, col, "Name", "'Calibri'");
        s.font(row, col, "size", "11");
        s.frame(row, col);
        s.centre(row, col);
    }
    for (int col = 5; col <= 6; ++col) {
        s.numberFormat(row, col);
        s.value(row, col, cells[std::size_t(col - 2)]);
        s.font(row, col, "Name", "'Calibri'");
        s.font(row, col, "size", "11");
        s.frame(row, col);
        s.centre(row, col);
    }
    return s.calls;
}

// After the data: grid lines off, save, alerts on, show.
QStringList closingScript(const QString& fileName)
{
    return { "call ActiveWindow()", "set DisplayGridlines(false)", "call ActiveWorkbook()",
        QStringLiteral("call SaveAs('%1')").arg(fileName), "set DisplayAlerts(true)", "set Visible(true)" };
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
    void makesTheCallsOfTheScript_data();
    void makesTheCallsOfTheScript();
    void savesWorkbookThatReadsBack();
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
    QStringList calls_;
    QStringList opened_;
    QTemporaryDir dir_;
};

void TestWorkbookExport::init()
{
    calls_.clear();
    opened_.clear();
    automation::setCallObserver(
        [this](std::string_view member, CallKind kind, std::span<const Variant> args) {
            calls_ << callText(member, kind, args);
        });
    setWorkbookOpener([this](const QString& fileName) {
        opened_ << fileName;
        return true;
    });
    QCOMPARE(AutomationObject::liveCount(), 0u);
}

void TestWorkbookExport::cleanup()
{
    automation::setCallObserver({});
    setWorkbookOpener({});
    // Whatever the ending, the export holds no reference afterwards.
    QCOMPARE(AutomationObject::liveCount(), 0u);
}

void TestWorkbookExport::makesTheCallsOfTheScript_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::newRow("header only") << Rows {};
    QTest::newRow("two rows") << Rows { { "Кафе", "a@b.ru", "", "79161234567", "" },
        { "B", "", "c@d.ru", "", "0456" } };
}

void TestWorkbookExport::makesTheCallsOfTheScript()
{
    QFETCH(Rows, rows);
    const QString fileName = dir_.filePath("script.xls");

    exportWorkbook(table(rows), fileName);

    const QStringList head = headerScript();
    const QStringList tail = closingScript(fileName);
    QCOMPARE(head.size(), 216);
    QCOMPARE(tail.size(), 6);
    QStringList expected = head;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QStringList row = rowScript(int(r) + 3, rows[r]);
        QCOMPARE(row.size(), 132);
        expected << row;
    }
    expected << tail;
    QCOMPARE(calls_.size(), 216 + 132 * qsizetype(rows.size()) + 6);
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(calls_.value(i), expected[i]);
    QCOMPARE(opened_, QStringList { fileName });
}

void TestWorkbookExport::savesWorkbookThatReadsBack()
{
    const Rows rows {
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
    QCOMPARE(book["gridlines"].toBool(), false);
    QCOMPARE(book["maxRow"].toInt(), 5);
    QCOMPARE(book["maxColumn"].toInt(), 6);
    // A width of N characters is stored as the program stores it: N plus 5 pixels of padding.
    const QJsonObject widths = book["widths"].toObject();
    QCOMPARE(widths["A"].toDouble(), 2 + 182 / 256.0);
    for (const char* col : { "B", "C", "D", "E", "F" })
        QCOMPARE(widths[col].toDouble(), 25 + 182 / 256.0);
    QVERIFY(widths["G"].isNull());
    const QJsonObject heights = book["heights"].toObject();
    for (int row = 2; row <= 5; ++row)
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

void TestWorkbookExport::savesHeaderOnlyTableOverExistingFileOfAnyName()
{
    const QString fileName = dir_.filePath("existing.csv");
    writeFile(fileName, ";old;text\r\n");

    exportWorkbook(table({}), fileName);

    QVERIFY(readFile(fileName).startsWith("PK"));
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    QCOMPARE(book["maxRow"].toInt(), 2);
    const QJsonObject cells = book["cells"].toObject();
    QCOMPARE(cells.keys(), QStringList({ "B2", "C2", "D2", "E2", "F2" }));
    QCOMPARE(cells["F2"].toObject()["value"].toString(), "Телефон2");
    QCOMPARE(opened_, QStringList { fileName });
}

void TestWorkbookExport::cutsCellsLongerThanASheetCellHolds()
{
    // Windows-1251 in the table: one byte is one character of the sheet.
    const std::string longest(kMaxCellChars, 'a');
    const std::string cyrillic = std::string(kMaxCellChars, '\xC6') + "\xC6\xC6"; // "Ж"
    const std::string digits(40000, '7');
    GridStore grid = table({ { "A", "", "", "", "" } });
    grid.setCell(0, 1, cyrillic);
    grid.setCell(1, 1, longest);
    grid.setCell(3, 1, digits);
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
    GridStore grid = table({ { "A", "", "", "", "" } });
    for (int c = 0; c < cells; ++c)
        grid.setCell(c, 1, std::string(kMaxCellChars + 1, 'x'));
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

    // Nothing after the refused SaveAs: alerts stay off and nothing is shown.
    QCOMPARE(calls_.last(), QStringLiteral("call SaveAs('%1')").arg(fileName));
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
    Rows rows(300, { "Company", "mail@example.ru", "", "79161234567", "" });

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
    Rows rows(300, { "Company", "mail@example.ru", "", "79161234567", "" });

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
