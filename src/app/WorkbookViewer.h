#pragma once

#include <QString>

#include <functional>

namespace quorvant {

// How a saved workbook is shown; the viewer returns whether a program took it. Until one is set
// (main sets openInSpreadsheetProgram), nothing is shown and nothing is missed.
void setWorkbookViewer(std::function<bool(const QString& fileName)> viewer);
bool showWorkbook(const QString& fileName); // false when a viewer was asked and no program took it

// Opens the file in the program the desktop names for workbooks; false when it names none or that
// program cannot be started. Says nothing on the terminal either way.
bool openInSpreadsheetProgram(const QString& fileName);

} // namespace quorvant
