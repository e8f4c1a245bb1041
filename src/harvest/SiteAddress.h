#pragma once

#include <string>
#include <string_view>

namespace quorvant {

// What decides which server an address reaches and as whom, as the HTTP client reads it
// (libcurl): empty where absent, the scheme's own port where none is spelt out.
struct Server {
    std::string scheme, user, password, host, port;
    bool operator==(const Server&) const = default;
};
// Throws FetchError (Connection, as libcurl's own refusal would be) when libcurl cannot read it.
Server serverOf(std::string_view address);

// Listing page n (from 1): "page_len100/" appended, and "page<n>/" after page 1.
std::string listingPageAddress(std::string_view entered, int page);

// The entered address up to its first suffix (case-sensitive) included; all of it without one.
std::string siteRoot(std::string_view entered, std::string_view suffix);

// Whether an address starts with the site root and reaches the root's server, as whom it does
// (a captured path such as "@evil", ".evil" or ":81" would change the host; an address libcurl
// cannot read reaches none). The ad phase asks it for every ad.
bool onSite(std::string_view root, std::string_view address);

} // namespace quorvant
