#pragma once

#include "table/Row.h"

#include <QString>

#include <functional>
#include <span>

namespace quorvant {

inline constexpr int kMaxCellChars = 32767; // the most a sheet cell holds

// What the user is to learn of a workbook that was saved.
struct WorkbookReport {
    int cutCells = 0; // cells longer than kMaxCellChars, written cut to that length
    bool unopened = false; // a program was asked to show the saved workbook and none took it
};

// Saves `table` (header row 0, rows below) as an Office Open XML workbook named `fileName`,
// whatever its extension, row by row through a ScratchFile; then the opener shows it. Failures
// throw Error naming the file and the reason, and leave an existing file of that name as it was.
WorkbookReport exportWorkbook(std::span<const Row> table, const QString& fileName);

// How a saved workbook is shown; returns whether a program took it. Until set, nothing is shown.
void setWorkbookOpener(std::function<bool(const QString& fileName)> opener);

// What to tell after saving: where the file is if nothing showed it, and how many cells were cut.
QString workbookNote(const QString& fileName, const WorkbookReport& report);

} // namespace quorvant
