#include "harvest/HttpClient.h"

#include "common/CHandle.h"
#include "harvest/SiteAddress.h"

#include <curl/curl.h>

#include <QSocketNotifier>
#include <QTimer>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <new>
#include <utility>

namespace quorvant {
namespace {

using Kind = FetchError::Kind;

const char* const kCannotSetUp = "HTTP-клиент не удалось подготовить к работе";
const char* const kSchemeCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-.";

void curlCheck(CURLcode code)
{
    if (code != CURLE_OK)
        throw Error(std::string(kCannotSetUp) + ", ошибка libcurl " + std::to_string(int(code)));
}

// The address must reach the server byte for byte. libcurl refuses blanks and control
// characters, percent-encodes bytes above 0x7F and guesses "http" for an address without a
// scheme: all of these fail here, so that no other address than the one given is fetched.
void checkSendable(std::string_view url)
{
    const auto refuse = [](const std::string& why) { throw FetchError(Kind::Address, why); };
    const std::size_t scheme = url.find("://");
    if (scheme == 0 || scheme == std::string_view::npos
        || url.find_first_not_of(kSchemeCharacters) < scheme) {
        if (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20)
            refuse("«http://» должен стоять в самом начале адреса, без пробелов перед ним");
        refuse("«http://» должен стоять в начале адреса");
    }
    if (scheme != 4 || ::strncasecmp(url.data(), "http", 4) != 0)
        refuse("«" + std::string(url.substr(0, scheme))
            + "://» не поддерживается, программа читает только адреса «http://»");
    const std::string notSent = "HTTP-запрос не отправлен, потому что в адресе есть ";
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
            refuse(notSent
                + (byte == ' '        ? "пробел"
                        : byte < 0x7F ? "управляющий символ"
                                      : "символ не из ASCII, например русская буква"));
    }
}

} // namespace

struct HttpClient::Handle {
    // Declared first, cleaned up last: the easy handle leaves the multi handle before either goes.
    CHandle<CURLM, curl_multi_cleanup> multi { curl_multi_init() };
    CHandle<CURL, curl_easy_cleanup> curl { curl_easy_init() };
    CHandle<curl_slist, curl_slist_free_all> headers;

    // The response being received.
    std::string body, statusLine;
    bool hasLocation = false, headersDone = false, tooLarge = false, outOfMemory = false;
    FetchLimits limits; // of the fetch in flight
    // Its server in its failures, which never name the path (the caller shows the address in
    // front of them) and read as a clause after a colon and as a sentence of their own.
    std::string host, at; // at: "HOST на порту PORT"
    std::chrono::steady_clock::time_point begun;

    // The fetch in flight: its body's target, whom to tell, libcurl's sockets and its one timer.
    bool started = false; // libcurl's socket and timer callbacks act only while this holds, not at cleanup
    std::string* target = nullptr;
    FetchDone done;
    std::exception_ptr pendingFailure; // to be told from the event loop
    struct Watch {
        std::unique_ptr<QSocketNotifier> read, write;
    };
    std::map<curl_socket_t, Watch> watches;
    QTimer timer;

    // With its memory: a body cut off at the size limit would hold 64 MiB for the client's life.
    void dropBody() { std::string().swap(body); }

