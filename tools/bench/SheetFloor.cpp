/*
 * Writes a formatted sheet with libxlsxwriter alone, in two steps that can be timed apart.
 * readyRows() does the text conversion and picks out the numbers; writeSheetAlone() then only
 * passes the finished cells to the library, converting nothing but the five header titles. Both
 * rely on the same column order, in which the last two columns may hold numbers.
 */
#include "SheetFloor.h"

#include "common/Cp1251.h"
#include "table/Row.h"

#include <xlsxwriter.h>

namespace quorvant::bench {
namespace {

// A number must give back the same digits: a leading zero would be lost, though "0" alone is fine,
// and a double holds every integer of up to 15 digits exactly.
bool plainDigits(const std::string& text)
{
    if (text.empty() || text.size() > 15 || (text.size() > 1 && text[0] == '0'))
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A zero colour or fill, or a null number format, leaves the library's default. The format belongs
// to the workbook and is freed with it.
lxw_format* cellFormat(
    lxw_workbook* book, bool bold, lxw_color_t colour, lxw_color_t fill, const char* number)
{
    lxw_format* format = workbook_add_format(book);
    format_set_font_name(format, "Calibri");
    format_set_font_size(format, 11);
    if (bold)
        format_set_bold(format);
    if (colour)
        format_set_font_color(format, colour);
    if (fill) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, fill);
    }
    format_set_border(format, LXW_BORDER_THIN);
    format_set_align(format, LXW_ALIGN_CENTER);
    if (number)
        format_set_num_format(format, number);
    return format;
}

} // namespace

// The table must contain at least its header row, since the result is sized one less than the
// table.
std::vector<ReadyRow> readyRows(std::span<const Row> table)
{
    std::vector<ReadyRow> rows(table.size() - 1);
    for (std::size_t r = 1; r < table.size(); ++r) {
        for (std::size_t c = 0; c < 5; ++c) {
            ReadyCell& cell = rows[r - 1][c];
            const std::string& text = table[r][c];
            // "84951234567" becomes a number, while "+7 (495) 1234567" stays text, as does an
            // empty cell.
            if (c >= 3 && plainDigits(text)) {
                cell.number = std::stod(text);
                cell.isNumber = true;
            } else {
                cell.text = cp1251::toUtf8(text);
            }
        }
    }
    return rows;
}

bool writeSheetAlone(const std::vector<ReadyRow>& rows, const std::string& path, bool constantMemory,
    const std::string& tmpdir)
{
    // The options take a non-const pointer, hence this copy, which lives until the workbook is
    // closed.
    std::string folder = tmpdir;
    lxw_workbook_options options {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = folder.data();
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* header = cellFormat(book, true, LXW_COLOR_WHITE, LXW_COLOR_BLACK, nullptr);
    lxw_format* name = cellFormat(book, false, LXW_COLOR_WHITE, 0x969696, nullptr);
    lxw_format* email = cellFormat(book, false, 0, 0, nullptr);
    // Format "0" shows all the digits, where the general format would turn a long number into
    // exponent form.
    lxw_format* phone = cellFormat(book, false, 0, 0, "0");
    lxw_format* const columnFormats[] = { name, email, email, phone, phone };

    worksheet_set_column(sheet, 0, 0, 2, nullptr);
    worksheet_set_column(sheet, 1, 5, 25, nullptr);
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_row(sheet, 1, 15, nullptr);
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(
            sheet, 1, lxw_col_t(c + 1), cp1251::toUtf8(headerRow()[std::size_t(c)]).c_str(), header);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Library rows count from 0: row 0 stays empty, the header is row 1, so rows[0] goes to
        // row 2. Rows are written from the top down, as constant-memory mode requires, because it
        // flushes earlier rows.
        const lxw_row_t row = lxw_row_t(r + 2);
        worksheet_set_row(sheet, row, 15, nullptr);
        for (int c = 0; c < 5; ++c) {
            const ReadyCell& cell = rows[r][std::size_t(c)];
            const lxw_col_t col = lxw_col_t(c + 1);
            if (cell.isNumber)
                worksheet_write_number(sheet, row, col, cell.number, columnFormats[c]);
            else if (cell.text.empty())
                worksheet_write_blank(sheet, row, col, columnFormats[c]);
            else
                worksheet_write_string(sheet, row, col, cell.text.c_str(), columnFormats[c]);
        }
    }
    // Closing is what assembles the file, so its result decides success. It also frees the
    // workbook, its sheet and formats.
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace quorvant::bench
