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
// and how many there are. Packing eight bytes is one shuffle with one of these.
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

std::uint64_t packPositions(unsigned group)
{
    std::uint64_t positions = 0;
    std::memcpy(&positions, kPack.positions[group].data(), sizeof positions);
    return positions;
}

// The letters of U+0400..U+040F (D0 80..8F) and U+0450..U+045F (D1 90..9F), such as Ё and ё:
// the code page places them apart, so they are looked up by their low four bits. Each table
// is repeated for every 16-byte lane of the widest vector.
struct OddLetters {
    std::array<char, 64> afterD0 {};
    std::array<char, 64> afterD1 {};
    OddLetters()
    {
        for (unsigned i = 0; i < 64; ++i) {
            afterD0[i] = fromUnicode(static_cast<char16_t>(0x0400 + i % 16));
            afterD1[i] = fromUnicode(static_cast<char16_t>(0x0450 + i % 16));
        }
    }
};
const OddLetters& oddLetters()
{
    static const OddLetters odd;
    return odd;
}

// What of a block decodes here, from its bit masks (bit i for byte i): every byte above 0x7F
// must be a D0/D1 lead or a continuation, every lead followed by a continuation (`followed`
// tells which bytes are), every continuation preceded by a lead (the first one by the lead
// that ended the block before, when `carried`), and no byte `unusable` for another reason.
// Either the whole block decodes, or the bytes before the first that does not: up to there
// all of these hold, so the caller decodes that much and stops at a character's start.
template <typename Mask> struct BlockCheck {
    Mask keep; // the bytes to write: all but the continuations, within the part that decodes
    unsigned length; // how many bytes decode
    bool whole;
};
template <typename Mask, unsigned Width>
BlockCheck<Mask> checkBlock(Mask high, Mask leads, Mask conts, Mask followed, Mask carried, Mask unusable)
{
    constexpr Mask all = Width == sizeof(Mask) * 8 ? ~Mask(0) : Mask((Mask(1) << Width) - 1);
    const Mask bad
        = ((high ^ (leads | conts)) | (leads & ~followed) | (conts ^ ((leads << 1) | carried)) | unusable)
        & all;
    if (bad == 0)
        return { Mask(~conts & all), Width, true };
    const auto length = static_cast<unsigned>(__builtin_ctzll(bad));
    return { Mask(~conts & ((Mask(1) << length) - 1)), length, false };
}

// 16 bytes at a time: ASCII and А..я (U+0410..U+044F); anything else is left to the caller.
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
        // D0 90..BF is А..п (0xC0..0xEF), D1 80..8F is р..я (0xF0..0xFF): the continuation
        // plus 0x30 or 0x70. Anything else comes out below 0xC0 and is left to the caller.
        const __m128i offset = _mm_sub_epi8(d1Offset, _mm_and_si128(isD0, d0Less));
        const __m128i letters = _mm_add_epi8(next, offset);
        const auto inRange = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(letters, topTwo), topTwo)));
        const auto check = checkBlock<unsigned, 16>(high, leads, conts, followed, carried, leads & ~inRange);

        const __m128i decoded = _mm_or_si128(_mm_and_si128(isLead, letters), _mm_andnot_si128(isLead, bytes));
        const unsigned lowKeep = check.keep & 0xFFu;
        const unsigned highKeep = (check.keep >> 8) & 0xFFu;
        const __m128i lowOrder = _mm_cvtsi64_si128(static_cast<long long>(packPositions(lowKeep)));
        const __m128i highOrder
            = _mm_add_epi8(_mm_cvtsi64_si128(static_cast<long long>(packPositions(highKeep))), upperHalf);
        // The stores reach the block's end: part of a block is packed aside, so that in place
        // they cannot overwrite the bytes after that part, which are still to be read.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): only what is stored is read
        std::array<char, 16> aside;
        char* const target = check.whole ? out : aside.data();
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target), _mm_shuffle_epi8(decoded, lowOrder));
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(target + kPack.count[lowKeep]), _mm_shuffle_epi8(decoded, highOrder));
        const unsigned written = kPack.count[lowKeep] + kPack.count[highKeep];
        in += check.length;
        if (!check.whole) {
            std::memcpy(out, aside.data(), written);
            return { in, out + written }; // whatever was carried is within that part
        }
        out += written;
        carried = leads >> 15;
    }
    // A continuation already decoded with its lead is passed over.
    in += carried;
    return { in, out };
}

