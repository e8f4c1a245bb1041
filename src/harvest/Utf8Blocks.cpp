#include "harvest/Utf8Blocks.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANT_BLOCKS_X86 1
#endif

namespace quorvant::cp1251 {

#ifdef QUORVANT_BLOCKS_X86
namespace {

// For each 8-bit mask of bytes to keep: the positions of the kept bytes, packed to the front,
// and how many there are. Packing a half block is one shuffle with one of these.
struct PackTable {
    std::array<std::array<std::uint8_t, 8>, 256> positions {};
    std::array<std::uint8_t, 256> count {};
    constexpr PackTable()
    {
        for (unsigned mask = 0; mask < 256; ++mask) {
            unsigned n = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (mask & (1u << bit))
                    positions[mask][n++] = static_cast<std::uint8_t>(bit);
            }
            for (unsigned rest = n; rest < 8; ++rest)
                positions[mask][rest] = 0x80; // a shuffle index that yields zero
            count[mask] = static_cast<std::uint8_t>(n);
        }
    }
};
constexpr PackTable kPack;

__attribute__((target("ssse3"))) BlockProgress decodeSsse3(
    const unsigned char* in, const unsigned char* end, char* out)
{
    const __m128i leadD0 = _mm_set1_epi8(static_cast<char>(0xD0));
    const __m128i leadD1 = _mm_set1_epi8(static_cast<char>(0xD1));
    const __m128i topTwo = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i contTag = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i d1Offset = _mm_set1_epi8(0x70);
    const __m128i d0Less = _mm_set1_epi8(0x40);
    const __m128i upperHalf = _mm_set1_epi8(8);

    // Whether the block starts with the continuation of a lead that ended the block before
    // (and was decoded with it).
    unsigned carried = 0;
    // The byte after each block is read too, as the continuation of a lead in its last byte.
    while (end - in > 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        if (high == 0) { // nothing carried either: a carried continuation is above 0x7F
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            in += 16;
            out += 16;
            continue;
        }
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
        const __m128i isD0 = _mm_cmpeq_epi8(bytes, leadD0);
        const __m128i isLead = _mm_or_si128(isD0, _mm_cmpeq_epi8(bytes, leadD1));
        const auto leads = static_cast<unsigned>(_mm_movemask_epi8(isLead));
        const auto conts
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, topTwo), contTag)));
        const auto followed
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(next, topTwo), contTag)));
        // Every byte above 0x7F is a D0/D1 lead or a continuation, every lead is followed by a
        // continuation, and every continuation follows a lead.
        if (high != (leads | conts) || (leads & ~followed) != 0
            || conts != (((leads << 1) | carried) & 0xFFFFu))
            break;

        // D0 90..BF is А..п (0xC0..0xEF), D1 80..8F is р..я (0xF0..0xFF): the continuation
        // plus 0x30 or 0x70. Anything else comes out below 0xC0 and is left to the table.
        const __m128i offset = _mm_sub_epi8(d1Offset, _mm_and_si128(isD0, d0Less));
        const __m128i letters = _mm_add_epi8(next, offset);
        const auto inRange = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(letters, topTwo), topTwo)));
        if ((leads & ~inRange) != 0)
            break;

        const __m128i decoded = _mm_or_si128(_mm_and_si128(isLead, letters), _mm_andnot_si128(isLead, bytes));
        const unsigned keep = ~conts;
        const unsigned lowKeep = keep & 0xFFu;
        const unsigned highKeep = (keep >> 8) & 0xFFu;
        const __m128i lowOrder
            = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.positions[lowKeep].data()));
        const __m128i highOrder = _mm_add_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.positions[highKeep].data())), upperHalf);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(decoded, lowOrder));
        out += kPack.count[lowKeep];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(decoded, highOrder));
        out += kPack.count[highKeep];
        carried = leads >> 15;
        in += 16;
    }
    // A continuation already decoded with its lead is passed over.
    in += carried;
    return { in, out };
}

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

} // namespace
#endif

BlockProgress decodeCyrillicBlocks(const unsigned char* in, const unsigned char* end, char* out)
{
#ifdef QUORVANT_BLOCKS_X86
    if (haveSsse3())
        return decodeSsse3(in, end, out);
#endif
    return { in, out };
}

} // namespace quorvant::cp1251
