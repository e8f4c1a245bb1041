#pragma once

#include "export/automation/AutomationObject.h"
#include "export/spreadsheet/WorkbookModel.h"

#include <memory>

namespace quorvant::spreadsheet {

// What an application object holds: the workbook that WorkBooks.Add made last, if any.
struct ApplicationState {
    std::shared_ptr<Workbook> book;
};

// The application object created for "Excel.Application": DisplayAlerts, WorkBooks (the
// collection, or with index 1 the workbook), ActiveWindow, ActiveWorkbook and Visible.
class ApplicationObject : public automation::AutomationObject {
public:
    automation::Variant invoke(std::string_view member, automation::CallKind kind,
        std::span<const automation::Variant> args) override;

private:
    std::shared_ptr<ApplicationState> state_ = std::make_shared<ApplicationState>();
};

} // namespace quorvant::spreadsheet
