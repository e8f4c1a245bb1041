/*
 * Puts the failures of one fetch into Russian sentences. The constructor parses the address with
 * libcurl's URL parser and keeps host and port, or throws if the address is unreadable; the const
 * methods then build their texts around those two strings through at() and server(). They return
 * the FetchError instead of throwing it, which leaves the caller free to throw it or pass it on.
 * An object made by the default constructor has an empty host and port, so it should be replaced
 * before its texts are used.
 */
#include "harvest/FetchFailures.h"

#include "common/CHandle.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

namespace quorvant {
namespace {

using Kind = FetchError::Kind;

std::string seconds(long count)
{
    return std::to_string(count) + " с";
}

// A limit as it was set: whole mebibytes as such, anything else in bytes.
std::string bytes(long long count)
{
    // 67108864 gives "64 МБ", while 1572864 (one and a half mebibytes) is not a whole multiple and
    // stays "1572864 байт".
    constexpr long long kMiB = 1 << 20;
    if (count >= kMiB && count % kMiB == 0)
        return std::to_string(count / kMiB) + " МБ";
    return std::to_string(count) + " байт";
}

// The port as the address spells it, for an address libcurl cannot read: after the last ':'
// of the part between "://" and the path, unless that ':' is inside an IPv6 literal.
std::string_view portSpelt(std::string_view url)
{
    const std::size_t begin = url.find("://");
    if (begin == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(begin + 3);
    // Cutting at the first "/", "?" or "#" keeps a colon in the path or query from being taken for
    // the port's. With no such character find_first_of gives npos, and the whole rest is kept.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && bracket > colon))
        return {};
    return authority.substr(colon + 1);
}

// Any error except lack of memory, such as a part the address does not have, gives an empty
// string.
std::string partOf(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* raw = nullptr;
    const CURLUcode got = curl_url_get(url, part, &raw, flags);
    if (got == CURLUE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    // curl_url_get allocates the text, and the caller has to release it with curl_free; the handle
    // does so even if building the std::string throws.
    const CHandle<char, curl_free> text(raw);
    return got == CURLUE_OK ? std::string(text.get()) : std::string();
}

} // namespace

FetchFailures::FetchFailures(const std::string& url)
{
    const CHandle<CURLU, curl_url_cleanup> parsed(curl_url());
    if (!parsed)
        throw std::bad_alloc();
    // As the transfer reads it: the path is sent as it stands.
    const CURLUcode read = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS);
    if (read == CURLUE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    const std::string wrong = "HTTP-адрес записан неверно";
    // The parser has rejected the address here, so the port cannot be asked of it and is cut from
    // the raw text instead.
    if (read == CURLUE_BAD_PORT_NUMBER)
        throw FetchError(
            Kind::Connection, wrong + ", номер порта «" + std::string(portSpelt(url)) + "» недопустим");
    if (read == CURLUE_NO_HOST)
        throw FetchError(Kind::Connection, wrong + ", в нём нет имени узла");
    if (read != CURLUE_OK)
        throw FetchError(Kind::Connection, wrong);
    host_ = partOf(parsed.get(), CURLUPART_HOST);
    port_ = partOf(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

std::string FetchFailures::at() const
{
    return host_ + " на порту " + port_;
}

std::string FetchFailures::server() const
{
    return "HTTP-сервер " + at();
}

FetchError FetchFailures::transferFailed(const TransferEnd& end, const FetchLimits& limits) const
{
    const std::string connection = "HTTP-соединение с узлом " + at();
    // Both codes mean that the peer closed the connection: ECONNRESET by a reset, EPIPE when
    // writing to a connection already shut. Sending and receiving share this test.
    const bool reset = end.osErrno == ECONNRESET || end.osErrno == EPIPE;
    const auto failed = [](const std::string& text) { return FetchError(Kind::Connection, text); };
    switch (end.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        // Names the host alone, since a failed name lookup never gets as far as a port.
        return failed("HTTP-сервер " + host_ + " не найден, нет узла с таким именем или нет связи с сетью");
    case CURLE_COULDNT_CONNECT:
        if (end.osErrno == ECONNREFUSED)
            return failed(connection + " отклонено, сервер не запущен или порт указан неверно");
        if (end.osErrno == ENETUNREACH || end.osErrno == EHOSTUNREACH)
            return failed(connection + " не установлено, узел недоступен из этой сети");
        return failed(connection + " не установлено");
    case CURLE_OPERATION_TIMEDOUT:
        // libcurl's limit on the connect counts within the one on the whole fetch.
        if (!end.connected)
            return failed(connection + " не установлено за "
                + seconds(std::min(limits.connectSeconds, limits.totalSeconds)) + ", узел не отвечает");
        // One libcurl code covers several limits, so the order of the tests decides: no connection
        // first, then the total time used up, and what is left is put down to the stall limit.
        if (end.seconds >= double(limits.totalSeconds))
            return failed(server() + " не прислал ответ целиком за " + seconds(limits.totalSeconds));
        return failed(server() + " отвечает слишком медленно, меньше "
            + std::to_string(limits.stallBytesPerSecond) + " байт в секунду в течение "
            + seconds(limits.stallSeconds));
    case CURLE_SEND_ERROR:
        return failed(reset ? server() + " оборвал соединение"
                            : "HTTP-запрос к серверу " + at() + " не отправлен из-за ошибки сети");
    case CURLE_RECV_ERROR:
        return failed(reset ? server() + " оборвал соединение"
                            : "HTTP-ответ сервера " + at() + " не получен из-за ошибки сети");
    case CURLE_PARTIAL_FILE:
        return failed(server() + " закрыл соединение, не дослав ответ");
    case CURLE_GOT_NOTHING:
        return failed(server() + " закрыл соединение, ничего не ответив");
    case CURLE_UNSUPPORTED_PROTOCOL: // only http is asked for: this is an answer without a status line
    case CURLE_WEIRD_SERVER_REPLY:
        return failed(server() + " ответил не по протоколу HTTP");
    case CURLE_OUT_OF_MEMORY:
        return failed("HTTP-ответ сервера " + at() + " не принят, не хватает памяти");
    default:
        return failed("HTTP-клиент не смог получить страницу с сервера " + at() + ", ошибка libcurl "
            + std::to_string(int(end.code)));
    }
}

FetchError FetchFailures::status(const std::string& statusLine, long status, bool located) const
{
    // A response without a status line text is described by its number, for example "кодом 404".
    const std::string answer
        = statusLine.empty() ? "кодом " + std::to_string(status) : "«" + statusLine + "»";
    if (located)
        return FetchError(Kind::Status,
            server() + " ответил " + answer + " с заголовком Location, а перенаправления не выполняются");
    return FetchError(Kind::Status, server() + " ответил " + answer);
}

FetchError FetchFailures::bodyTooLarge(long long maxBodyBytes) const
{
    return FetchError(
        Kind::TooLarge, "HTTP-ответ сервера " + at() + " слишком велик, в нём больше " + bytes(maxBodyBytes));
}

FetchError FetchFailures::headersTooLarge() const
{
    return FetchError(Kind::TooLarge, server() + " прислал слишком длинный заголовок ответа");
}

// Takes a plain number from libcurl's multi interface, whose codes are numbered apart from the
// CURLcode values; the "libcurl-multi" in the text keeps the two from being confused.
FetchError FetchFailures::clientFailed(int multiCode) const
{
    return FetchError(Kind::Connection,
        "HTTP-клиент не смог выполнить запрос к серверу " + at() + ", ошибка libcurl-multi "
            + std::to_string(multiCode));
}

} // namespace quorvant
