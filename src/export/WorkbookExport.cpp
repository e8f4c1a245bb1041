#include "export/WorkbookExport.h"

#include "common/CHandle.h"
#include "common/Cp1251.h"
#include "export/ScratchFile.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale> // newlocale and uselocale too (POSIX)
#include <cstdio>
#include <cstring>
#include <list>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quorvant {
namespace {

// The sheet as the saved file holds it. Row 1 and column A stay empty; the header is row 2, table row r
// is sheet row r + 2, table column c is sheet column c + 2 (B to F). Every cell written is framed and
// centred, in the library's default font (Calibri 11); every row has the default height (15 points).
enum Look { kHeader, kName, kEmail, kPhone };
struct CellLook {
    bool bold = false;
    lxw_color_t colour = LXW_COLOR_UNSET, fill = LXW_COLOR_UNSET; // the default colour, no fill
    const char* numberFormat = nullptr; // nullptr: General
};
constexpr std::array<CellLook, 4> kLooks { {
    { .bold = true, .colour = LXW_COLOR_WHITE, .fill = LXW_COLOR_BLACK }, // header
    { .colour = LXW_COLOR_WHITE, .fill = 0x969696 }, // name: 40 % grey, colour 48 of the palette
    {}, // e-mail
    { .numberFormat = "0" }, // phone
} };
constexpr std::array<Look, kTableColumns> kColumnLooks { kName, kEmail, kEmail, kPhone, kPhone }; // B to F
constexpr double kColumnAWidth = 2, kColumnWidth = 25; // characters: column A, B to F
constexpr lxw_row_t kHeaderRow = 1; // the library counts from 0: sheet row 2
constexpr lxw_col_t kFirstColumn = 1; // sheet column B

// A phone of plain digits goes in as a number, which the "0" format shows as written: at most
// 15 digits, so it is exact, and no leading zero to lose ("0" alone is one). Else it is text.
std::optional<double> wholeNumber(std::string_view text)
{
    double value = 0;
    if (text.size() > 15 || (text.size() > 1 && text[0] == '0')
        || text.find_first_not_of("0123456789") != std::string_view::npos
        || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

// A cell's text in UTF-8, counted in `report` if cut or escaped. Codes below 32 but tab and line feed
// become OOXML's escapes (_x0001_), as the library writes them, a NUL too (it would end the library's
// C string); an underscore that would begin an escape becomes _x005F_, so the text reads back as written.
std::string sheetText(std::string_view text, WorkbookReport& report)
{
    const auto isControl = [](unsigned char c) { return c < 32 && c != '\t' && c != '\n'; };
    if (std::none_of(text.begin(), text.end(), isControl) && text.find("_x") == std::string_view::npos) {
        report.cutCells += text.size() > static_cast<std::size_t>(kMaxCellChars);
        return cp1251::toUtf8(text.substr(0, kMaxCellChars)); // the common case, in one step
    }
    std::string written;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool control = isControl(c);
        const std::string_view rest = text.substr(i);
        const bool escapeLike = rest.size() >= 7 && rest.starts_with("_x") && rest[6] == '_'
            && rest.substr(2, 4).find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
        char piece[8] = { text[i] }; // the character, or its escape
        if (control || escapeLike)
            std::snprintf(piece, sizeof piece, "_x%04X_", control ? c : '_');
        if (written.size() + std::strlen(piece) > static_cast<std::size_t>(kMaxCellChars)) {
            ++report.cutCells;
            break;
        }
        written += piece;
        escaped = escaped || (control && c != '\r'); // XML allows a carriage return
    }
    report.escapedCells += escaped;
    return cp1251::toUtf8(written);
}

// The library's temporary files, made by lxw_tmpfile() below in the library's place. The library ignores
// failed writes to them (a full disk gave a workbook with its sheet cut short, reported as saved) and
// leaves them open when a save fails: the first failure is kept, and what it left open is closed at the end.
struct TempFile {
    int fd = -1;
    FILE* stream = nullptr;
};
std::list<TempFile> openTempFiles;
int tempFailure = 0; // the system error code of the first read, write, seek or file that failed
int tempFilesMade = 0; // asked for in this save: none means that the library went round lxw_tmpfile

constexpr cookie_io_functions_t kTempFileIo {
    [](void* file, char* to, std::size_t size) {
        const ssize_t read = ::read(static_cast<TempFile*>(file)->fd, to, size);
        tempFailure = tempFailure != 0 || read >= 0 ? tempFailure : errno; // the library reads it as an end
        return read;
    },
    [](void* file, const char* bytes, std::size_t size) -> ssize_t {
        const int code = writeAll(static_cast<TempFile*>(file)->fd, { bytes, size });
        tempFailure = tempFailure != 0 ? tempFailure : code;
        return code == 0 ? static_cast<ssize_t>(size) : 0; // 0 tells the stream of the failure
    },
    [](void* file, off64_t* offset, int whence) {
        *offset = ::lseek64(static_cast<TempFile*>(file)->fd, *offset, whence);
        tempFailure = tempFailure != 0 || *offset >= 0 ? tempFailure : errno;
        return *offset >= 0 ? 0 : -1;
    },
    [](void* file) {
        const int closed = ::close(static_cast<TempFile*>(file)->fd);
        openTempFiles.remove_if([file](const TempFile& each) { return &each == file; });
        return closed;
    },
};

// The library's failures that a user can meet; for a file operation, errno says more.
std::string libraryReason(lxw_error error, int systemError)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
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

// Whether the workbook at `path` reads back whole, whatever the library said: the zip's directory leads
// to the sheet's part, which unpacks to its checksum (checked at the close) and ends as a sheet does.
bool readsBackWhole(const char* path)
{
    constexpr std::string_view kSheetEnd = "</worksheet>";
    const CHandle<void, unzClose> zip(unzOpen64(path));
    if (!zip || unzLocateFile(zip.get(), "xl/worksheets/sheet1.xml", 1) != UNZ_OK
        || unzOpenCurrentFile(zip.get()) != UNZ_OK)
        return false;
    std::vector<char> bytes(65536); // not on the stack, which may have no room to grow after a run
    std::string tail;
    int read = 0;
    while ((read = unzReadCurrentFile(zip.get(), bytes.data(), unsigned(bytes.size()))) > 0) {
        tail.append(bytes.data(), std::size_t(read));
        tail.erase(0, tail.size() - std::min(tail.size(), kSheetEnd.size()));
    }
    return read == 0 && unzCloseCurrentFile(zip.get()) == UNZ_OK && tail == kSheetEnd;
}

} // namespace

WorkbookReport exportWorkbook(std::span<const Row> table, const QString& fileName)
{
    // The C library formats the sheet's numbers (widths, heights, margins) by the thread's locale, where a
    // decimal comma would spoil the file: C's from before the library is first called to after it is last.
    const CHandle<std::remove_pointer_t<locale_t>, ::freelocale> classic(
        ::newlocale(LC_ALL_MASK, "C", nullptr));
    const locale_t previous = classic ? ::uselocale(classic.get()) : throw std::bad_alloc();
    const auto restoreNumbers = qScopeGuard([previous] { ::uselocale(previous); });
    ScratchFile scratch(fileName);
    tempFailure = tempFilesMade = 0;
    const auto closeTempFiles = qScopeGuard([] { // after the workbook: what the library leaves open
        while (!openTempFiles.empty())
            std::fclose(openTempFiles.back().stream); // its close forgets it
    });
    // A temporary file that failed comes first: the library goes on past such failures.
    const auto check = [&](lxw_error error, int systemError = 0) {
        if (tempFailure != 0)
            throw scratch.failure(tempFailure);
        if (error != LXW_NO_ERROR)
            throw scratch.failure(libraryReason(error, systemError));
    };
    // Constant memory: the library holds one row at a time. Its temporary files go on disk (see folder()).
    lxw_workbook_options options { LXW_TRUE, const_cast<char*>(scratch.folder().data()), LXW_FALSE };
    // Freed unclosed, it is abandoned and nothing is written.
    CHandle<lxw_workbook, lxw_workbook_free> workbook(workbook_new_opt(scratch.path().constData(), &options));
    lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    check(sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED);
    std::array<lxw_format*, kLooks.size()> formats {};
    for (std::size_t i = 0; i < kLooks.size(); ++i) {
        lxw_format* format = formats[i] = workbook_add_format(workbook.get()); // owned by the workbook
        check(format ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED);
        format_set_border(format, LXW_BORDER_THIN);
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_font_color(format, kLooks[i].colour);
        format_set_bg_color(format, kLooks[i].fill); // a colour alone fills solid
        if (kLooks[i].bold)
            format_set_bold(format);
        if (kLooks[i].numberFormat)
            format_set_num_format(format, kLooks[i].numberFormat);
    }
    for (lxw_col_t c = 0; c < kFirstColumn + kTableColumns; ++c) // A, then B to F
        check(worksheet_set_column(sheet, c, c, c < kFirstColumn ? kColumnAWidth : kColumnWidth, nullptr));
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    WorkbookReport report;
    for (std::size_t r = 0; r == 0 || r < table.size(); ++r) {
        const Row& cells = r == 0 ? headerRow() : table[r]; // the header whatever row 0 holds
        const lxw_row_t row = kHeaderRow + static_cast<lxw_row_t>(r);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Look look = r == 0 ? kHeader : kColumnLooks[c];
            const lxw_col_t column = kFirstColumn + static_cast<lxw_col_t>(c);
            if (const auto number = look == kPhone ? wholeNumber(cells[c]) : std::nullopt) {
                check(worksheet_write_number(sheet, row, column, *number, formats[look]));
            } else {
                const std::string text = sheetText(cells[c], report); // "": the library writes a blank
                check(worksheet_write_string(sheet, row, column, text.c_str(), formats[look]));
            }
        }
    }
    errno = 0;
    const lxw_error closed = workbook_close(workbook.release());
    check(closed, errno); // for a failed file operation the library only says "ZIP_ERRNO"
    if (!readsBackWhole(scratch.path().constData()))
        throw scratch.failure("записанная книга не читается целиком");
    if (tempFilesMade == 0)
        throw scratch.failure("эта версия libxlsxwriter не поддерживается: её ошибки записи не видны");
    scratch.commit();
    return report;
}

