/*
 * Finds the leftmost occurrence of a literal, by vector steps where the processor allows and by
 * memmem otherwise. findLiteral first settles literals under two bytes and those that cannot fit,
 * and the vector search relies on that. What is left at the end of the text goes to findPlain.
 */
#include "harvest/LiteralSearch.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANT_LITERAL_X86 1
#endif

namespace quorvant {
namespace {

std::size_t findPlain(std::string_view text, std::size_t from, std::string_view literal)
{
    const void* found = memmem(text.data() + from, text.size() - from, literal.data(), literal.size());
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                 : std::string_view::npos;
}

#ifdef QUORVANT_LITERAL_X86
__attribute__((target("avx2,bmi"))) std::size_t findAvx2(
    std::string_view text, std::size_t from, std::string_view literal)
{
    const std::size_t lastAt = literal.size() - 1;
    const __m256i first = _mm256_set1_epi8(literal.front());
    const __m256i last = _mm256_set1_epi8(literal.back());
    const char* const base = text.data();
    std::size_t at = from;
    // Each step reads 32 bytes from `at` and 32 from `at + lastAt`.
    for (; at + lastAt + 32 <= text.size(); at += 32) {
        const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at));
        const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at + lastAt));
        auto candidates = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(starts, first), _mm256_cmpeq_epi8(ends, last))));
        // Lowest bit first, so the first place that passes is the leftmost.
        while (candidates != 0) {
            const std::size_t place = at + static_cast<std::size_t>(_tzcnt_u32(candidates));
            // The end bytes already agree; for a two-byte literal nothing is left to compare.
            if (std::memcmp(base + place + 1, literal.data() + 1, lastAt - 1) == 0)
                return place;
            candidates &= candidates - 1;
        }
    }
    // Fewer than lastAt + 32 bytes remain. With 40 bytes of text, a 5-byte literal and from 0, one
    // step tests places 0 to 31 and this goes on from 32.
    return findPlain(text, at, literal);
}

bool haveAvx2()
{
    // _tzcnt_u32 needs BMI besides AVX2.
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return have;
}
#endif

} // namespace

std::size_t findLiteral(std::string_view text, std::size_t from, std::string_view literal)
{
    // In this order the subtraction cannot wrap.
    if (from > text.size() || literal.size() > text.size() - from)
        return std::string_view::npos;
    if (literal.size() < 2)
        return literal.empty() ? from : text.find(literal.front(), from);
#ifdef QUORVANT_LITERAL_X86
    if (haveAvx2())
        return findAvx2(text, from, literal);
#endif
    return findPlain(text, from, literal);
}

} // namespace quorvant
