#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvant {

class GridStore;
class TRegExpr;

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

// The page count from the first listing page's text (the search object's input):
// 1 without the pagination block; otherwise the last-page number taken from the last
// 21 characters of the block (or the tail itself). Leaves the tail as the input.
// A text that is not a decimal 32-bit integer throws Error("'<text>' is not a valid integer value").
int pageCountOf(TRegExpr& regex);

// Appends site root + path for every ad link on the page (the search object's input)
// to the list by the append rule (column 0).
void collectAdLinks(TRegExpr& regex, std::string_view root, GridStore& links);

// Writes capture group 1 of the pattern set in the search object into the current row of
// the table, columns first .. limit-1, one match each; later matches are still searched.
void FillMatches(TRegExpr& regex, GridStore& table, int firstCol, int colLimit);

// One ad page (the search object's input): the company name opens a row; e-mails go to
// columns 1-2, phones to 3-4. A page without a name but with an e-mail or a phone gets a
// row with an empty name; a page with nothing found gives no row. Returns whether a row
// was appended.
bool extractAd(TRegExpr& regex, GridStore& results);

} // namespace quorvant
