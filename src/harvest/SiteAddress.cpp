#include "harvest/SiteAddress.h"

#include "common/CHandle.h"

#include <curl/curl.h>

namespace quorvant {
namespace {

// What decides which server an address reaches, and as whom: its scheme, user, password, host
// and port (":80" spelt out reaches the same server as no port at all), each with whether it is
// there, as the HTTP client parses the address; nothing when it does not parse.
std::optional<std::string> serverOf(std::string_view address)
{
    const CHandle<CURLU, curl_url_cleanup> url(curl_url());
    if (!url || address.find('\0') != std::string_view::npos
        || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), CURLU_PATH_AS_IS)
            != CURLUE_OK)
        return std::nullopt;
    std::string server;
    for (const auto& [part, flags] :
        { std::pair { CURLUPART_SCHEME, 0u }, { CURLUPART_USER, 0u }, { CURLUPART_PASSWORD, 0u },
            { CURLUPART_HOST, 0u }, { CURLUPART_PORT, unsigned(CURLU_DEFAULT_PORT) } }) {
        char* raw = nullptr;
        const bool there = curl_url_get(url.get(), part, &raw, flags) == CURLUE_OK;
        const CHandle<char, curl_free> text(raw);
        if (!there && (part == CURLUPART_SCHEME || part == CURLUPART_HOST))
            return std::nullopt;
        server += there ? '+' + std::string(text.get()) : "-";
        server += '\0'; // no part holds one
    }
    return server;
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
    return std::string(at == std::string_view::npos ? entered : entered.substr(0, at + suffix.size()));
}

SiteRoot::SiteRoot(std::string root)
    : root_(std::move(root))
    , server_(serverOf(root_))
{
    const std::size_t server = root_.find("://");
    serverClosed_
        = server != std::string::npos && root_.find_first_of("/?#", server + 3) != std::string::npos;
}

bool SiteRoot::holds(std::string_view address) const
{
    if (!server_ || !address.starts_with(root_))
        return false;
    // Nothing after a closed server part can reach back into it.
    return serverClosed_ || serverOf(address) == server_;
}

} // namespace quorvant
