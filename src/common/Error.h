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

// The top-level error box's text: a full stop follows a last character above '.' (a UTF-8 tail
// byte too): "Disk full" becomes "Disk full.", "Done." and "..." stay.
inline std::string errorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

} // namespace quorvant
