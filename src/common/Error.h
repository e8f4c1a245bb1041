#pragma once

#include <stdexcept>
#include <string>

namespace quorvant {

// The one error type that commands throw; its text is shown to the user as it stands
// (UTF-8), so it must read as a sentence of its own.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorvant
