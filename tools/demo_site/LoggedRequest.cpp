/*
 * Looks up the headers of a logged request without regard to letter case; header() returns the
 * first match, or an empty string, which only hasHeader() can tell from a header with an empty
 * value.
 */
#include "DemoTypes.h"

#include <algorithm>
#include <cctype>

namespace quorvant::demo {
namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts are needed because tolower() is undefined for negative values other than EOF.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string LoggedRequest::header(std::string_view name) const
{
    for (const auto& [n, value] : headers)
        if (sameName(n, name))
            return value;
    return {};
}

bool LoggedRequest::hasHeader(std::string_view name) const
{
    return std::any_of(
        headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

} // namespace quorvant::demo
