#include "harvest/SiteAddress.h"

#include "common/CHandle.h"

#include <curl/curl.h>

#include <optional>

namespace quorvant {
namespace {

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
    const CHandle<char, curl_free> text(raw);
    return std::string(text.get());
}

// Parsed as the HTTP client will parse it; nothing when it does not parse.
std::optional<Authority> authorityOf(std::string_view address)
{
    if (address.find('\0') != std::string_view::npos)
        return std::nullopt;
    const CHandle<CURLU, curl_url_cleanup> url(curl_url());
    if (!url)
        return std::nullopt;
    const std::string text(address);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
        return std::nullopt;
    const auto part
        = [&url](CURLUPart which, unsigned flags = 0) { return urlPart(url.get(), which, flags); };
    // ":80" spelt out reaches the same server as no port at all.
    Authority authority { part(CURLUPART_SCHEME), part(CURLUPART_USER), part(CURLUPART_PASSWORD),
        part(CURLUPART_HOST), part(CURLUPART_PORT, CURLU_DEFAULT_PORT) };
    if (!authority.scheme || !authority.host)
        return std::nullopt;
    return authority;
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

} // namespace quorvant
