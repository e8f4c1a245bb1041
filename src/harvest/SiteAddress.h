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

// True when the address starts with the site root and still names the root's scheme, host
// and port: a captured path such as "@evil", ".evil" or ":81" would change the host.
bool sameSite(std::string_view root, std::string_view address);

// The same test against one root, parsed once: the ad phase asks it for every ad.
class SiteRoot {
public:
    explicit SiteRoot(std::string root);
    ~SiteRoot();
    SiteRoot(const SiteRoot&) = delete;
    SiteRoot& operator=(const SiteRoot&) = delete;

    const std::string& text() const { return root_; }
    bool holds(std::string_view address) const;

private:
    struct Authority;
    std::string root_;
    // Whether the root's server part ends within the root (a '/', '?' or '#' follows it):
    // then every address that starts with the root names that server as it stands.
    bool serverClosed_ = false;
    std::unique_ptr<Authority> authority_; // empty when the root itself does not parse
};

} // namespace quorvant
