#pragma once

#include "table/Row.h"

#include <QString>

#include <span>

namespace quorvant {

inline constexpr int kMaxCellChars = 32767; // the most a sheet cell holds

// What the user is to learn of a workbook that was saved.
struct WorkbookReport {
    int cutCells = 0; // cells longer than kMaxCellChars, written cut to that length
    int escapedCells = 0; // cells with codes XML forbids, written as escapes (_x0000_ for a NUL)
};

// Saves `table` (header row 0, rows below) as an Office Open XML workbook named `fileName`, whatever its
// extension, through a ScratchFile; the same in every locale. Throws Error, leaving nothing open or on disk.
WorkbookReport exportWorkbook(std::span<const Row> table, const QString& fileName);

// What to tell after saving: where the workbook is if no program showed it (`shown` false), and
// which cells it holds otherwise than the table does. Empty when there is nothing to tell.
QString workbookNote(const QString& fileName, const WorkbookReport& report, bool shown);

} // namespace quorvant
