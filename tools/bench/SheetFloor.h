#pragma once

#include "table/Row.h"

#include <span>

#include <array>
#include <string>
#include <vector>

namespace quorvant::bench {

// A cell as libxlsxwriter takes it: UTF-8 text, a number, or nothing (a formatted blank).
struct ReadyCell {
    std::string text;
    double number = 0;
    bool isNumber = false;
};
using ReadyRow = std::array<ReadyCell, 5>;

// The rows of `table` below its header as a type-3 save hands them to the library: text in
// UTF-8, phones of plain digits as numbers.
std::vector<ReadyRow> readyRows(std::span<const Row> table);

// libxlsxwriter alone writing the sheet of a type-3 save from cells made ready beforehand:
// the same widths, heights, formats and hidden grid lines, in its constant-memory mode or its
// default mode, its temporary files in `tmpdir`. False when the library fails.
bool writeSheetAlone(const std::vector<ReadyRow>& rows, const std::string& path, bool constantMemory,
    const std::string& tmpdir);

} // namespace quorvant::bench
