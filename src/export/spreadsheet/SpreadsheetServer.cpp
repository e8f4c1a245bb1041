/*
 * Hands out the root object of the spreadsheet model, a new one with its own state for each call
 * that names this server.
 */
#include "export/Spreadsheet.h"

#include "common/Error.h"
#include "export/spreadsheet/ApplicationObjects.h"

#include <memory>

namespace quorvant {

automation::OleObject createOleObject(std::string_view progId)
{
    if (!automation::sameName(progId, kSpreadsheetProgId))
        throw Error("OLE error 800401F3");
    return automation::OleObject(automation::Variant(std::make_shared<spreadsheet::ApplicationObject>()));
}

} // namespace quorvant
