#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvant {

// The listing page n (from 1) of an entered address, built by plain appending:
// "page_len100/" for page 1, "page_len100/page<n>/" after it.
std::string listingPageAddress(std::string_view entered, int page);

// The entered address up to and including the first occurrence of the suffix
// (case-sensitive); the whole address when the suffix does not occur.
std::string siteRoot(std::string_view entered, std::string_view suffix);

// A site root, parsed once: holds() tells whether an address starts with the root and still
// names its scheme, host and port (a captured path such as "@evil", ".evil" or ":81" would
// change the host). The ad phase asks it for every ad.
class SiteRoot {
public:
    explicit SiteRoot(std::string root);
    ~SiteRoot();

    const std::string& text() const { return root_; }
    bool holds(std::string_view address) const;

private:
    struct Authority;
    std::string root_;
    // A '/', '?' or '#' ends the server part within the root: every address that starts with
    // the root then names that server as it stands.
    bool serverClosed_ = false;
    std::unique_ptr<Authority> authority_; // empty when the root itself does not parse
};

} // namespace quorvant
