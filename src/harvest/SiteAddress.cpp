/*
 * Builds listing addresses and decides whether an address stays on the site. serverOf has libcurl
 * split an address into the parts that Server compares, and turns a refusal into a FetchError.
 * onSite compares two such results and takes that error as a no, while std::bad_alloc still
 * reaches the caller.
 */
#include "harvest/SiteAddress.h"

#include "common/CHandle.h"
#include "harvest/HttpClient.h"

#include <curl/curl.h>

#include <new>

namespace quorvant {

Server serverOf(std::string_view address)
{
    const CHandle<CURLU, curl_url_cleanup> url(curl_url());
    const CURLUcode read = url
        ? curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), CURLU_PATH_AS_IS)
        : CURLUE_OUT_OF_MEMORY;
    const std::string wrong = "HTTP-адрес записан неверно";
    if (read == CURLUE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (read == CURLUE_BAD_PORT_NUMBER) {
        // The port as spelt: after the last ':' between "://" and the path, outside an IPv6 literal.
        std::string_view server = address.substr(address.find("://") + 3);
        // Cut first, so that a colon in the path or query is not taken for the port's.
        server = server.substr(0, server.find_first_of("/?#"));
        // Whichever comes last decides: "[::1]:99999" ends at the colon and gives "99999", while
        // in "[::1]" the bracket comes last and the port is empty.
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
    for (const auto& [part, field] : { std::pair { CURLUPART_SCHEME, &Server::scheme },
             { CURLUPART_USER, &Server::user }, { CURLUPART_PASSWORD, &Server::password },
             { CURLUPART_HOST, &Server::host }, { CURLUPART_PORT, &Server::port } }) {
        char* raw = nullptr;
        // With the default port filled in, an https address without a port equals one that spells
        // out 443.
        const CURLUcode got
            = curl_url_get(url.get(), part, &raw, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0);
        const CHandle<char, curl_free> text(raw);
        if (got == CURLUE_OUT_OF_MEMORY)
            throw std::bad_alloc();
        // An absent part leaves raw null and becomes an empty string.
        server.*field = text ? text.get() : "";
    }
    return server;
}

std::string listingPageAddress(std::string_view entered, int page)
{
    // No slash is put before "page_len100/", so the entered address must end in one. Page 3
    // appends "page_len100/page3/".
    return std::string(entered) + "page_len100/" + (page > 1 ? "page" + std::to_string(page) + "/" : "");
}

std::string siteRoot(std::string_view entered, std::string_view suffix)
{
    const std::size_t at = entered.find(suffix);
    return std::string(at == std::string_view::npos ? entered : entered.substr(0, at + suffix.size()));
}

bool onSite(std::string_view root, std::string_view address)
{
    try {
        // The cheap prefix test spares most foreign addresses the parsing.
        return address.starts_with(root) && serverOf(address) == serverOf(root);
    } catch (const FetchError&) {
        return false;
    }
}

} // namespace quorvant
