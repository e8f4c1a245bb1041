#include "export/spreadsheet/SheetObjects.h"

#include "export/spreadsheet/Refusal.h"

#include <array>
#include <functional>
#include <string_view>

namespace quorvant::spreadsheet {
namespace {

using automation::CallKind;
using automation::expectArgCount;
using automation::expectRead;
using automation::expectSet;
using automation::resolveMember;
using automation::toBool;
using automation::toInt;
using automation::toText;
using automation::Variant;
using Args = std::span<const Variant>;

// One cell of a sheet, as the objects reached from Cells(row, column) hold it.
struct CellRef {
    SheetRef sheet;
    int row = 1;
    int col = 1;

    Cell& cell() const { return sheet.sheet().cell(row, col); }

    // Gives the cell its format changed by `change`, shared with every cell that has the same.
    template <typename Change> void changeFormat(Change&& change) const
    {
        Cell& target = cell();
        CellFormat format = sheet.book->formats[target.format];
        change(format);
        target.format = sheet.book->formats.intern(format);
    }
};

int checkedIndex(const Variant& value, int limit, CallKind kind, std::string_view member)
{
    const int index = toInt(value);
    if (index < 1 || index > limit)
        refuse(kind, member, "Worksheet");
    return index;
}

// A text in a cell formatted "0" becomes a number when it is a plain whole number; an
// empty text empties the cell; every other text is kept as it is.
void setCellValue(const CellRef& ref, const Variant& value)
{
    Cell& cell = ref.cell();
    const auto& v = value.value();
    if (const auto* text = std::get_if<std::string>(&v)) {
        if (text->empty()) {
            cell.value = std::monostate {};
            return;
        }
        if (ref.sheet.book->formats[cell.format].numberFormat == "0") {
            if (const auto number = wholeNumber(*text)) {
                cell.value = *number;
                return;
            }
        }
        cell.value = *text;
        return;
    }
    if (const auto* number = std::get_if<std::int32_t>(&v)) {
        cell.value = static_cast<double>(*number);
        return;
    }
    if (const auto* flag = std::get_if<bool>(&v)) {
        cell.value = *flag;
        return;
    }
    if (value.isEmpty()) {
        cell.value = std::monostate {};
        return;
    }
    refuse(CallKind::Set, "Value", "Range");
}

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
        expectSet(kind);
        expectArgCount(args, 1);
        switch (which) {
        case 0: {
            std::string name = toText(args[0]);
            if (name.empty())
                refuse(kind, names[which], "Font");
            cell_.changeFormat([&](CellFormat& f) { f.fontName = std::move(name); });
            break;
        }
        case 1: {
            const auto rgb = rgbFromBgr(toInt(args[0]));
            if (!rgb)
                refuse(kind, names[which], "Font");
            cell_.changeFormat([&](CellFormat& f) { f.fontColor = *rgb; });
            break;
        }
        case 2: {
            const int size = toInt(args[0]);
            if (size < 1 || size > 409)
                refuse(kind, names[which], "Font");
            cell_.changeFormat([&](CellFormat& f) { f.fontSize = size; });
            break;
        }
        default: {
            const bool bold = toBool(args[0]);
            cell_.changeFormat([&](CellFormat& f) { f.bold = bold; });
            break;
        }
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
        expectSet(kind);
        expectArgCount(args, 1);
        const std::int32_t index = toInt(args[0]);
        if (!paletteColor(index) && !isNoFillIndex(index))
            refuse(kind, names[0], "Interior");
        const std::int32_t fill = isNoFillIndex(index) ? kNoFill : index;
        cell_.changeFormat([&](CellFormat& f) { f.fillColorIndex = fill; });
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
        expectSet(kind);
        expectArgCount(args, 1);
        const auto style = lineStyle(toInt(args[0]));
        if (!style)
            refuse(kind, names[0], "Borders");
        cell_.changeFormat([&](CellFormat& f) { f.border = *style; });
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
        if (which < 3) {
            expectRead(kind);
            expectArgCount(args, 0);
        } else {
            expectSet(kind);
            expectArgCount(args, 1);
        }
        switch (which) {
        case 0:
            return Variant(std::make_shared<FontObject>(cell_));
        case 1:
            return Variant(std::make_shared<InteriorObject>(cell_));
        case 2:
            return Variant(std::make_shared<BordersObject>(cell_));
        case 3: {
            const auto alignment = horizontalAlignment(toInt(args[0]));
            if (!alignment)
                refuse(kind, names[which], "Range");
            cell_.changeFormat([&](CellFormat& f) { f.alignment = *alignment; });
            return {};
        }
        default: {
            std::string format = toText(args[0]);
            if (format.empty())
                format = "General";
            cell_.changeFormat([&](CellFormat& f) { f.numberFormat = std::move(format); });
            return {};
        }
        }
    }

private:
    CellRef cell_;
};

// A column or a row: one settable size (ColumnWidth in characters, RowHeight in points)
// within the range that Excel accepts.
class SizeObject : public automation::AutomationObject {
public:
    SizeObject(std::string_view name, int max, std::function<void(int)> apply)
        : names_ { name }
        , max_(max)
        , apply_(std::move(apply))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        resolveMember(member, names_);
        expectSet(kind);
        expectArgCount(args, 1);
        const int size = toInt(args[0]);
        if (size < 0 || size > max_)
            refuse(kind, names_[0], "Range");
        apply_(size);
        return {};
    }

private:
    std::array<std::string_view, 1> names_;
    int max_;
    std::function<void(int)> apply_;
};

} // namespace

Variant WorksheetObject::invoke(std::string_view member, CallKind kind, Args args)
{
    static constexpr std::array<std::string_view, 3> names = { "Columns", "Cells", "Rows" };
    const std::size_t which = resolveMember(member, names);
    if (which == 1) {
        if (kind == CallKind::Set) {
            expectArgCount(args, 3);
            const CellRef cell { sheet_, checkedIndex(args[0], kMaxRows, kind, names[which]),
                checkedIndex(args[1], kMaxColumns, kind, names[which]) };
            setCellValue(cell, args[2]);
            return {};
        }
        expectArgCount(args, 2);
        const CellRef cell { sheet_, checkedIndex(args[0], kMaxRows, kind, names[which]),
            checkedIndex(args[1], kMaxColumns, kind, names[which]) };
        return Variant(std::make_shared<CellObject>(cell));
    }
    expectRead(kind);
    expectArgCount(args, 1);
    SheetRef sheet = sheet_;
    if (which == 0) {
        const int col = checkedIndex(args[0], kMaxColumns, kind, names[which]);
        return Variant(std::make_shared<SizeObject>("ColumnWidth", 255,
            [sheet, col](int width) mutable { sheet.sheet().columnWidths[col] = width; }));
    }
    const int row = checkedIndex(args[0], kMaxRows, kind, names[which]);
    return Variant(std::make_shared<SizeObject>(
        "RowHeight", 409, [sheet, row](int height) mutable { sheet.sheet().row(row).height = height; }));
}

} // namespace quorvant::spreadsheet