QString workbookNote(const QString& fileName, const WorkbookReport& report, bool shown)
{
    if (shown && report.cutCells == 0 && report.escapedCells == 0)
        return {};
    QString note = QStringLiteral("Книга сохранена в файл:\n") + QFileInfo(fileName).absoluteFilePath();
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

// libxlsxwriter's own, replaced by ELF symbol interposition (docs/development.md); where no call comes
// here, the save fails on tempFilesMade. A file without a name in `folder`, else one named, then unlinked.
extern "C" FILE* lxw_tmpfile(char* folder)
{
    ++tempFilesMade;
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        char name[PATH_MAX]; // no allocation: nothing here may throw into the library
        std::snprintf(name, sizeof name, "%s/.quorvant-XXXXXX", folder);
        fd = ::mkostemp(name, O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name);
    }
    if (fd >= 0) {
        try {
            TempFile& file = openTempFiles.emplace_back(TempFile { fd });
            file.stream = ::fopencookie(&file, "w+", kTempFileIo);
            if (file.stream)
                return file.stream;
            openTempFiles.pop_back();
        } catch (const std::bad_alloc&) {
        }
        ::close(fd);
        errno = ENOMEM;
    }
    tempFailure = tempFailure != 0 ? tempFailure : errno;
    return nullptr;
}

} // namespace quorvant
