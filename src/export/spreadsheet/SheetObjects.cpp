/*
 * Turns calls on a worksheet into changes of the workbook model. The worksheet object checks the
 * row and column, then either stores a value at once or hands out a small object for the cell,
 * column or row, whose own members set a style bit or a size. Those objects hold the workbook
 * pointer and a position, so they stay usable while the sheet grows. Order matters for numbers: a
 * cell's number format must be set before its value, because a text is converted only at the
 * moment it is stored.
 */
#include "export/spreadsheet/SheetObjects.h"

#include "export/spreadsheet/Refusal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quorvant::spreadsheet {
namespace {

using automation::CallKind;
using automation::expectArgCount;
using automation::expectRead;
using automation::resolveMember;
using automation::Variant;
using Args = std::span<const Variant>;
using std::int32_t;

// One cell of a sheet, as the objects reached from Cells(row, column) hold it.
struct CellRef {
    // Shared ownership: the workbook lives as long as an object for one of its cells does, even
    // after the application has moved on to another.
    std::shared_ptr<Workbook> book;
    int row = 1;
    int col = 1;

    // Looked up anew at each use, because growing the row or cell vectors moves their elements and
    // would leave a stored reference dangling. The lookup also creates the cell if it is not there
    // yet.
    Cell& cell() const { return book->sheet.cell(row, col); }
    // Bits are only added here, so settings made one after the other build up.
    void addStyle(std::uint8_t bits) const { cell().style |= bits; }
    void setFill(std::uint8_t fill) const
    {
        Cell& target = cell();
        // Both fill bits are cleared first, so that a cell has one fill at most. A bold black cell
        // has style 5; making it grey gives 5 & ~12 = 1, then 1 | 8 = 9, still bold.
        target.style = static_cast<std::uint8_t>((target.style & ~(kBlackFill | kGreyFill)) | fill);
    }
};

// A text in a cell formatted "0" becomes a number when it is a plain whole number; an
// empty text empties the cell; every other text is kept as it is.
void setCellValue(const CellRef& ref, const std::string& text)
{
    Cell& cell = ref.cell();
    // Only the value goes; the style stays, so a filled or framed cell is still written to the
    // file as a blank one.
    if (text.empty()) {
        cell.value = std::monostate {};
        return;
    }
    // With the format set, "42" is stored as the number 42, while "007" and "4.5" stay text. A
    // text stored before the format was set is not converted afterwards.
    if (cell.style & kWholeNumber) {
        if (const auto number = wholeNumber(text)) {
            cell.value = *number;
            return;
        }
    }
    cell.value = text;
}

// Color and Bold each leave a style bit. Name and Size are checked but change nothing in the
// model, since their one accepted value is the default.
class FontObject : public automation::AutomationObject {
public:
    explicit FontObject(CellRef cell)
        : cell_(std::move(cell))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        static constexpr std::array<std::string_view, 4> names = { "Name", "Color", "Size", "Bold" };
        const std::size_t which = resolveMember(member, names);
        switch (which) {
        case 0: // a new workbook's font already
            acceptedValue<std::string_view>(kind, args, { "Calibri" }, names[which], "Font");
            break;
        case 1:
            acceptedValue<int32_t>(kind, args, { 16777215 }, names[which], "Font"); // white, 0xBBGGRR
            cell_.addStyle(kWhiteText);
            break;
        case 2: // points; the size a new workbook's font has already
            acceptedValue<int32_t>(kind, args, { 11 }, names[which], "Font");
            break;
        default:
            // Bold is taken as the integer 1; an automation boolean ends in "Type mismatch".
            acceptedValue<int32_t>(kind, args, { 1 }, names[which], "Font");
            cell_.addStyle(kBold);
            break;
        }
        return {};
    }

private:
    CellRef cell_;
};

class InteriorObject : public automation::AutomationObject {
public:
    explicit InteriorObject(CellRef cell)
        : cell_(std::move(cell))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        static constexpr std::array<std::string_view, 1> names = { "ColorIndex" };
        resolveMember(member, names);
        // Black and 40 % grey of the default palette.
        const int32_t index = acceptedValue<int32_t>(kind, args, { 1, 48 }, names[0], "Interior");
        // Only 1 and 48 get past the check above, so anything but 1 is grey here.
        cell_.setFill(index == 1 ? kBlackFill : kGreyFill);
        return {};
    }

private:
    CellRef cell_;
};

