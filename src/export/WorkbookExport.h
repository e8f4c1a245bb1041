#pragma once

#include "table/GridStore.h"

#include <QString>

#include <functional>

namespace quorvant {

// The most characters a sheet cell holds.
inline constexpr int kMaxCellChars = 32767;

// What the user is to learn of a workbook that was saved.
struct WorkbookReport {
    int cutCells = 0; // cells longer than kMaxCellChars, written cut to that length
    bool unopened = false; // a program was asked to show the saved workbook and none took it
};

// Hands `table` (header row 0, distinct rows below) to the spreadsheet server of
// "Excel.Application", one automation call per setting: it formats a header row and one sheet
// row per table row, saves the workbook as `fileName`, makes the server visible and has the
// opener show the saved file. Errors of the server or of the calls end the export at that
// step and propagate as Error; every reference is released on every ending, and the server
// is never closed.
WorkbookReport exportWorkbook(const GridStore& table, const QString& fileName);

// How a saved workbook is shown (the program opens it with the desktop's spreadsheet
// program); returns whether a program took it. Until set, nothing is shown.
void setWorkbookOpener(std::function<bool(const QString& fileName)> opener);

// What to tell the user after saving `fileName`: where it is when no program showed it, and
// how many cells were cut; empty when there is nothing to tell.
QString workbookNote(const QString& fileName, const WorkbookReport& report);

} // namespace quorvant
