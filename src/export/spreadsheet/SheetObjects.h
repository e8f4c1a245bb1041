#pragma once

#include "export/automation/AutomationObject.h"
#include "export/spreadsheet/WorkbookModel.h"

#include <memory>

namespace quorvant::spreadsheet {

// A sheet of a workbook, as the objects reached from it hold it.
struct SheetRef {
    std::shared_ptr<Workbook> book;
    std::size_t index = 0;

    Sheet& sheet() const { return book->sheets[index]; }
};

// A worksheet: Columns(column), Cells(row, column) (read, or set with the value last) and
// Rows(row). Columns and rows give objects with their width and height; a cell gives Font,
// Interior, Borders, HorizontalAlignment and NumberFormat.
class WorksheetObject : public automation::AutomationObject {
public:
    explicit WorksheetObject(SheetRef sheet)
        : sheet_(std::move(sheet))
    {
    }
    automation::Variant invoke(std::string_view member, automation::CallKind kind,
        std::span<const automation::Variant> args) override;

private:
    SheetRef sheet_;
};

} // namespace quorvant::spreadsheet
