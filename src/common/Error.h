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

// The text of the top-level error box: a full stop is added when the text ends in a
// character above '.' (a UTF-8 tail byte included), so "Disk full" becomes "Disk full." and
// "Done." or "..." stay.
inline std::string errorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

} // namespace quorvant
