/*
 * Reads a page count, ad links and contact details out of a fetched page. The functions share one
 * search object that holds both the text and the pattern, so toPageText has to run first and each
 * search uses the pattern set last. Once pageCountOf finds the pagination block it replaces the
 * page text, so the links of the same page must be read before it.
 */
#include "harvest/Crawl.h"

#include "common/Cp1251.h"
#include "common/Error.h"
#include "harvest/Matcher.h"
#include "harvest/Patterns.h"

#include <charconv>

namespace quorvant {

void toPageText(std::string body, Matcher& regex)
{
    cp1251::fromUtf8InPlace(body);
    regex.setInput(std::move(body));
}

int pageCountOf(Matcher& regex)
{
    regex.setPattern(patterns().pagination);
    if (!regex.exec())
        return 1;
    std::string tail = regex.group1();
    if (tail.size() > 21) // the block's last 21 characters
        tail.erase(0, tail.size() - 21);
    regex.setInput(std::move(tail));
    regex.setPattern(patterns().lastPage);
    const std::string text = regex.exec() ? regex.group1() : regex.input();
    // An optional sign and decimal digits, the whole text, within 32 bits.
    std::string_view digits = text;
    // "+5" becomes "5", while "+-5" keeps its plus and is rejected below.
    if (digits.starts_with('+') && !digits.substr(1).starts_with('-'))
        digits.remove_prefix(1); // from_chars takes a minus sign only
    int count = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, count);
    // "12a" parses as 12 but stops at the "a", so it is refused; an empty text fails with an error
    // code.
    if (stop == end && error == std::errc())
        return count;
    throw Error("«" + cp1251::toUtf8(text) + "» на месте числа страниц "
        + (stop == end && error == std::errc::result_out_of_range ? "вне допустимого диапазона"
                                                                  : "не является целым числом"));
}

std::vector<std::string> adLinksOf(Matcher& regex, std::string_view root)
{
    std::vector<std::string> links;
    regex.setPattern(patterns().adLink);
    for (bool found = regex.exec(); found; found = regex.execNext())
        links.push_back(std::string(root) + regex.group1());
    return links;
}

int fillMatches(Matcher& regex, std::vector<std::string>& found, std::size_t limit)
{
    int matched = 0;
    // The limit counts this call's matches, not what `found` already holds: five matches with a
    // limit of 2 append two and return 5.
    for (bool more = regex.exec(); more; more = regex.execNext(), ++matched)
        if (static_cast<std::size_t>(matched) < limit)
            found.push_back(regex.group1());
    return matched;
}

AdContacts adContactsOf(Matcher& regex)
{
    AdContacts ad;
    regex.setPattern(patterns().companyName);
    const bool named = regex.exec();
    ad.name = regex.group1(); // empty without a match
    regex.setPattern(patterns().email);
    const int emails = fillMatches(regex, ad.emails, 2);
    regex.setPattern(patterns().phone);
    const int phones = fillMatches(regex, ad.phones, 2);
    ad.found = named || emails > 0 || phones > 0;
    return ad;
}

} // namespace quorvant
