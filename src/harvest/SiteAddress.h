#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvant {

// What follows "://" up to the path, the query or the fragment, as it stands: the part that names
// the server (empty, at the end, without "://").
std::string_view serverPartOf(std::string_view address);

// An address's server as the HTTP client reads it (libcurl): its host, its port (the scheme's
// own when none is spelt out), and all that decides which server it reaches and as whom.
struct Server {
    std::string host, port;
    std::string identity; // scheme, user, password, host and port, each with whether it is there
};
// Throws FetchError (Connection, as libcurl's own refusal would be) when libcurl cannot read it.
Server serverOf(std::string_view address);

// Listing page n (from 1): "page_len100/" appended, and "page<n>/" after page 1.
std::string listingPageAddress(std::string_view entered, int page);

// The entered address up to its first suffix (case-sensitive) included; all of it without one.
std::string siteRoot(std::string_view entered, std::string_view suffix);

// A site root, parsed once: holds() tells whether an address starts with the root and still
// names its scheme, host and port (a captured path such as "@evil", ".evil" or ":81" would
// change the host). The ad phase asks it for every ad.
class SiteRoot {
public:
    explicit SiteRoot(std::string root);

    const std::string& text() const { return root_; }
    bool holds(std::string_view address) const;

private:
    std::string root_;
    // A '/', '?' or '#' ends the server part within the root: every address that starts with
    // the root then names that server as it stands.
    bool serverClosed_ = false;
    std::optional<std::string> server_; // its identity; none if it does not parse
};

} // namespace quorvant
