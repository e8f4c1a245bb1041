#include "harvest/Utf8Blocks.h"

#include "harvest/Cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// The letters of U+0400..U+040F (D0 80..8F) and U+0450..U+045F (D1 90..9F), such as Ё and ё:
// the code page places them apart, so they are looked up by their low four bits.
struct OddLetters {
    std::array<char, 16> afterD0 {};
    std::array<char, 16> afterD1 {};
    OddLetters()
    {
        for (unsigned i = 0; i < 16; ++i) {
            afterD0[i] = fromUnicode(static_cast<char16_t>(0x0400 + i));
            afterD1[i] = fromUnicode(static_cast<char16_t>(0x0450 + i));
        }
    }
};

// 32 bytes at a time, and every two-byte form of U+0400..U+047F decoded here, the rarer
// letters by lookup; U+0460..U+047F, old letters the code page lacks, become '?'.
__attribute__((target("avx2"))) BlockProgress decodeAvx2(
    const unsigned char* in, const unsigned char* end, char* out)
{
    static const OddLetters odd;
    const __m256i afterD0
        = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(odd.afterD0.data())));
    const __m256i afterD1
        = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(odd.afterD1.data())));
    const __m256i leadD0 = _mm256_set1_epi8(static_cast<char>(0xD0));
    const __m256i leadD1 = _mm256_set1_epi8(static_cast<char>(0xD1));
    const __m256i topTwo = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i topThree = _mm256_set1_epi8(static_cast<char>(0xE0));
    const __m256i contTag = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i oldTag = _mm256_set1_epi8(static_cast<char>(0xA0));
    const __m256i lowFour = _mm256_set1_epi8(0x0F);
    const __m256i d1Offset = _mm256_set1_epi8(0x70);
    const __m256i d0Less = _mm256_set1_epi8(0x40);
    const __m256i missing = _mm256_set1_epi8('?');
    // Within each 128-bit lane, the second eight bytes are packed from positions 8..15.
    const __m256i groupBase = _mm256_setr_epi64x(0, 0x0808080808080808, 0, 0x0808080808080808);

    unsigned carried = 0; // as in decodeSsse3
    while (end - in > 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
            in += 32;
            out += 32;
            continue;
        }
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        const __m256i isD0 = _mm256_cmpeq_epi8(bytes, leadD0);
        const __m256i isD1 = _mm256_cmpeq_epi8(bytes, leadD1);
        const __m256i isLead = _mm256_or_si256(isD0, isD1);
        const auto leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(isLead));
        const auto conts = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, topTwo), contTag)));
        const auto followed = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(next, topTwo), contTag)));
        if (high != (leads | conts) || (leads & ~followed) != 0 || conts != ((leads << 1) | carried))
            break;

        // А..я by arithmetic as in decodeSsse3 (0xC0 and above); the rest by lookup or '?'.
        const __m256i offset = _mm256_sub_epi8(d1Offset, _mm256_and_si256(isD0, d0Less));
        const __m256i letters = _mm256_add_epi8(next, offset);
        const __m256i inRange = _mm256_cmpeq_epi8(_mm256_and_si256(letters, topTwo), topTwo);
        const __m256i low = _mm256_and_si256(next, lowFour);
        __m256i rare
            = _mm256_blendv_epi8(_mm256_shuffle_epi8(afterD1, low), _mm256_shuffle_epi8(afterD0, low), isD0);
        const __m256i old
            = _mm256_and_si256(isD1, _mm256_cmpeq_epi8(_mm256_and_si256(next, topThree), oldTag));
        rare = _mm256_blendv_epi8(rare, missing, old);
        const __m256i decoded = _mm256_blendv_epi8(bytes, _mm256_blendv_epi8(rare, letters, inRange), isLead);

        const std::uint32_t keep = ~conts;
        const unsigned g0 = keep & 0xFFu;
        const unsigned g1 = (keep >> 8) & 0xFFu;
        const unsigned g2 = (keep >> 16) & 0xFFu;
        const unsigned g3 = keep >> 24;
        const auto positions = [](unsigned group) {
            std::int64_t packed = 0;
            std::memcpy(&packed, kPack.positions[group].data(), sizeof packed);
            return packed;
        };
        const __m256i order = _mm256_add_epi8(
            _mm256_setr_epi64x(positions(g0), positions(g1), positions(g2), positions(g3)), groupBase);
        const __m256i packed = _mm256_shuffle_epi8(decoded, order);
        const __m128i lowLane = _mm256_castsi256_si128(packed);
        const __m128i highLane = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lowLane);
        out += kPack.count[g0];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(lowLane, lowLane));
        out += kPack.count[g1];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), highLane);
        out += kPack.count[g2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(highLane, highLane));
        out += kPack.count[g3];
        carried = leads >> 31;
        in += 32;
    }
    in += carried;
    return { in, out };
}

BlockDecoder& chosenDecoder()
{
    static BlockDecoder chosen = bestBlockDecoder();
    return chosen;
}

} // namespace
#endif

BlockDecoder bestBlockDecoder()
{
#ifdef QUORVANT_BLOCKS_X86
    if (__builtin_cpu_supports("avx2"))
        return BlockDecoder::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return BlockDecoder::Ssse3;
#endif
    return BlockDecoder::None;
}

void useBlockDecoder(BlockDecoder decoder)
{
#ifdef QUORVANT_BLOCKS_X86
    chosenDecoder() = decoder;
#else
    (void)decoder;
#endif
}

BlockProgress decodeCyrillicBlocks(const unsigned char* in, const unsigned char* end, char* out)
{
#ifdef QUORVANT_BLOCKS_X86
    switch (chosenDecoder()) {
    case BlockDecoder::Avx2:
        return decodeAvx2(in, end, out);
    case BlockDecoder::Ssse3:
        return decodeSsse3(in, end, out);
    case BlockDecoder::None:
        break;
    }
#endif
    return { in, out };
}

} // namespace quorvant::cp1251