class BordersObject : public automation::AutomationObject {
public:
    explicit BordersObject(CellRef cell)
        : cell_(std::move(cell))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        static constexpr std::array<std::string_view, 1> names = { "LineStyle" };
        resolveMember(member, names);
        acceptedValue<int32_t>(kind, args, { 1 }, names[0], "Borders"); // continuous
        cell_.addStyle(kFramed);
        return {};
    }

private:
    CellRef cell_;
};

class CellObject : public automation::AutomationObject {
public:
    explicit CellObject(CellRef cell)
        : cell_(std::move(cell))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        static constexpr std::array<std::string_view, 5> names
            = { "Font", "Interior", "Borders", "HorizontalAlignment", "NumberFormat" };
        const std::size_t which = resolveMember(member, names);
        // The first three members hand out objects and are read without arguments. The other two
        // are set, and acceptedValue checks their call kind and argument count.
        if (which < 3) {
            expectRead(kind);
            expectArgCount(args, 0);
        }
        switch (which) {
        case 0:
            return Variant(std::make_shared<FontObject>(cell_));
        case 1:
            return Variant(std::make_shared<InteriorObject>(cell_));
        case 2:
            return Variant(std::make_shared<BordersObject>(cell_));
        case 3:
            // Only the older code 3 passes here; -4108, the other number for centre, is refused.
            acceptedValue<int32_t>(kind, args, { 3 }, names[which], "Range"); // centred
            cell_.addStyle(kCentred);
            return {};
        default:
            acceptedValue<std::string_view>(kind, args, { "0" }, names[which], "Range");
            cell_.addStyle(kWholeNumber);
            return {};
        }
    }

private:
    CellRef cell_;
};

// A column or a row: one settable size (ColumnWidth in characters, RowHeight in points).
class SizeObject : public automation::AutomationObject {
public:
    SizeObject(std::string_view name, std::array<int32_t, 2> accepted, std::function<void(int)> apply)
        : names_ { name }
        , accepted_(accepted)
        , apply_(std::move(apply))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        resolveMember(member, names_);
        // The value is checked before apply_ runs, so a refused size leaves the workbook
        // unchanged.
        apply_(acceptedValue<int32_t>(kind, args, { accepted_[0], accepted_[1] }, names_[0], "Range"));
        return {};
    }

private:
    // A view, not a copy: the name must outlive this object, as the literals passed to the
    // constructor do.
    std::array<std::string_view, 1> names_;
    std::array<int32_t, 2> accepted_; // the sizes the export gives
    std::function<void(int)> apply_;
};

} // namespace

Variant WorksheetObject::invoke(std::string_view member, CallKind kind, Args args)
{
    static constexpr std::array<std::string_view, 3> names = { "Columns", "Cells", "Rows" };
    const std::size_t which = resolveMember(member, names);
    if (which == 1) {
        // A set carries the new value last: Cells(2, 3) = "x" arrives as 2, 3, "x". The count is
        // checked before any argument is indexed.
        expectArgCount(args, kind == CallKind::Set ? 3 : 2);
        // The limits must be checked here, because Sheet::cell relies on them: a row of 0 would
        // wrap round to a huge index there.
        const CellRef cell { book_, checkedIndex(args[0], kMaxRows, kind, names[which]),
            checkedIndex(args[1], kColumns, kind, names[which]) };
        if (kind == CallKind::Set) {
            setCellValue(cell, automation::textArg(args[2]));
            return {};
        }
        return Variant(std::make_shared<CellObject>(cell));
    }
    expectRead(kind);
    expectArgCount(args, 1);
    // A local copy for the lambdas to capture. Capturing this instead would tie the size object to
    // a worksheet object that may be gone by the time the size is set.
    std::shared_ptr<Workbook> book = book_;
    if (which == 0) {
        const int col = checkedIndex(args[0], kColumns, kind, names[which]);
        return Variant(std::make_shared<SizeObject>("ColumnWidth", std::array<int32_t, 2> { 2, 25 },
            [book, col](int width) { book->sheet.columnWidths[col] = width; }));
    }
    const int row = checkedIndex(args[0], kMaxRows, kind, names[which]);
    // The list has room for two sizes, so the single accepted height is given twice. The row
    // itself is created only when the height is set.
    return Variant(std::make_shared<SizeObject>("RowHeight", std::array<int32_t, 2> { 15, 15 },
        [book, row](int height) { book->sheet.row(row).height = height; }));
}

} // namespace quorvant::spreadsheet
