#pragma once

#include "export/automation/AutomationObject.h"
#include "export/spreadsheet/WorkbookModel.h"

#include <memory>

namespace quorvant::spreadsheet {

// The workbook's sheet: Columns(column), Cells(row, column) (read, or set with a text value
// last) and Rows(row). Columns and rows give objects with their width and height; a cell
// gives Font, Interior, Borders, HorizontalAlignment and NumberFormat. Each takes the values
// that the workbook export passes and refuses any other.
class WorksheetObject : public automation::AutomationObject {
public:
    explicit WorksheetObject(std::shared_ptr<Workbook> book)
        : book_(std::move(book))
    {
    }
    automation::Variant invoke(std::string_view member, automation::CallKind kind,
        std::span<const automation::Variant> args) override;

private:
    std::shared_ptr<Workbook> book_;
};

} // namespace quorvant::spreadsheet
