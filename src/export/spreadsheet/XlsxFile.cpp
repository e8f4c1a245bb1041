#include "export/spreadsheet/XlsxFile.h"

#include "common/Error.h"
#include "export/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quorvant::spreadsheet {
namespace {

// Abandons a workbook that was not closed: nothing is written.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

lxw_color_t lxwColor(std::int32_t rgb)
{
    // The library reads 0 as "no colour set"; black has its own value.
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(rgb);
}

std::uint8_t lxwAlignment(HAlign alignment)
{
    switch (alignment) {
    case HAlign::General:
        return LXW_ALIGN_NONE;
    case HAlign::Left:
        return LXW_ALIGN_LEFT;
    case HAlign::Center:
        return LXW_ALIGN_CENTER;
    case HAlign::Right:
        return LXW_ALIGN_RIGHT;
    case HAlign::Fill:
        return LXW_ALIGN_FILL;
    case HAlign::Justify:
        return LXW_ALIGN_JUSTIFY;
    case HAlign::CenterAcrossSelection:
        return LXW_ALIGN_CENTER_ACROSS;
    case HAlign::Distributed:
        return LXW_ALIGN_DISTRIBUTED;
    }
    return LXW_ALIGN_NONE;
}

// A line style at the object model's default weight, thin.
std::uint8_t lxwBorder(LineStyle style)
{
    switch (style) {
    case LineStyle::None:
        return LXW_BORDER_NONE;
    case LineStyle::Continuous:
        return LXW_BORDER_THIN;
    case LineStyle::Dash:
        return LXW_BORDER_DASHED;
    case LineStyle::Dot:
        return LXW_BORDER_DOTTED;
    case LineStyle::DashDot:
        return LXW_BORDER_DASH_DOT;
    case LineStyle::DashDotDot:
        return LXW_BORDER_DASH_DOT_DOT;
    case LineStyle::Double:
        return LXW_BORDER_DOUBLE;
    case LineStyle::SlantDashDot:
        return LXW_BORDER_SLANT_DASH_DOT;
    }
    return LXW_BORDER_NONE;
}

// One library format for each format of the book that a cell uses, made on first use.
class FormatCache {
public:
    FormatCache(lxw_workbook* workbook, const FormatTable& formats)
        : workbook_(workbook)
        , formats_(formats)
        , made_(formats.size(), nullptr)
    {
    }

    lxw_format* get(std::uint32_t id)
    {
        if (id == FormatTable::kDefault)
            return nullptr;
        if (!made_[id])
            made_[id] = make(formats_[id]);
        return made_[id];
    }

private:
    lxw_format* make(const CellFormat& f)
    {
        lxw_format* format = workbook_add_format(workbook_); // owned by the workbook
        format_set_font_name(format, f.fontName.c_str());
        format_set_font_size(format, f.fontSize);
        if (f.bold)
            format_set_bold(format);
        if (f.fontColor != kAutomaticColor)
            format_set_font_color(format, lxwColor(f.fontColor));
        if (const auto fill = paletteColor(f.fillColorIndex)) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, lxwColor(*fill));
        }
        if (f.border != LineStyle::None)
            format_set_border(format, lxwBorder(f.border));
        if (f.alignment != HAlign::General)
            format_set_align(format, lxwAlignment(f.alignment));
        if (f.numberFormat != "General")
            format_set_num_format(format, f.numberFormat.c_str());
        return format;
    }

    lxw_workbook* workbook_;
    const FormatTable& formats_;
    std::vector<lxw_format*> made_;
};

std::string nativePath(const QString& fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()).toStdString();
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
        lxw_format* format = formats_.get(cell.format);
        if (const auto* text = std::get_if<std::string>(&cell.value))
            return check(worksheet_write_string(worksheet_, row, col, text->c_str(), format));
        if (const auto* number = std::get_if<double>(&cell.value))
            return check(worksheet_write_number(worksheet_, row, col, *number, format));
        if (const auto* flag = std::get_if<bool>(&cell.value))
            return check(worksheet_write_boolean(worksheet_, row, col, *flag, format));
        if (format)
            check(worksheet_write_blank(worksheet_, row, col, format));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw Error("Cannot save workbook " + nativePath(fileName_) + ": " + lxw_strerror(error));
    }

    lxw_worksheet* worksheet_;
    FormatCache& formats_;
    const QString& fileName_;
};

std::string readAll(const QString& fileName, const QString& target)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot save workbook " + nativePath(target) + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

void saveXlsx(const Workbook& book, const QString& fileName)
{
    // Built in a private folder first: the library writes to a name, and the file that
    // the user names must only ever be replaced whole.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Error("Cannot create a temporary folder: " + scratch.errorString().toStdString());
    QByteArray scratchPath = QFile::encodeName(scratch.path());
    const QString builtName = scratch.filePath(QStringLiteral("workbook.xlsx"));

    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratchPath.data();
    WorkbookHandle workbook(workbook_new_opt(QFile::encodeName(builtName).constData(), &options));
    if (!workbook)
        throw Error("Cannot save workbook " + nativePath(fileName) + ": out of memory");

    FormatCache formats(workbook.get(), book.formats);
    for (const Sheet& sheet : book.sheets) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), nullptr);
        if (!worksheet)
            throw Error("Cannot save workbook " + nativePath(fileName) + ": out of memory");
        SheetWriter(worksheet, formats, fileName).write(sheet);
    }
    errno = 0;
    const lxw_error closed = workbook_close(workbook.release());
    // The library's text for a failed file operation only says "ZIP_ERRNO": the system's
    // reason (a full disk, say) is in errno.
    const int systemError = errno;
    if (closed == LXW_ERROR_ZIP_FILE_OPERATION && systemError != 0)
        throw Error("Cannot save workbook " + nativePath(fileName) + ": " + std::strerror(systemError));
    if (closed != LXW_NO_ERROR)
        throw Error("Cannot save workbook " + nativePath(fileName) + ": " + lxw_strerror(closed));

    writeFileAtomically(fileName, readAll(builtName, fileName));
}

} // namespace quorvant::spreadsheet
