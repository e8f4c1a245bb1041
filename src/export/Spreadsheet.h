#pragma once

#include <QString>

#include <functional>

namespace quorvant {

// The programmatic identifier under which the built-in spreadsheet server is registered.
inline constexpr const char* kSpreadsheetProgId = "Excel.Application";

// Registers the built-in spreadsheet server, which keeps the workbook that automation
// calls build and saves it as an .xlsx file. The program calls this once at start.
void registerSpreadsheetServer();

// How the server shows a saved workbook when it is made visible (the program opens it with
// the desktop's spreadsheet program). Until set, showing opens nothing.
void setWorkbookOpener(std::function<void(const QString& fileName)> opener);

} // namespace quorvant
