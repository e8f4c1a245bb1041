#include "harvest/Crawl.h"

#include "common/Error.h"
#include "harvest/Cp1251.h"
#include "harvest/Patterns.h"
#include "harvest/TRegExpr.h"
#include "table/GridStore.h"

#include <curl/curl.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace quorvant {
namespace {

constexpr std::size_t kPaginationTailLength = 21;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// What decides which server an address reaches, and as whom.
struct Authority {
    std::optional<std::string> scheme, user, password, host, port;
    bool operator==(const Authority&) const = default;
};

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK)
        return std::nullopt;
    const std::unique_ptr<char, CurlTextDeleter> text(raw);
    return std::string(text.get());
}

// Parsed as the HTTP client will parse it; nothing when it does not parse.
std::optional<Authority> authorityOf(std::string_view address)
{
    if (address.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return std::nullopt;
    const std::string text(address);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
        return std::nullopt;
    Authority authority;
    authority.scheme = urlPart(url.get(), CURLUPART_SCHEME, 0);
    authority.user = urlPart(url.get(), CURLUPART_USER, 0);
    authority.password = urlPart(url.get(), CURLUPART_PASSWORD, 0);
    authority.host = urlPart(url.get(), CURLUPART_HOST, 0);
    // ":80" spelt out reaches the same server as no port at all.
    authority.port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!authority.scheme || !authority.host)
        return std::nullopt;
    return authority;
}

// An optional sign and decimal digits, the whole text, within 32 bits.
std::optional<int> decimalInt32(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    const std::int64_t limit
        = negative ? -std::int64_t(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

std::string listingPageAddress(std::string_view entered, int page)
{
    std::string address(entered);
    address += "page_len100/";
    if (page > 1)
        address += "page" + std::to_string(page) + "/";
    return address;
}

std::string siteRoot(std::string_view entered, std::string_view suffix)
{
    const std::size_t at = entered.find(suffix);
    if (at == std::string_view::npos)
        return std::string(entered);
    return std::string(entered.substr(0, at + suffix.size()));
}

bool sameSite(std::string_view root, std::string_view address)
{
    return SiteRoot(std::string(root)).holds(address);
}

struct SiteRoot::Authority : quorvant::Authority { };

SiteRoot::SiteRoot(std::string root)
    : root_(std::move(root))
{
    if (const std::optional<quorvant::Authority> parsed = authorityOf(root_))
        authority_ = std::make_unique<Authority>(Authority { *parsed });
    const std::size_t server = root_.find("://");
    serverClosed_
        = server != std::string::npos && root_.find_first_of("/?#", server + 3) != std::string::npos;
}

SiteRoot::~SiteRoot() = default;

bool SiteRoot::holds(std::string_view address) const
{
    if (!authority_ || !address.starts_with(root_))
        return false;
    if (serverClosed_)
        return true; // nothing after the root can reach back into its server part
    const std::optional<quorvant::Authority> addressAuthority = authorityOf(address);
    return addressAuthority && *addressAuthority == *authority_;
}

int pageCountOf(TRegExpr& regex)
{
    regex.setPattern(patterns::pagination());
    if (!regex.exec())
        return 1;
    std::string tail = regex.group1();
    if (tail.size() > kPaginationTailLength)
        tail.erase(0, tail.size() - kPaginationTailLength);
    regex.setInput(std::move(tail));
    regex.setPattern(patterns::lastPage());
    const std::string text = regex.exec() ? regex.group1() : regex.input();
    const std::optional<int> count = decimalInt32(text);
    if (!count)
        throw Error("'" + cp1251::toUtf8(text) + "' is not a valid integer value");
    return *count;
}

void collectAdLinks(TRegExpr& regex, std::string_view root, GridStore& links)
{
    regex.setPattern(patterns::adLink());
    for (bool found = regex.exec(); found; found = regex.execNext()) {
        links.appendRow();
        links.setCell(0, links.currentRow(), std::string(root) + regex.group1());
    }
}

void FillMatches(TRegExpr& regex, GridStore& table, int firstCol, int colLimit)
{
    int col = firstCol;
    // Matches past the limit are still searched for, only not written.
    for (bool found = regex.exec(); found; found = regex.execNext()) {
        if (col < colLimit)
            table.setCell(col, table.currentRow(), regex.group1());
        ++col;
    }
}

bool extractAd(TRegExpr& regex, GridStore& results)
{
    regex.setPattern(patterns::companyName());
    std::string name;
    if (regex.exec()) {
        name = regex.group1();
    } else {
        // No name: the ad still gets a row of its own when it has a contact to show.
        regex.setPattern(patterns::email());
        bool hasContact = regex.exec();
        if (!hasContact) {
            regex.setPattern(patterns::phone());
            hasContact = regex.exec();
        }
        if (!hasContact)
            return false;
    }
    results.appendRow();
    results.setCell(0, results.currentRow(), std::move(name));
    regex.setPattern(patterns::email());
    FillMatches(regex, results, 1, 3);
    regex.setPattern(patterns::phone());
    FillMatches(regex, results, 3, 5);
    return true;
}

} // namespace quorvant
