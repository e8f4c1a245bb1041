#include "export/Spreadsheet.h"

#include "export/automation/ServerRegistry.h"
#include "export/spreadsheet/ApplicationObjects.h"

#include <memory>

namespace quorvant {

void registerSpreadsheetServer()
{
    automation::registerServer(
        kSpreadsheetProgId, [] { return std::make_shared<spreadsheet::ApplicationObject>(); });
}

void setWorkbookOpener(std::function<void(const QString& fileName)> opener)
{
    spreadsheet::setOpener(std::move(opener));
}

} // namespace quorvant
