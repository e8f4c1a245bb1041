#pragma once

#include "table/GridStore.h"

#include <span>
#include <string>

namespace quorvant {

inline constexpr int kTableColumns = 5;
inline constexpr int kTableColWidth = 80;

// The tables' header, Windows-1251: "Имя", "E-mail1", "E-mail2", "Телефон1", "Телефон2".
const char* headerText(int col);

// The reset: 2 rows, 1 fixed row, 5 columns, no fixed column (counts first, so that every step
// is a valid layout), the header in row 0, every column 80 pixels wide; row 1 trails empty.
void resetTable(GridStore& grid);

// Appends one ad's row by the append rule: the name, the first two e-mails, the first two
// phones. A column given nothing keeps what it held (a text typed into the trailing row).
void appendResultsRow(GridStore& grid, std::string name, std::span<const std::string> emails,
    std::span<const std::string> phones);

} // namespace quorvant