    // Hands the ended transfer's body to the target, or throws FetchError (or std::bad_alloc).
    void conclude(CURLcode code)
    {
        constexpr long long kMiB = 1 << 20;
        const long long cap = limits.maxBodyBytes;
        if (outOfMemory)
            throw std::bad_alloc();
        if (tooLarge) // the limit as it was set: whole mebibytes as such, anything else in bytes
            throw FetchError(Kind::TooLarge,
                "HTTP-ответ сервера " + at + " слишком велик, в нём больше "
                    + (cap >= kMiB && cap % kMiB == 0 ? std::to_string(cap / kMiB) + " МБ"
                                                      : std::to_string(cap) + " байт"));
        // libcurl refuses a header line over 100 KB as if memory had run out, and 300 KB of
        // header lines (of every response of the fetch) as if the connection had failed.
        long headerBytes = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_HEADER_SIZE, &headerBytes);
        if (!headersDone
            && (code == CURLE_OUT_OF_MEMORY || (code == CURLE_RECV_ERROR && headerBytes > 200 << 10)))
            throw FetchError(
                Kind::TooLarge, "HTTP-сервер " + at + " прислал слишком длинный заголовок ответа");
        if (code != CURLE_OK)
            throw FetchError(Kind::Connection, transferFailure(code));
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status <= 299 && !hasLocation)
            return target->swap(body); // the caller's old buffer receives the next response
        const std::string answer = "HTTP-сервер " + at + " ответил "
            + (statusLine.empty() ? "кодом " + std::to_string(status) : "«" + statusLine + "»");
        // A redirection, or a success that would be one, is told as not followed.
        throw FetchError(Kind::Status,
            hasLocation && status < 400 ? answer + " с заголовком Location, а перенаправления не выполняются"
                                        : answer);
    }

    // Why the transfer failed, in the user's words.
    std::string transferFailure(CURLcode code) const
    {
        long osErrno = 0, requestBytes = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_OS_ERRNO, &osErrno);
        // A reused connection has no connect time of this transfer's: the request sent tells.
        curl_easy_getinfo(curl.get(), CURLINFO_REQUEST_SIZE, &requestBytes);
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        const bool reset = osErrno == ECONNRESET || osErrno == EPIPE;
        const std::string server = "HTTP-сервер " + at, connection = "HTTP-соединение с узлом " + at;
        const auto seconds = [](long count) { return std::to_string(count) + " с"; };
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "HTTP-сервер " + host + " не найден, нет узла с таким именем или нет связи с сетью";
        case CURLE_COULDNT_CONNECT:
            if (osErrno == ECONNREFUSED)
                return connection + " отклонено, сервер не запущен или порт указан неверно";
            return connection + " не установлено"
                + (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH ? ", узел недоступен из этой сети" : "");
        case CURLE_OPERATION_TIMEDOUT:
            // libcurl's limit on the connect counts within the one on the whole fetch.
            if (requestBytes == 0)
                return connection + " не установлено за "
                    + seconds(std::min(limits.connectSeconds, limits.totalSeconds)) + ", узел не отвечает";
            if (elapsed >= double(limits.totalSeconds))
                return server + " не прислал ответ целиком за " + seconds(limits.totalSeconds);
            return server + " отвечает слишком медленно, меньше " + std::to_string(limits.stallBytesPerSecond)
                + " байт в секунду в течение " + seconds(limits.stallSeconds);
        case CURLE_SEND_ERROR:
            return reset ? server + " оборвал соединение"
                         : "HTTP-запрос к серверу " + at + " не отправлен из-за ошибки сети";
        case CURLE_RECV_ERROR:
            return reset ? server + " оборвал соединение"
                         : "HTTP-ответ сервера " + at + " не получен из-за ошибки сети";
        case CURLE_PARTIAL_FILE:
            return server + " закрыл соединение, не дослав ответ";
        case CURLE_GOT_NOTHING:
            return server + " закрыл соединение, ничего не ответив";
        case CURLE_UNSUPPORTED_PROTOCOL: // only http is asked for: this is an answer without a status line
        case CURLE_WEIRD_SERVER_REPLY:
            return server + " ответил не по протоколу HTTP";
        case CURLE_OUT_OF_MEMORY:
            return "HTTP-ответ сервера " + at + " не принят, не хватает памяти";
        default:
            return "HTTP-клиент не смог получить страницу с сервера " + at + ", ошибка libcurl "
                + std::to_string(int(code));
        }
    }

    FetchError clientFailed(CURLMcode code) const
    {
        return FetchError(Kind::Connection,
            "HTTP-клиент не смог выполнить запрос к серверу " + at + ", ошибка libcurl-multi "
                + std::to_string(int(code)));
    }

    // libcurl's timer ran out or a watched socket is ready: the transfer moves on, and may end.
    // A failure of start() or of a callback is told here.
    void act(curl_socket_t socket, int events)
    {
        int running = 0, queued = 0;
        const CURLMcode acted = curl_multi_socket_action(multi.get(), socket, events, &running);
        if (pendingFailure)
            return finish(std::exchange(pendingFailure, nullptr));
        if (acted != CURLM_OK)
            return finish(std::make_exception_ptr(clientFailed(acted)));
        // The one easy handle's transfer has ended.
        if (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            std::exception_ptr failure;
            try {
                conclude(message->data.result);
            } catch (...) {
                failure = std::current_exception();
            }
            finish(failure);
        }
    }

    // Ends the fetch and tells its caller, last of all: `done` may start the next fetch or
    // destroy the client, so nothing of the client is touched after it.
    void finish(const std::exception_ptr& failure)
    {
        const FetchDone tell = std::exchange(done, nullptr);
        quit();
        if (failure)
            dropBody();
        if (tell)
            tell(failure);
    }

    // Leaves nothing of the fetch running: no transfer (removed after its end, it leaves its
    // connection cached for the next fetch; before it, libcurl closes that), no watched socket,
    // no timer.
    void quit()
    {
        started = false;
        curl_multi_remove_handle(multi.get(), curl.get()); // nothing to do when it is not in
        watches.clear();
        timer.stop();
        target = nullptr;
        pendingFailure = nullptr;
    }

    void watchFor(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket,
        QSocketNotifier::Type type, bool wanted)
    {
        if (wanted && !notifier) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(
                notifier.get(), &QSocketNotifier::activated, [this, socket, events] { act(socket, events); });
        }
        if (notifier)
            notifier->setEnabled(wanted);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        const size_t bytes = size * count, cap = size_t(self->limits.maxBodyBytes),
                     needed = self->body.size() + bytes;
        if (needed > cap) {
            self->tooLarge = true;
            return 0; // aborts the transfer
        }
        try {
            // Room for the whole body at once, never copied as it grows (tens of megabytes would hold
            // the thread): its announced length, or the limit once a body without one passes 1 MiB.
            if (curl_off_t length = -1; needed > self->body.capacity()
                && curl_easy_getinfo(self->curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length)
                    == CURLE_OK)
                self->body.reserve(length >= 0 && size_t(length) <= cap ? size_t(length)
                        : needed > (1 << 20)                            ? cap
                                                                        : 0);
            self->body.append(data, bytes);
        } catch (const std::bad_alloc&) {
            self->outOfMemory = true; // nothing may be thrown through libcurl
            return 0;
        }
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        const std::string_view line(data, size * count);
        const std::size_t end = line.find_last_not_of(" \t\r\n") + 1; // 0 for a blank line
        // Each response, an interim one too, starts with its status line and has headers of its own.
        if (line.starts_with("HTTP/")) {
            self->statusLine = line.substr(0, end);
            self->hasLocation = self->headersDone = false;
        } else if (end == 0) {
            self->headersDone = true;
        } else if (line.size() >= 9 && ::strncasecmp(data, "location:", 9) == 0) {
            self->hasLocation = true;
        }
        return line.size();
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*)
    {
        auto* self = static_cast<Handle*>(user);
        if (!self->started)
            return 0;
        if (what == CURL_POLL_REMOVE) {
            self->watches.erase(socket);
            return 0;
        }
        try {
            Watch& watch = self->watches[socket];
            self->watchFor(watch.read, socket, QSocketNotifier::Read, what & CURL_POLL_IN);
            self->watchFor(watch.write, socket, QSocketNotifier::Write, what & CURL_POLL_OUT);
        } catch (const std::bad_alloc&) {
            self->pendingFailure = std::current_exception(); // nothing may be thrown through libcurl
            return -1;
        }
        return 0;
    }

    // libcurl's one timer: -1 stops it, 0 asks to be called as soon as the event loop can.
    static int onTimer(CURLM*, long milliseconds, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        if (self->started && milliseconds < 0)
            self->timer.stop();
        else if (self->started)
            self->timer.start(static_cast<int>(std::min<long>(milliseconds, INT_MAX)));
        return 0;
    }
};

