/*
 * Converts between Windows-1251 bytes, UTF-8 and Qt's UTF-16 strings. One table gives the
 * character of each byte from 0x80 up, and the reverse map is filled from that same table, so the
 * two directions agree. UTF-8 input goes through decode, which writes its result over its own
 * input, while toUtf8 takes the way through a QString.
 */
#include "common/Cp1251.h"

#include <array>

namespace quorvant::cp1251 {
namespace {

// Bytes 0x80..0xFF; 0x98, unassigned, round-trips as U+0098 as the system's conversion does.
// clang-format off
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

// The reverse map over the whole BMP, built once: 64 KiB, one lookup a character.
const std::array<unsigned char, 0x10000>& reverse()
{
    static const auto table = [] {
        std::array<unsigned char, 0x10000> byte {};
        // Whatever the two loops below do not set stays '?', which is how characters outside the
        // code page get their substitute.
        byte.fill('?');
        for (unsigned i = 0; i < 0x80; ++i)
            byte[i] = static_cast<unsigned char>(i);
        // Index 64 holds U+0410, so byte[0x0410] becomes 0x80 + 64 = 0xC0.
        for (unsigned i = 0; i < kHighHalf.size(); ++i)
            byte[kHighHalf[i]] = static_cast<unsigned char>(0x80 + i);
        return byte;
    }();
    return table;
}

constexpr bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Decodes in place (the output never runs ahead); returns the output's end, nullptr if broken.
char* decode(char* const text, std::size_t size)
{
    // Read as unsigned, since a plain char may be negative from 0x80 up and would spoil the
    // comparisons and shifts below.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* const end = p + size;
    char* w = text;
    const auto& table = reverse();
    // D0 90 gives (0x10 << 6) | 0x10 = 0x0410, which the table turns into the single byte 0xC0.
    // The remaining length is tested before p[1] or p[2] is read, so a sequence cut by the end
    // falls through to the failure branch. Three bytes yield at most 0xFFFF, the table's last
    // index.
    while (p < end) {
        const unsigned b = p[0];
        if (b < 0x80) {
            *w++ = static_cast<char>(b);
            p += 1;
        } else if ((b & 0xE0) == 0xC0 && end - p >= 2 && isContinuation(p[1])) {
            *w++ = static_cast<char>(table[((b & 0x1Fu) << 6) | (p[1] & 0x3Fu)]);
            p += 2;
        } else if ((b & 0xF0) == 0xE0 && end - p >= 3 && isContinuation(p[1]) && isContinuation(p[2])) {
            *w++ = static_cast<char>(table[((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu)]);
            p += 3;
        } else {
            // The start of the buffer may already be overwritten here, so the caller cannot fall
            // back on the original text.
            return nullptr;
        }
    }
    return w;
}

} // namespace

char16_t toUnicode(unsigned char byte)
{
    return byte < 0x80 ? char16_t(byte) : kHighHalf[byte - 0x80];
}

char fromUnicode(char16_t unit)
{
    // No range check is needed: the table has an entry for every value a char16_t can hold.
    return static_cast<char>(reverse()[unit]);
}

std::string fromUtf8(std::string_view utf8)
{
    std::string out(utf8);
    fromUtf8InPlace(out);
    return out;
}

void fromUtf8InPlace(std::string& text)
{
    const char* const end = decode(text.data(), text.size());
    // Empty input is not a failure: decode returns its start pointer, and the size comes out as 0
    // either way.
    text.resize(end ? static_cast<std::size_t>(end - text.data()) : 0);
}

std::string toUtf8(std::string_view text)
{
    return toQString(text).toStdString();
}

QString toQString(std::string_view text)
{
    // Each byte becomes exactly one UTF-16 unit, so the loop fills the whole uninitialized string.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* w = out.data();
    for (const char c : text)
        *w++ = QChar(toUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string fromQString(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character the code page lacks: one '?', for its second half.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.push_back(fromUnicode(text.at(i).unicode()));
    }
    return out;
}

} // namespace quorvant::cp1251
