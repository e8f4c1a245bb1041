#pragma once

#include <string>

namespace quorvant {

// Why a file could not be written, from a system error code (errno), in Russian words a user
// can act on: "на диске не хватает места", "нет прав на запись", ... The table is the
// program's own, not the C library's message catalogue, so the words are Russian in every
// locale. A code without words of its own gives "системная ошибка N".
std::string failureReason(int code);

} // namespace quorvant
