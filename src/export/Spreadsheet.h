#pragma once

#include "export/automation/OleObject.h"

#include <string_view>

namespace quorvant {

// The programmatic identifier of the built-in spreadsheet server, which keeps the workbook
// that automation calls build and saves it as an .xlsx file.
inline constexpr const char* kSpreadsheetProgId = "Excel.Application";

// A new application object of the server named `progId` (letter case does not count). The
// built-in server is the only one: any other identifier throws Error("OLE error 800401F3"),
// the code of an invalid class string.
automation::OleObject createOleObject(std::string_view progId);

} // namespace quorvant
