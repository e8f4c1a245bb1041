#pragma once

#include "table/GridStore.h"

#include <QString>

namespace quorvant {

// Hands `table` (header row 0, distinct rows below) to the spreadsheet server registered as
// "Excel.Application", one automation call per setting: it formats a header row and one sheet
// row per table row, saves the workbook as `fileName` and makes the server visible. Errors of
// the server or of the calls end the export at that step and propagate as Error; every
// reference is released on every ending, and the server is never closed.
void exportWorkbook(const GridStore& table, const QString& fileName);

} // namespace quorvant