// 32 bytes at a time, and every two-byte form of U+0400..U+047F: А..я by arithmetic as in
// decodeSsse3, the rarer letters by lookup, and U+0460..U+047F, old letters the code page
// lacks, as '?'.
__attribute__((target("avx2"))) BlockProgress decodeAvx2(
    const unsigned char* in, const unsigned char* end, char* out)
{
    const OddLetters& odd = oddLetters();
    const __m256i afterD0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd.afterD0.data()));
    const __m256i afterD1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd.afterD1.data()));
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

    std::uint32_t carried = 0; // as in decodeSsse3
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
        const auto check = checkBlock<std::uint32_t, 32>(high, leads, conts, followed, carried, 0);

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

        const unsigned g0 = check.keep & 0xFFu;
        const unsigned g1 = (check.keep >> 8) & 0xFFu;
        const unsigned g2 = (check.keep >> 16) & 0xFFu;
        const unsigned g3 = check.keep >> 24;
        const __m256i order = _mm256_add_epi8(
            _mm256_setr_epi64x(static_cast<long long>(packPositions(g0)),
                static_cast<long long>(packPositions(g1)), static_cast<long long>(packPositions(g2)),
                static_cast<long long>(packPositions(g3))),
            groupBase);
        const __m256i packed = _mm256_shuffle_epi8(decoded, order);
        const __m128i lowLane = _mm256_castsi256_si128(packed);
        const __m128i highLane = _mm256_extracti128_si256(packed, 1);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): as in decodeSsse3
        std::array<char, 32> aside;
        char* target = check.whole ? out : aside.data();
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target), lowLane);
        target += kPack.count[g0];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target), _mm_unpackhi_epi64(lowLane, lowLane));
        target += kPack.count[g1];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target), highLane);
        target += kPack.count[g2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target), _mm_unpackhi_epi64(highLane, highLane));
        target += kPack.count[g3];
        in += check.length;
        if (!check.whole) {
            const auto written = static_cast<std::size_t>(target - aside.data());
            std::memcpy(out, aside.data(), written);
            return { in, out + written };
        }
        out = target;
        carried = leads >> 31;
    }
    in += carried;
    return { in, out };
}

// 64 bytes at a time as decodeAvx2 does, the continuations dropped by one compress.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) BlockProgress decodeAvx512(
    const unsigned char* in, const unsigned char* end, char* out)
{
    const OddLetters& odd = oddLetters();
    const __m512i afterD0 = _mm512_loadu_si512(odd.afterD0.data());
    const __m512i afterD1 = _mm512_loadu_si512(odd.afterD1.data());
    const __m512i leadD0 = _mm512_set1_epi8(static_cast<char>(0xD0));
    const __m512i leadD1 = _mm512_set1_epi8(static_cast<char>(0xD1));
    const __m512i topTwo = _mm512_set1_epi8(static_cast<char>(0xC0));
    const __m512i topThree = _mm512_set1_epi8(static_cast<char>(0xE0));
    const __m512i contTag = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i oldTag = _mm512_set1_epi8(static_cast<char>(0xA0));
    const __m512i lowFour = _mm512_set1_epi8(0x0F);
    const __m512i d1Offset = _mm512_set1_epi8(0x70);
    const __m512i d0Less = _mm512_set1_epi8(0x40);
    const __m512i missing = _mm512_set1_epi8('?');

    std::uint64_t carried = 0; // as in decodeSsse3
    while (end - in > 64) {
        const __m512i bytes = _mm512_loadu_si512(in);
        const std::uint64_t high = _mm512_movepi8_mask(bytes);
        if (high == 0) {
            _mm512_storeu_si512(out, bytes);
            in += 64;
            out += 64;
            continue;
        }
        const __m512i next = _mm512_loadu_si512(in + 1);
        const std::uint64_t d0 = _mm512_cmpeq_epi8_mask(bytes, leadD0);
        const std::uint64_t d1 = _mm512_cmpeq_epi8_mask(bytes, leadD1);
        const std::uint64_t leads = d0 | d1;
        const std::uint64_t conts = _mm512_cmpeq_epi8_mask(_mm512_and_si512(bytes, topTwo), contTag);
        const std::uint64_t followed = _mm512_cmpeq_epi8_mask(_mm512_and_si512(next, topTwo), contTag);
        const auto check = checkBlock<std::uint64_t, 64>(high, leads, conts, followed, carried, 0);

        const __m512i plain = _mm512_add_epi8(next, d1Offset);
        const __m512i letters = _mm512_mask_sub_epi8(plain, d0, plain, d0Less);
        const std::uint64_t inRange = _mm512_cmpge_epu8_mask(letters, topTwo);
        const __m512i low = _mm512_and_si512(next, lowFour);
        __m512i rare = _mm512_mask_blend_epi8(
            d0, _mm512_shuffle_epi8(afterD1, low), _mm512_shuffle_epi8(afterD0, low));
        const std::uint64_t old = d1 & _mm512_cmpeq_epi8_mask(_mm512_and_si512(next, topThree), oldTag);
        rare = _mm512_mask_blend_epi8(old, rare, missing);
        const __m512i decoded
            = _mm512_mask_blend_epi8(leads, bytes, _mm512_mask_blend_epi8(inRange, rare, letters));

        in += check.length;
        if (!check.whole) { // only the bytes of that part, as in decodeSsse3
            _mm512_mask_compressstoreu_epi8(out, check.keep, decoded);
            return { in, out + _mm_popcnt_u64(check.keep) };
        }
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(check.keep, decoded));
        out += _mm_popcnt_u64(check.keep);
        carried = leads >> 63;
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
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2"))
        return BlockDecoder::Avx512;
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

int blockBytes()
{
#ifdef QUORVANT_BLOCKS_X86
    switch (chosenDecoder()) {
    case BlockDecoder::Avx512:
        return 64;
    case BlockDecoder::Avx2:
        return 32;
    case BlockDecoder::Ssse3:
        return 16;
    case BlockDecoder::None:
        break;
    }
#endif
    return 0;
}

BlockProgress decodeCyrillicBlocks(const unsigned char* in, const unsigned char* end, char* out)
{
#ifdef QUORVANT_BLOCKS_X86
    switch (chosenDecoder()) {
    case BlockDecoder::Avx512:
        return decodeAvx512(in, end, out);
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
