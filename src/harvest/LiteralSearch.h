#pragma once

#include <cstddef>
#include <string_view>

namespace quorvant {

// Where `literal` first occurs in `text` at or after `from`; npos when it does not. Meant for
// literals of a few dozen bytes in pages of many kilobytes: with AVX2 it tests 32 places at
// a time by the literal's first and last byte and compares the rest only where both agree.
std::size_t findLiteral(std::string_view text, std::size_t from, std::string_view literal);

} // namespace quorvant
