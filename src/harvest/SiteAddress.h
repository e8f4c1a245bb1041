#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvant {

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
    std::optional<std::string> server_; // scheme, user, password, host, port; none if it does not parse
};

} // namespace quorvant
