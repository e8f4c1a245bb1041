// The search object with each fixed pattern over any text: no crash, no endless search, and
// the matches are the ones plain text search finds.

#include "FuzzCheck.h"
#include "LazyMatch.h"
#include "harvest/Patterns.h"

#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using namespace quorvant;
    const std::array<const Pattern*, 6> fixed = { &patterns().pagination, &patterns().lastPage,
        &patterns().adLink, &patterns().companyName, &patterns().email, &patterns().phone };
    const Pattern& pattern = *fixed[data[0] % fixed.size()];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    Matcher regex;
    regex.setPattern(pattern);
    regex.setInput(text);
    FUZZ_CHECK(
        fuzz::engineMatches(regex, text.size() + 1) == fuzz::lazyMatches(text, fuzz::markersOf(pattern)));
    // Past the last match: no more, and no capture.
    FUZZ_CHECK(!regex.execNext());
    FUZZ_CHECK(regex.group1().empty());
    return 0;
}
