#pragma once

#include <string>

namespace quorvant {

class Matcher;

// The never-shown page buffer: the body fetched last, then its page text in its place.
struct PageBuffer {
    std::string text;
};

// Turns the body held in the buffer into page text: decoded from UTF-8 into Windows-1251,
// stored back in the buffer and made the search object's input.
void toPageText(PageBuffer& buffer, Matcher& regex);

} // namespace quorvant
