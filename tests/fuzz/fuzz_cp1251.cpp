// Page bodies to page text and the way back: any bytes, no crash, and the result follows
// from a validity check written apart from the converter.

#include "FuzzCheck.h"
#include "common/Cp1251.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// One- to three-byte sequences with continuations of the form 10xxxxxx; anything else,
// four-byte forms and cut sequences included, is broken.
bool acceptable(std::string_view bytes)
{
    const auto continuation = [&](std::size_t at) {
        return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if (!continuation(i + k))
                return false;
        }
        i += length;
    }
    return true;
}

// The text acceptable bytes decode to, one code point at a time.
std::string decodedSlowly(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const auto next = [&](std::size_t k) { return static_cast<unsigned>(bytes[i + k]) & 0x3Fu; };
        unsigned code = lead;
        std::size_t length = 1;
        if (lead >= 0xE0) {
            code = ((lead & 0x0Fu) << 12) | (next(1) << 6) | next(2);
            length = 3;
        } else if (lead >= 0x80) {
            code = ((lead & 0x1Fu) << 6) | next(1);
            length = 2;
        }
        text.push_back(quorvant::cp1251::fromUnicode(static_cast<char16_t>(code)));
        i += length;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvant::cp1251;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = fromUtf8(bytes);
    FUZZ_CHECK(text.size() <= bytes.size());
    const bool wellFormed = acceptable(bytes);
    FUZZ_CHECK(text.empty() == (bytes.empty() || !wellFormed));
    if (wellFormed)
        FUZZ_CHECK(text == decodedSlowly(bytes));
    // Decoded text survives the way back and forth.
    FUZZ_CHECK(fromUtf8(toUtf8(text)) == text);

    // The same bytes read as Windows-1251 text round-trip through UTF-8 and through Qt.
    const std::string utf8 = toUtf8(bytes);
    FUZZ_CHECK(acceptable(utf8));
    FUZZ_CHECK(fromUtf8(utf8) == bytes);
    FUZZ_CHECK(fromQString(toQString(bytes)) == bytes);
    return 0;
}
