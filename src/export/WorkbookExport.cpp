#include "export/WorkbookExport.h"

#include "common/CHandle.h"
#include "common/Cp1251.h"
#include "common/Error.h"
#include "export/FailureReason.h"
#include "export/ScratchFile.h"
#include "export/WorkbookTempFiles.h"
#include "table/Row.h"

#include <QDir>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <locale.h>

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

// The C library formats the sheet's numbers (widths, heights, margins) by the thread's locale,
// where a decimal comma would spoil the file. While this lives, the thread's numbers are C's.
class ClassicNumbers {
public:
    ClassicNumbers()
        : classic_(::newlocale(LC_ALL_MASK, "C", nullptr))
    {
        if (!classic_)
            throw std::bad_alloc();
        previous_ = ::uselocale(classic_);
    }
    ~ClassicNumbers()
    {
        ::uselocale(previous_);
        ::freelocale(classic_);
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t classic_;
    locale_t previous_ = nullptr;
};

// A cell's text as the sheet takes it: Windows-1251 in, UTF-8 out.
struct SheetText {
    std::string utf8;
    bool cut = false;
    bool escaped = false; // it held characters that XML forbids
};

// The characters below 32 that go in as escapes: all but tab and line feed.
bool isControl(char c)
{
    return static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// At an underscore: whether the text goes on as an escape would, "_xHHHH_".
bool beginsEscape(std::string_view text)
{
    return text.size() >= 7 && text[1] == 'x' && std::all_of(text.begin() + 2, text.begin() + 6, isHexDigit)
        && text[6] == '_';
}

// Characters below 32 but tab and line feed go in as OOXML's escapes (_x0001_), as the library
// writes them itself, and so does a NUL, which would otherwise end the library's C string and
// the cell with it; an underscore that would begin such an escape in the text itself becomes
// _x005F_, so that a spreadsheet reads the text back as written. The library counts the
// escapes' characters: the text is cut where its written form would pass kMaxCellChars.
SheetText sheetText(std::string_view text)
{
    SheetText result;
    if (std::none_of(text.begin(), text.end(), isControl) && text.find("_x") == std::string_view::npos) {
        result.cut = text.size() > static_cast<std::size_t>(kMaxCellChars);
        result.utf8 = cp1251::toUtf8(text.substr(0, kMaxCellChars));
        return result;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string written;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[] = "_x005F_";
        std::string_view piece = text.substr(i, 1);
        const bool control = isControl(text[i]);
        if (control) {
            escape[4] = kHex[c >> 4];
            escape[5] = kHex[c & 15];
        }
        if (control || (c == '_' && beginsEscape(text.substr(i))))
            piece = escape;
        if (written.size() + piece.size() > static_cast<std::size_t>(kMaxCellChars)) {
            result.cut = true;
            break;
        }
        written += piece;
        escaped = escaped || (control && c != '\r'); // XML allows a carriage return
    }
    result.utf8 = cp1251::toUtf8(written);
    result.escaped = escaped;
    return result;
}

// The library's failures in words, where a user can meet them; the system's error code, where
// the library's failure was one, says more.
std::string libraryReason(lxw_error error, int systemError)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
        return systemError != 0 ? failureReason(systemError) : "ошибка записи файла";
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return failureReason(ENOMEM);
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        return "лист книги больше 4 ГБ, столько книга не вмещает; сохраните строки в CSV-файл";
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return "строк больше, чем вмещает лист книги (1 048 576); сохраните строки в CSV-файл";
    default:
        return std::string("ошибка библиотеки записи книг: ") + lxw_strerror(error);
    }
}

