#include "harvest/Crawl.h"

#include "common/Cp1251.h"
#include "common/Error.h"
#include "harvest/Matcher.h"
#include "harvest/Patterns.h"

#include <charconv>
#include <optional>

namespace quorvant {
namespace {

// An optional sign and decimal digits, the whole text, within 32 bits.
std::optional<int> decimalInt32(std::string_view text)
{
    if (text.starts_with('+') && !text.substr(1).starts_with('-'))
        text.remove_prefix(1); // from_chars takes a minus sign only
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

void toPageText(PageBuffer& buffer, Matcher& regex)
{
    cp1251::fromUtf8InPlace(buffer.text);
    regex.setInput(buffer.text);
}

int pageCountOf(Matcher& regex)
{
    regex.setPattern(patterns::pagination());
    if (!regex.exec())
        return 1;
    std::string tail = regex.group1();
    if (tail.size() > 21) // the block's last 21 characters
        tail.erase(0, tail.size() - 21);
    regex.setInput(std::move(tail));
    regex.setPattern(patterns::lastPage());
    const std::string text = regex.exec() ? regex.group1() : regex.input();
    const std::optional<int> count = decimalInt32(text);
    if (!count)
        throw Error("'" + cp1251::toUtf8(text) + "' is not a valid integer value");
    return *count;
}

std::vector<std::string> adLinksOf(Matcher& regex, std::string_view root)
{
    std::vector<std::string> links;
    regex.setPattern(patterns::adLink());
    for (bool found = regex.exec(); found; found = regex.execNext())
        links.push_back(std::string(root) + regex.group1());
    return links;
}

int fillMatches(Matcher& regex, std::vector<std::string>& found, std::size_t limit)
{
    int matched = 0;
    // Matches past the limit are still searched for, only not kept.
    for (bool more = regex.exec(); more; more = regex.execNext()) {
        if (static_cast<std::size_t>(matched) < limit)
            found.push_back(regex.group1());
        ++matched;
    }
    return matched;
}

AdContacts adContactsOf(Matcher& regex)
{
    AdContacts ad;
    regex.setPattern(patterns::companyName());
    const bool named = regex.exec();
    if (named)
        ad.name = regex.group1();
    regex.setPattern(patterns::email());
    const int emails = fillMatches(regex, ad.emails, 2);
    regex.setPattern(patterns::phone());
    const int phones = fillMatches(regex, ad.phones, 2);
    ad.found = named || emails > 0 || phones > 0;
    return ad;
}

} // namespace quorvant
