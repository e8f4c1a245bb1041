#pragma once

#include "export/automation/AutomationObject.h"
#include "export/spreadsheet/WorkbookModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quorvant::spreadsheet {

// What one application object of the server holds: its open workbooks and its settings.
struct ApplicationState {
    bool displayAlerts = true;
    bool visible = false;
    std::vector<std::shared_ptr<Workbook>> workbooks;
    std::shared_ptr<Workbook> active;
};

// Shows a saved workbook to the user; replaceable so that tests see what would be opened.
using WorkbookOpener = std::function<void(const QString& fileName)>;
void setOpener(WorkbookOpener opener);

// The application object created for "Excel.Application": DisplayAlerts, WorkBooks (the
// collection, or with an index one workbook), ActiveWindow, ActiveWorkbook and Visible.
class ApplicationObject : public automation::AutomationObject {
public:
    ApplicationObject()
        : state_(std::make_shared<ApplicationState>())
    {
    }
    automation::Variant invoke(std::string_view member, automation::CallKind kind,
        std::span<const automation::Variant> args) override;

private:
    std::shared_ptr<ApplicationState> state_;
};

} // namespace quorvant::spreadsheet