// The workbook written into a scratch file row after row: in its constant-memory mode the
// library holds one row at a time, and its temporary files (WorkbookTempFiles) are made in the
// target's folder, nowhere else.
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
            throw failure(ENOMEM);
        sheet_ = workbook_add_worksheet(workbook_.get(), nullptr); // makes its first temporary file
        if (!sheet_)
            throw failure(tempFiles_.error() != 0 ? tempFiles_.error() : ENOMEM);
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
            writeText(kHeaderRow, c, kHeader, cp1251::toUtf8(headerRow()[static_cast<std::size_t>(c)]));
    }

    // Table row `r` (from 1); counts its cells that were cut or escaped into `report`.
    void writeRow(const Row& cells, int r, WorkbookReport& report)
    {
        const lxw_row_t row = kHeaderRow + static_cast<lxw_row_t>(r);
        check(worksheet_set_row(sheet_, row, kRowHeight, nullptr));
        for (int c = 0; c < kTableColumns; ++c) {
            const std::string_view text = cells[static_cast<std::size_t>(c)];
            const Look look = kColumnLooks[static_cast<std::size_t>(c)];
            if (text.empty()) {
                check(worksheet_write_blank(sheet_, row, column(c), formats_[look]));
            } else if (const auto number = look == kPhone ? wholeNumber(text) : std::nullopt) {
                check(worksheet_write_number(sheet_, row, column(c), *number, formats_[look]));
            } else {
                const SheetText written = sheetText(text);
                report.cutCells += written.cut;
                report.escapedCells += written.escaped;
                writeText(row, c, look, written.utf8);
            }
        }
        // The row before this one has gone to a temporary file, where a full disk shows first.
        if (tempFiles_.error() != 0)
            throw failure(tempFiles_.error());
    }

    void close()
    {
        errno = 0;
        const lxw_error closed = workbook_close(workbook_.release());
        // For a failed file operation the library only says "ZIP_ERRNO": errno says why.
        const int systemError = errno;
        // A temporary file that failed comes first: the library goes on past such failures.
        if (tempFiles_.error() != 0)
            throw failure(tempFiles_.error());
        if (closed != LXW_NO_ERROR)
            throw failure(libraryReason(closed, systemError));
    }

private:
    static lxw_col_t column(int tableColumn) { return kFirstColumn + static_cast<lxw_col_t>(tableColumn); }

    lxw_format* makeFormat(const CellLook& look)
    {
        lxw_format* format = workbook_add_format(workbook_.get()); // owned by the workbook
        if (!format)
            throw failure(ENOMEM);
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

    void writeText(lxw_row_t row, int c, Look look, const std::string& utf8)
    {
        check(worksheet_write_string(sheet_, row, column(c), utf8.c_str(), formats_[look]));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw failure(libraryReason(error, 0));
    }

    Error failure(const std::string& reason) const { return scratch_.failure(reason); }
    Error failure(int code) const { return scratch_.failure(code); }

    const ScratchFile& scratch_;
    QByteArray folder_;
    WorkbookTempFiles tempFiles_; // outlives the workbook: it closes what the library leaves open
    CHandle<lxw_workbook, lxw_workbook_free> workbook_; // freed unclosed: abandoned, nothing written
    lxw_worksheet* sheet_ = nullptr;
    std::array<lxw_format*, kLooks.size()> formats_ {};
};

} // namespace

WorkbookReport exportWorkbook(std::span<const Row> table, const QString& fileName)
{
    const ClassicNumbers numbers; // before the library is first called, after it is last
    ScratchFile scratch(fileName);
    SheetWriter sheet(scratch);
    WorkbookReport report;
    sheet.writeHeader();
    for (std::size_t r = 1; r < table.size(); ++r)
        sheet.writeRow(table[r], static_cast<int>(r), report);
    sheet.close();
    scratch.commit();
    return report;
}

QString workbookNote(const QString& fileName, const WorkbookReport& report, bool shown)
{
    if (shown && report.cutCells == 0 && report.escapedCells == 0)
        return {};
    QString note = QStringLiteral("Книга сохранена в файл:\n")
        + QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (!shown)
        note += QStringLiteral("\nПрограмма для её открытия не найдена.");
    if (report.cutCells > 0)
        note += QStringLiteral("\nЯчеек длиннее 32 767 знаков: %1. В книге они обрезаны до 32 767 знаков, "
                               "в текстовые файлы (CSV-файл, Текстовый файл) сохраняются целиком.")
                    .arg(report.cutCells);
    if (report.escapedCells > 0)
        note += QStringLiteral("\nЯчеек с управляющими символами: %1. В книге эти символы записаны кодами "
                               "вида _x0001_, в текстовые файлы (CSV-файл, Текстовый файл) ячейки "
                               "сохраняются как есть.")
                    .arg(report.escapedCells);
    return note;
}

} // namespace quorvant
