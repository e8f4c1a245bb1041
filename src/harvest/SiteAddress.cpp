#include "harvest/SiteAddress.h"

#include "common/CHandle.h"
#include "harvest/HttpClient.h"

#include <curl/curl.h>

#include <new>

namespace quorvant {

std::string_view serverPartOf(std::string_view address)
{
    const std::size_t scheme = address.find("://");
    const std::string_view rest
        = address.substr(scheme == std::string_view::npos ? address.size() : scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

Server serverOf(std::string_view address)
{
    const CHandle<CURLU, curl_url_cleanup> url(curl_url());
    const CURLUcode read = !url ? CURLUE_OUT_OF_MEMORY
        : address.find('\0') != std::string_view::npos
        ? CURLUE_MALFORMED_INPUT
        : curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), CURLU_PATH_AS_IS);
    const std::string wrong = "HTTP-адрес записан неверно";
    if (read == CURLUE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (read == CURLUE_BAD_PORT_NUMBER) {
        // The port as spelt: after the last ':' of the server part, outside an IPv6 literal.
        const std::string_view server = serverPartOf(address);
        const std::size_t colon = server.find_last_of(":]");
        const std::string_view port
            = colon != std::string_view::npos && server[colon] == ':' ? server.substr(colon + 1) : "";
        throw FetchError(
            FetchError::Kind::Connection, wrong + ", номер порта «" + std::string(port) + "» недопустим");
    }
    if (read != CURLUE_OK)
        throw FetchError(
            FetchError::Kind::Connection, wrong + (read == CURLUE_NO_HOST ? ", в нём нет имени узла" : ""));
    Server server;
    for (const auto& [part, flags] :
        { std::pair { CURLUPART_SCHEME, 0u }, { CURLUPART_USER, 0u }, { CURLUPART_PASSWORD, 0u },
            { CURLUPART_HOST, 0u }, { CURLUPART_PORT, unsigned(CURLU_DEFAULT_PORT) } }) {
        char* raw = nullptr;
        const CURLUcode got = curl_url_get(url.get(), part, &raw, flags);
        const CHandle<char, curl_free> text(raw);
        if (got == CURLUE_OUT_OF_MEMORY)
            throw std::bad_alloc();
        const std::string value = text ? text.get() : "";
        if (part == CURLUPART_HOST || part == CURLUPART_PORT)
            (part == CURLUPART_HOST ? server.host : server.port) = value;
        server.identity += (got == CURLUE_OK ? "+" : "-") + value + '\0'; // no part holds one
    }
    return server;
}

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
{
    const std::string_view server = serverPartOf(root_);
    serverClosed_ = server.data() + server.size() < root_.data() + root_.size();
    try {
        server_ = serverOf(root_).identity;
    } catch (const FetchError&) {
    }
}

bool SiteRoot::holds(std::string_view address) const
{
    if (!server_ || !address.starts_with(root_))
        return false;
    // Nothing after a closed server part can reach back into it.
    try {
        return serverClosed_ || serverOf(address).identity == server_;
    } catch (const FetchError&) {
        return false;
    }
}

} // namespace quorvant
