#include "export/WorkbookExport.h"

#include "common/Cp1251.h"
#include "export/Spreadsheet.h"
#include "table/TableLayout.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quorvant {
namespace {

using automation::OleObject;
using automation::Variant;

constexpr std::int32_t kWhite = 16777215; // 0xBBGGRR
constexpr std::int32_t kBlackFill = 1; // colour index of the default palette
constexpr std::int32_t kGreyFill = 48; // 40 % grey
constexpr std::int32_t kContinuousLine = 1; // xlContinuous
constexpr std::int32_t kCentred = 3; // centred, in the old alignment codes
constexpr std::int32_t kRowHeight = 15; // points
constexpr std::int32_t kFontSize = 11; // points
constexpr std::int32_t kHeaderRow = 2;
constexpr std::int32_t kFirstTableColumn = 2; // sheet column of table column 0

// Every setting walks from the application to the sheet anew, holding nothing between two.
class SheetPath {
public:
    explicit SheetPath(const OleObject& application)
        : application_(application)
    {
    }

    OleObject sheet() const { return application_.get("WorkBooks", { 1 }).get("WorkSheets", { 1 }); }
    OleObject cell(std::int32_t row, std::int32_t col) const { return sheet().get("Cells", { row, col }); }

    void setColumnWidth(std::int32_t col, std::int32_t width) const
    {
        sheet().get("Columns", { col }).set("ColumnWidth", { width });
    }
    void setRowHeight(std::int32_t row) const
    {
        sheet().get("rows", { row }).set("rowheight", { kRowHeight });
    }
    void setValue(std::int32_t row, std::int32_t col, std::string text) const
    {
        sheet().set("Cells", { row, col, std::move(text) });
    }
    void setFont(std::int32_t row, std::int32_t col, const char* member, Variant value) const
    {
        cell(row, col).call("Font").set(member, { std::move(value) });
    }
    void setFill(std::int32_t row, std::int32_t col, std::int32_t colorIndex) const
    {
        cell(row, col).call("Interior").set("ColorIndex", { colorIndex });
    }
    void setFrame(std::int32_t row, std::int32_t col) const
    {
        cell(row, col).call("Borders").set("LineStyle", { kContinuousLine });
    }
    void centre(std::int32_t row, std::int32_t col) const
    {
        cell(row, col).set("HorizontalAlignment", { kCentred });
    }
    void setNumberFormat(std::int32_t row, std::int32_t col) const
    {
        cell(row, col).set("numberformat", { "0" });
    }

private:
    const OleObject& application_;
};

void layOutColumns(const SheetPath& sheet)
{
    sheet.setColumnWidth(1, 2);
    for (std::int32_t col = 2; col <= 6; ++col)
        sheet.setColumnWidth(col, 25);
}

void writeHeader(const SheetPath& sheet)
{
    for (std::int32_t col = 2; col <= 6; ++col) {
        sheet.setValue(kHeaderRow, col, cp1251::toUtf8(headerText(col - kFirstTableColumn)));
        sheet.setFont(kHeaderRow, col, "Name", "Calibri");
        sheet.setFont(kHeaderRow, col, "Color", kWhite);
        sheet.setFont(kHeaderRow, col, "size", kFontSize);
        sheet.setFont(kHeaderRow, col, "Bold", 1);
        sheet.setFill(kHeaderRow, col, kBlackFill);
        sheet.setFrame(kHeaderRow, col);
        if (col == 2)
            sheet.setRowHeight(kHeaderRow);
        sheet.centre(kHeaderRow, col);
    }
}

std::function<bool(const QString&)>& opener()
{
    static std::function<bool(const QString&)> current;
    return current;
}

// A cell as the sheet can take it: a longer text is cut to what a sheet cell holds (one byte
// of the code page is one character), and counted.
std::string cellText(const GridStore& table, int col, int row, int& cutCells)
{
    std::string_view text = table.cell(col, row);
    if (text.size() > static_cast<std::size_t>(kMaxCellChars)) {
        text = text.substr(0, kMaxCellChars);
        ++cutCells;
    }
    return cp1251::toUtf8(text);
}

void writeRow(const SheetPath& sheet, const GridStore& table, int r, int& cutCells)
{
    const std::int32_t s = r + 2;

    sheet.setValue(s, 2, cellText(table, 0, r, cutCells));
    sheet.setFont(s, 2, "Name", "Calibri");
    sheet.setFont(s, 2, "size", kFontSize);
    sheet.setFrame(s, 2);
    sheet.setRowHeight(s);
    sheet.setFill(s, 2, kGreyFill);
    sheet.centre(s, 2);
    sheet.setFont(s, 2, "Color", kWhite);

    for (std::int32_t col = 3; col <= 4; ++col) {
        sheet.setValue(s, col, cellText(table, col - kFirstTableColumn, r, cutCells));
        sheet.setFont(s, col, "Name", "Calibri");
        sheet.setFont(s, col, "size", kFontSize);
        sheet.setFrame(s, col);
        sheet.centre(s, col);
    }

    // The number format goes first, so that a phone of digits is taken as a number.
    for (std::int32_t col = 5; col <= 6; ++col) {
        sheet.setNumberFormat(s, col);
        sheet.setValue(s, col, cellText(table, col - kFirstTableColumn, r, cutCells));
        sheet.setFont(s, col, "Name", "Calibri");
        sheet.setFont(s, col, "size", kFontSize);
        sheet.setFrame(s, col);
        sheet.centre(s, col);
    }
}

} // namespace

WorkbookReport exportWorkbook(const GridStore& table, const QString& fileName)
{
    const OleObject application = createOleObject(kSpreadsheetProgId);
    const SheetPath sheet(application);
    WorkbookReport report;

    application.set("DisplayAlerts", { false });
    application.call("WorkBooks").call("Add");
    layOutColumns(sheet);
    writeHeader(sheet);

    const int rows = table.rowCount();
    for (int r = 1; r < rows; ++r)
        writeRow(sheet, table, r, report.cutCells);

    application.call("ActiveWindow").set("DisplayGridlines", { false });
    application.call("ActiveWorkbook").call("SaveAs", { fileName.toStdString() });
    application.set("DisplayAlerts", { true });
    application.set("Visible", { true });
    // The built-in server has no window: the desktop's spreadsheet program shows the book.
    if (opener())
        report.unopened = !opener()(QFileInfo(fileName).absoluteFilePath());
    return report;
}

void setWorkbookOpener(std::function<bool(const QString& fileName)> next)
{
    opener() = std::move(next);
}

QString workbookNote(const QString& fileName, const WorkbookReport& report)
{
    if (!report.unopened && report.cutCells == 0)
        return {};
    QString note = QStringLiteral("Книга сохранена в файл:\n")
        + QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (report.unopened)
        note += QStringLiteral("\nПрограмма для её открытия не найдена.");
    if (report.cutCells > 0)
        note += QStringLiteral("\nЯчеек длиннее 32 767 знаков: %1. В книге они обрезаны до 32 767 знаков, "
                               "в текстовые файлы (CSV-файл, Текстовый файл) сохраняются целиком.")
                    .arg(report.cutCells);
    return note;
}

} // namespace quorvant
