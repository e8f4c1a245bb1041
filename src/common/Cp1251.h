#pragma once

#include <QString>
#include <string>
#include <string_view>

// Windows-1251 is the program's text, held as bytes; Qt strings appear only at the screen's edge.
namespace quorvant::cp1251 {

// A page body to page text: one- to three-byte UTF-8 sequences are decoded, characters that
// Windows-1251 lacks become '?'. Broken text (a bad or missing continuation, a sequence cut by
// the end, a stray continuation byte, any four-byte form) gives an empty result.
std::string fromUtf8(std::string_view utf8);
// The same, in place: the text never grows, and a broken one is left empty.
void fromUtf8InPlace(std::string& text);

std::string toUtf8(std::string_view text);
QString toQString(std::string_view text);
std::string fromQString(const QString& text); // what the code page lacks becomes '?'
char fromUnicode(char16_t unit); // one UTF-16 code unit to its byte, '?' where the code page lacks it
char16_t toUnicode(unsigned char byte);

} // namespace quorvant::cp1251
