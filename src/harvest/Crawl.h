#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvant {

class Matcher;

// Decodes a body into Windows-1251 page text in place and makes it the search object's input.
void toPageText(std::string body, Matcher& regex);

// The page count from the first listing page's text (the search object's input): 1 without
// the pagination block, else the last-page number in the block's last 21 characters (or that
// tail itself), which are left as the input. Not a decimal 32-bit integer: throws Error
// quoting the text («<text>» ...).
int pageCountOf(Matcher& regex);

// Site root + path for every ad link on the page, in page order.
std::vector<std::string> adLinksOf(Matcher& regex, std::string_view root);

// Appends group 1 of the first `limit` matches of the pattern set to `found`; later matches
// are still searched. Returns how many matched.
int fillMatches(Matcher& regex, std::vector<std::string>& found, std::size_t limit);

// What one ad page gives the results table: the first company name, e-mails and phones.
struct AdContacts {
    std::string name;
    std::vector<std::string> emails, phones;
    bool found = false; // anything matched, even empty: the ad gets a row, with an empty name if need be
};

AdContacts adContactsOf(Matcher& regex);

} // namespace quorvant
