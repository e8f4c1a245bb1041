#include "export/WorkbookExport.h"

#include "common/CHandle.h"
#include "common/Cp1251.h"
#include "common/Error.h"
#include "export/FileWriter.h"
#include "table/Row.h"

#include <QDir>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvant {
namespace {

// The sheet as the saved file holds it. Row 1 and column A stay empty; the header is row 2,
// table row r is sheet row r + 2, table column c is sheet column c + 2 (B to F). Every cell
// written is Calibri 11, framed and centred; the looks differ in the rest.

enum Look { kHeader, kName, kEmail, kPhone };

struct CellLook {
    bool bold;
    lxw_color_t colour; // 0: the default
    lxw_color_t fill; // 0: none
    const char* numberFormat; // nullptr: General
};

constexpr lxw_color_t kGrey = 0x969696; // 40 % grey, colour 48 of the default palette

// clang-format off
constexpr std::array<CellLook, 4> kLooks { {
    //           bold   colour           fill             number format
    /* header */ { true,  LXW_COLOR_WHITE, LXW_COLOR_BLACK, nullptr },
    /* name   */ { false, LXW_COLOR_WHITE, kGrey,           nullptr },
    /* e-mail */ { false, 0,               0,               nullptr },
    /* phone  */ { false, 0,               0,               "0" },
} };
// clang-format on

// The looks of columns B to F below the header.
constexpr std::array<Look, kTableColumns> kColumnLooks { kName, kEmail, kEmail, kPhone, kPhone };
constexpr double kColumnAWidth = 2; // characters
constexpr double kColumnWidth = 25; // B to F
constexpr double kRowHeight = 15; // points: the header and every table row
constexpr lxw_row_t kHeaderRow = 1; // the library counts from 0: sheet row 2
constexpr lxw_col_t kFirstColumn = 1; // sheet column B

std::function<bool(const QString&)>& opener()
{
    static std::function<bool(const QString&)> current;
    return current;
}

// A phone of plain digits goes in as a number, which the "0" format shows as written: at most
// 15 digits, so it is exact, and no leading zero to lose ("0" alone is one). Else it is text.
std::optional<double> wholeNumber(std::string_view text)
{
    if (text.empty() || text.size() > 15 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    double value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The workbook written into a scratch file row after row: in its constant-memory mode the
// library holds one row at a time, and its temporary files go beside the target, nowhere else.
class SheetWriter {
public:
    explicit SheetWriter(const ScratchFile& scratch)
        : scratch_(scratch)
        , folder_(scratch.folder())
    {
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = folder_.data();
        workbook_.reset(workbook_new_opt(scratch.path().constData(), &options));
        if (!workbook_)
            throw failure("out of memory");
        sheet_ = workbook_add_worksheet(workbook_.get(), nullptr);
        if (!sheet_)
            throw failure("out of memory");
        for (std::size_t look = 0; look < kLooks.size(); ++look)
            formats_[look] = makeFormat(kLooks[look]);

        check(worksheet_set_column(sheet_, 0, 0, kColumnAWidth, nullptr));
        for (lxw_col_t c = kFirstColumn; c < kFirstColumn + kTableColumns; ++c)
            check(worksheet_set_column(sheet_, c, c, kColumnWidth, nullptr));
        worksheet_gridlines(sheet_, LXW_HIDE_ALL_GRIDLINES);
    }

    void writeHeader()
    {
        check(worksheet_set_row(sheet_, kHeaderRow, kRowHeight, nullptr));
        for (int c = 0; c < kTableColumns; ++c)
            writeText(kHeaderRow, c, kHeader, headerRow()[static_cast<std::size_t>(c)]);
    }

    // Table row `r` (from 1); returns how many of its cells were cut.
    int writeRow(const Row& cells, int r)
    {
        const lxw_row_t row = kHeaderRow + static_cast<lxw_row_t>(r);
        check(worksheet_set_row(sheet_, row, kRowHeight, nullptr));
        int cut = 0;
        for (int c = 0; c < kTableColumns; ++c) {
            std::string_view text = cells[static_cast<std::size_t>(c)];
            // One byte of the code page is one character of the sheet.
            if (text.size() > static_cast<std::size_t>(kMaxCellChars)) {
                text = text.substr(0, kMaxCellChars);
                ++cut;
            }
            const Look look = kColumnLooks[static_cast<std::size_t>(c)];
            if (text.empty())
                check(worksheet_write_blank(sheet_, row, column(c), formats_[look]));
            else if (const auto number = look == kPhone ? wholeNumber(text) : std::nullopt)
                check(worksheet_write_number(sheet_, row, column(c), *number, formats_[look]));
            else
                writeText(row, c, look, text);
        }
        return cut;
    }

    void close()
    {
        errno = 0;
        const lxw_error closed = workbook_close(workbook_.release());
        // For a failed file operation the library only says "ZIP_ERRNO": errno says why.
        const int systemError = errno;
        if (closed == LXW_ERROR_ZIP_FILE_OPERATION && systemError != 0)
            throw failure(std::strerror(systemError));
        if (closed != LXW_NO_ERROR)
            throw failure(lxw_strerror(closed));
    }

private:
    static lxw_col_t column(int tableColumn) { return kFirstColumn + static_cast<lxw_col_t>(tableColumn); }

    lxw_format* makeFormat(const CellLook& look)
    {
        lxw_format* format = workbook_add_format(workbook_.get()); // owned by the workbook
        if (!format)
            throw failure("out of memory");
        format_set_font_name(format, "Calibri");
        format_set_font_size(format, 11);
        if (look.bold)
            format_set_bold(format);
        if (look.colour)
            format_set_font_color(format, look.colour);
        if (look.fill) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, look.fill);
        }
        format_set_border(format, LXW_BORDER_THIN);
        format_set_align(format, LXW_ALIGN_CENTER);
        if (look.numberFormat)
            format_set_num_format(format, look.numberFormat);
        return format;
    }

    void writeText(lxw_row_t row, int c, Look look, std::string_view text) // Windows-1251
    {
        check(worksheet_write_string(sheet_, row, column(c), cp1251::toUtf8(text).c_str(), formats_[look]));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw failure(lxw_strerror(error));
    }

    Error failure(const std::string& reason) const { return scratch_.failure("save workbook", reason); }

    const ScratchFile& scratch_;
    QByteArray folder_;
    CHandle<lxw_workbook, lxw_workbook_free> workbook_; // freed unclosed: abandoned, nothing written
    lxw_worksheet* sheet_ = nullptr;
    std::array<lxw_format*, kLooks.size()> formats_ {};
};

} // namespace

WorkbookReport exportWorkbook(std::span<const Row> table, const QString& fileName)
{
    ScratchFile scratch(fileName);
    SheetWriter sheet(scratch);
    WorkbookReport report;
    sheet.writeHeader();
    for (std::size_t r = 1; r < table.size(); ++r)
        report.cutCells += sheet.writeRow(table[r], static_cast<int>(r));
    sheet.close();
    scratch.commit();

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
