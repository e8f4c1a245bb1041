#include "common/Error.h"

namespace quorvant {

std::string errorBoxText(const std::string& message)
{
    if (message.empty())
        return message;
    // Compare as unsigned bytes: a UTF-8 tail byte is above '.', like any letter.
    const auto last = static_cast<unsigned char>(message.back());
    if (last > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

} // namespace quorvant
