#pragma once

#include <QString>

#include <functional>

namespace quorvant {

// How a saved workbook is shown; the viewer returns whether a program took it. Until one is
// set (main sets openInSpreadsheetProgram), nothing is shown and nothing is missed. Tests set
// their own.
void setWorkbookViewer(std::function<bool(const QString& fileName)> viewer);

// Shows a saved workbook through the viewer set: false when one was asked and no program took it.
bool showWorkbook(const QString& fileName);

// Opens the file in the desktop's spreadsheet program; false when there is none. Says nothing
// on the terminal either way.
bool openInSpreadsheetProgram(const QString& fileName);

} // namespace quorvant