HttpClient::HttpClient()
{
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT); // once, before the first handle
    curlCheck(global);
    handle_ = std::make_unique<Handle>();
    Handle* handle = handle_.get();
    if (!handle->multi || !handle->curl)
        throw Error(kCannotSetUp);
    // Appending to a list leaves its head where it is, and the list alone on failure.
    handle->headers.reset(curl_slist_append(nullptr, "Accept: text/html, */*"));
    if (!handle->headers || !curl_slist_append(handle->headers.get(), "Content-Type: text/html"))
        throw Error(kCannotSetUp);

    // Between fetches only the address and the limits change, so cookies and open connections
    // carry over.
    CURL* curl = handle->curl.get();
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
    curlCheck(curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle->headers.get()));
    // Bodies as the server sends them: no Accept-Encoding, nothing decoded but the framing.
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "")); // cookies in memory only
    curlCheck(curl_easy_setopt(curl, CURLOPT_PROXY, "")); // no proxy, whatever the environment says
    curlCheck(curl_easy_setopt(curl, CURLOPT_NOPROXY, "*"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L)); // dot segments are sent as they stand
    curlCheck(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Handle::onBody));
    curlCheck(curl_easy_setopt(curl, CURLOPT_WRITEDATA, handle));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Handle::onHeader));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HEADERDATA, handle));

    // libcurl names the sockets and the time it waits for; the thread's event loop reports back.
    CURLM* multi = handle->multi.get();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Handle::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, handle);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Handle::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, handle);
    handle->timer.setSingleShot(true);
    QObject::connect(&handle->timer, &QTimer::timeout, [handle] { handle->act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpClient::~HttpClient()
{
    abort();
}

void HttpClient::start(const std::string& url, std::string& body, FetchDone done)
{
    Handle& h = *handle_;
    if (h.started)
        throw Error("HTTP-клиент уже загружает страницу");
    h.started = true;
    h.target = &body;
    h.done = std::move(done);
    h.limits = limits_;
    h.body.clear();
    h.statusLine.clear();
    h.hasLocation = h.headersDone = h.tooLarge = h.outOfMemory = false;
    h.begun = std::chrono::steady_clock::now();
    try {
        checkSendable(url);
        const Server server = serverOf(url); // its path as it stands
        if (!server.user.empty() || !server.password.empty())
            throw FetchError(Kind::Address,
                "HTTP-запрос не отправлен, потому что в адресе есть имя пользователя "
                "перед «@», а вход на сайт не поддерживается");
        h.host = server.host;
        h.at = server.host + " на порту " + server.port;
        CURL* curl = h.curl.get();
        curlCheck(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, h.limits.connectSeconds));
        curlCheck(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, h.limits.stallBytesPerSecond));
        curlCheck(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, h.limits.stallSeconds));
        curlCheck(curl_easy_setopt(curl, CURLOPT_TIMEOUT, h.limits.totalSeconds));
        curlCheck(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()));
        if (const CURLMcode added = curl_multi_add_handle(h.multi.get(), curl); added != CURLM_OK)
            throw h.clientFailed(added);
    } catch (...) {
        h.pendingFailure = std::current_exception(); // told from the event loop like any other failure
    }
    // The first step, or the failure, comes from the event loop, whatever libcurl asked for.
    h.timer.start(0);
}

void HttpClient::abort()
{
    handle_->done = nullptr;
    handle_->quit(); // does nothing when idle
    handle_->dropBody();
}

bool HttpClient::busy() const
{
    return handle_->started;
}

} // namespace quorvant
