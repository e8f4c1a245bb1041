#pragma once

#include <array>
#include <string>

namespace quorvant {

inline constexpr int kTableColumns = 5;

// One row of a results table: name, e-mail 1, e-mail 2, phone 1, phone 2, as Windows-1251 bytes.
using Row = std::array<std::string, kTableColumns>;

// "Имя", "E-mail1", "E-mail2", "Телефон1", "Телефон2", Windows-1251.
const Row& headerRow();

} // namespace quorvant
