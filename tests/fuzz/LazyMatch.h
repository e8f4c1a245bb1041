#pragma once

#include "harvest/Matcher.h"

#include <string>
#include <string_view>
#include <vector>

// What a fixed pattern "OPEN(.*?)CLOSE" finds, worked out with plain text search: the
// leftmost opening that has a closing after it, the capture up to the first such closing,
// the next search from the end of that match. The fuzz targets hold the engine to it.
namespace fuzz {

struct Markers {
    std::string open, close;
};

inline Markers markersOf(const quorvant::Pattern& pattern)
{
    const std::string& expression = pattern.expression();
    const std::size_t group = expression.find("(.*?)");
    return { expression.substr(0, group), expression.substr(group + 5) };
}

inline std::vector<std::string> lazyMatches(std::string_view text, const Markers& m)
{
    std::vector<std::string> captures;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find(m.open, from);
        if (open == std::string_view::npos)
            return captures;
        const std::size_t close = text.find(m.close, open + m.open.size());
        if (close == std::string_view::npos)
            return captures; // a later opening has no closing after it either
        captures.emplace_back(text.substr(open + m.open.size(), close - open - m.open.size()));
        from = close + m.close.size();
    }
}

// The same through the engine: the first match, then every next one.
inline std::vector<std::string> engineMatches(quorvant::Matcher& regex, std::size_t bound)
{
    std::vector<std::string> captures;
    for (bool found = regex.exec(); found; found = regex.execNext()) {
        captures.push_back(regex.group1());
        if (captures.size() > bound)
            break; // more matches than the text has bytes: the search does not move on
    }
    return captures;
}

} // namespace fuzz
