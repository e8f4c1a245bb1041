#include "export/spreadsheet/XlsxFile.h"

#include "common/Error.h"
#include "export/FileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace quorvant::spreadsheet {
namespace {

// Abandons a workbook that was not closed: nothing is written.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

constexpr lxw_color_t kGrey = 0x969696; // colour 48 of the default palette

// One library format for each cell style in use, made on first use; the plain style needs
// none.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* workbook)
        : workbook_(workbook)
    {
    }

    lxw_format* get(std::uint8_t style)
    {
        if (style == 0)
            return nullptr;
        if (!made_[style])
            made_[style] = make(style);
        return made_[style];
    }

private:
    lxw_format* make(std::uint8_t style)
    {
        lxw_format* format = workbook_add_format(workbook_); // owned by the workbook
        format_set_font_name(format, "Calibri");
        format_set_font_size(format, 11);
        if (style & kBold)
            format_set_bold(format);
        if (style & kWhiteText)
            format_set_font_color(format, LXW_COLOR_WHITE);
        if (style & (kBlackFill | kGreyFill)) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, (style & kBlackFill) ? lxw_color_t { LXW_COLOR_BLACK } : kGrey);
        }
        if (style & kFramed)
            format_set_border(format, LXW_BORDER_THIN);
        if (style & kCentred)
            format_set_align(format, LXW_ALIGN_CENTER);
        if (style & kWholeNumber)
            format_set_num_format(format, "0");
        return format;
    }

    lxw_workbook* workbook_;
    std::array<lxw_format*, 128> made_ {};
};

// "Cannot save workbook PATH: REASON", PATH being the full native path.
Error saveFailure(const QString& fileName, const std::string& reason)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    return Error("Cannot save workbook " + path.toStdString() + ": " + reason);
}

class SheetWriter {
public:
    SheetWriter(lxw_worksheet* worksheet, FormatCache& formats, const QString& fileName)
        : worksheet_(worksheet)
        , formats_(formats)
        , fileName_(fileName)
    {
    }

    void write(const Sheet& sheet)
    {
        for (const auto& [col, width] : sheet.columnWidths)
            check(worksheet_set_column(worksheet_, toCol(col), toCol(col), width, nullptr));
        if (!sheet.showGridlines)
            worksheet_gridlines(worksheet_, LXW_HIDE_ALL_GRIDLINES);
        // Row after row in order: the library keeps one row in memory at a time.
        for (std::size_t r = 0; r < sheet.rows.size(); ++r)
            writeRow(static_cast<lxw_row_t>(r), sheet.rows[r]);
    }

private:
    static lxw_col_t toCol(int col) { return static_cast<lxw_col_t>(col - 1); }

    void writeRow(lxw_row_t row, const SheetRow& data)
    {
        if (data.height)
            check(worksheet_set_row(worksheet_, row, *data.height, nullptr));
        for (std::size_t c = 0; c < data.cells.size(); ++c)
            writeCell(row, static_cast<lxw_col_t>(c), data.cells[c]);
    }

    void writeCell(lxw_row_t row, lxw_col_t col, const Cell& cell)
    {
        lxw_format* format = formats_.get(cell.style);
        if (const auto* text = std::get_if<std::string>(&cell.value))
            return check(worksheet_write_string(worksheet_, row, col, text->c_str(), format));
        if (const auto* number = std::get_if<double>(&cell.value))
            return check(worksheet_write_number(worksheet_, row, col, *number, format));
        if (format)
            check(worksheet_write_blank(worksheet_, row, col, format));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw saveFailure(fileName_, lxw_strerror(error));
    }

    lxw_worksheet* worksheet_;
    FormatCache& formats_;
    const QString& fileName_;
};

} // namespace

void saveXlsx(const Workbook& book, const QString& fileName)
{
    // The library writes to a name: the scratch file beside the target, put in place whole.
    // Its own temporary files go there too, so the place a full disk is met is the place
    // named, and no copy of the contacts is left anywhere else.
    ScratchFile scratch(fileName);
    QByteArray folder = scratch.folder();
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder.data();
    WorkbookHandle workbook(workbook_new_opt(scratch.path().constData(), &options));
    if (!workbook)
        throw saveFailure(fileName, "out of memory");

    FormatCache formats(workbook.get());
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), nullptr);
    if (!worksheet)
        throw saveFailure(fileName, "out of memory");
    SheetWriter(worksheet, formats, fileName).write(book.sheet);

    errno = 0;
    const lxw_error closed = workbook_close(workbook.release());
    // The library's text for a failed file operation only says "ZIP_ERRNO": the system's
    // reason (a full disk, say) is in errno.
    const int systemError = errno;
    if (closed == LXW_ERROR_ZIP_FILE_OPERATION && systemError != 0)
        throw saveFailure(fileName, std::strerror(systemError));
    if (closed != LXW_NO_ERROR)
        throw saveFailure(fileName, lxw_strerror(closed));
    scratch.commit();
}

} // namespace quorvant::spreadsheet
