#include "harvest/HttpClient.h"

#include "common/CHandle.h"
#include "harvest/FetchFailures.h"

#include <curl/curl.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <map>
#include <new>
#include <utility>

namespace quorvant {
namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a))
                   == std::tolower(static_cast<unsigned char>(b));
           });
}

// The address must reach the server byte for byte. libcurl refuses blanks and control
// characters, percent-encodes bytes above 0x7F and guesses "http" for an address without a
// scheme: all of these fail here, so that no other address than the one given is fetched.
void checkAddress(std::string_view url)
{
    const auto refuse = [](const std::string& why) { throw FetchError(FetchError::Kind::Address, why); };
    const std::size_t colon = url.find(':');
    const bool hasScheme = colon != std::string_view::npos && colon > 0
        && std::all_of(url.begin(), url.begin() + colon,
            [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
            })
        && url.substr(colon + 1).starts_with("//");
    if (!hasScheme) {
        if (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20)
            refuse("«http://» должен стоять в самом начале адреса, без пробелов перед ним");
        refuse("«http://» должен стоять в начале адреса");
    }
    if (!startsWithNoCase(url, "http://"))
        refuse("«" + std::string(url.substr(0, colon))
            + "://» не поддерживается, программа читает только адреса «http://»");
    const auto unsendable = std::find_if(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7F;
    });
    if (unsendable != url.end()) {
        const auto byte = static_cast<unsigned char>(*unsendable);
        refuse(std::string("HTTP-запрос не отправлен, потому что в адресе есть ")
            + (byte == ' '        ? "пробел"
                    : byte < 0x7F ? "управляющий символ"
                                  : "символ не из ASCII, например русская буква"));
    }
    const std::string_view authority
        = url.substr(colon + 3, url.find_first_of("/?#", colon + 3) - (colon + 3));
    if (authority.find('@') != std::string_view::npos)
        refuse(
            "HTTP-запрос не отправлен, потому что в адресе есть имя пользователя перед «@», а вход на сайт "
            "не поддерживается");
}

const char* const kCannotSetUp = "HTTP-клиент не удалось подготовить к работе";

void curlCheck(CURLcode code)
{
    if (code != CURLE_OK)
        throw Error(std::string(kCannotSetUp) + ", ошибка libcurl " + std::to_string(int(code)));
}

void multiCheck(CURLMcode code)
{
    if (code != CURLM_OK)
        throw Error(std::string(kCannotSetUp) + ", ошибка libcurl-multi " + std::to_string(int(code)));
}

} // namespace

struct HttpClient::Handle {
    // Declared first, cleaned up last: the easy handle leaves the multi handle before either goes.
    CHandle<CURLM, curl_multi_cleanup> multi;
    CHandle<CURL, curl_easy_cleanup> curl;
    CHandle<curl_slist, curl_slist_free_all> headers;
    bool attached = false; // the easy handle is in the multi handle

    std::string body; // of the response being received
    std::string statusLine;
    bool hasLocation = false;
    bool headersDone = false;
    bool tooLarge = false;
    bool outOfMemory = false;
    FetchLimits limits; // of the fetch in flight
    FetchFailures failures; // worded with its server
    std::chrono::steady_clock::time_point begun;

    // The fetch in flight: its body's target, whom to tell, libcurl's sockets and its one timer.
    bool started = false; // libcurl's socket and timer callbacks act only while this holds
    std::string* target = nullptr;
    FetchDone done;
    std::exception_ptr pendingFailure; // to be told from the event loop
    struct Watch {
        std::unique_ptr<QSocketNotifier> read, write;
    };
    std::map<curl_socket_t, Watch> watches;
    QTimer timer;

    ~Handle()
    {
        // Nothing is watched any more when the multi handle closes what it still holds.
        curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, nullptr);
    }

    // With its memory: a body cut off at the size limit would hold 64 MiB for the client's life.
    void dropBody() { std::string().swap(body); }

    void begin(const std::string& url, const FetchLimits& limitsNow)
    {
        checkAddress(url);
        failures = FetchFailures(url);
        limits = limitsNow;
        CURL* easy = curl.get();
        // The limits may have changed since the last fetch; setting them touches nothing else.
        curlCheck(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds));
        curlCheck(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond));
        curlCheck(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds));
        curlCheck(curl_easy_setopt(easy, CURLOPT_TIMEOUT, limits.totalSeconds));
        curlCheck(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
        body.clear();
        statusLine.clear();
        hasLocation = headersDone = tooLarge = outOfMemory = false;
        begun = std::chrono::steady_clock::now();
        if (const CURLMcode added = curl_multi_add_handle(multi.get(), easy); added != CURLM_OK)
            throw failures.clientFailed(added);
        attached = true;
    }

    // A transfer that has ended leaves its connection in the multi handle's cache for the
    // next fetch; one removed before its end has its connection closed by libcurl.
    void detach()
    {
        if (attached)
            curl_multi_remove_handle(multi.get(), curl.get());
        attached = false;
    }

    // Hands the ended transfer's body to the target, or throws FetchError (or std::bad_alloc).
    void conclude(CURLcode code)
    {
        if (outOfMemory)
            throw std::bad_alloc();
        if (tooLarge)
            throw failures.bodyTooLarge(limits.maxBodyBytes);
        // libcurl refuses a header line over its limit as if memory had run out.
        if (code == CURLE_OUT_OF_MEMORY && !headersDone)
            throw failures.headersTooLarge();
        if (code != CURLE_OK)
            throw failures.transferFailed(ended(code), limits);
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        // A redirection, or a success that would be one, is told as not followed.
        if (status < 200 || status > 299 || hasLocation)
            throw failures.status(statusLine, status, hasLocation && status < 400);
        target->swap(body); // the caller's old buffer receives the next response
    }

    TransferEnd ended(CURLcode code) const
    {
        TransferEnd end;
        end.code = code;
        curl_easy_getinfo(curl.get(), CURLINFO_OS_ERRNO, &end.osErrno);
        // A reused connection has no connect time of this transfer's: the request sent tells.
        long requestBytes = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_REQUEST_SIZE, &requestBytes);
        end.connected = requestBytes > 0;
        end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        return end;
    }

    // libcurl's timer ran out or a watched socket is ready: the transfer moves on, and may end.
    void act(curl_socket_t socket, int events)
    {
        int running = 0;
        const CURLMcode acted = curl_multi_socket_action(multi.get(), socket, events, &running);
        if (pendingFailure)
            return finish(std::exchange(pendingFailure, nullptr));
        if (acted != CURLM_OK)
            return finish(std::make_exception_ptr(failures.clientFailed(acted)));
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != curl.get())
                continue;
            const CURLcode code = message->data.result;
            detach();
            std::exception_ptr failure;
            try {
                conclude(code);
            } catch (...) {
                failure = std::current_exception();
            }
            return finish(failure);
        }
    }

    // Ends the fetch and tells its caller, last of all: `done` may start the next fetch or
    // destroy the client, so nothing of the client is touched after it.
    void finish(std::exception_ptr failure)
    {
        const FetchDone tell = std::exchange(done, nullptr);
        quit();
        if (failure)
            dropBody();
        if (tell)
            tell(failure);
    }

    // Leaves nothing of the fetch running: no transfer, no watched socket, no timer.
    void quit()
    {
        started = false;
        detach();
        watches.clear();
        timer.stop();
        target = nullptr;
        pendingFailure = nullptr;
    }

    void watchFor(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket,
        QSocketNotifier::Type type, bool wanted)
    {
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(
                notifier.get(), &QSocketNotifier::activated, [this, socket, events] { act(socket, events); });
        }
        notifier->setEnabled(true);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        const size_t bytes = size * count;
        if (self->body.size() + bytes > static_cast<size_t>(self->limits.maxBodyBytes)) {
            self->tooLarge = true;
            return 0; // aborts the transfer
        }
        try {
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
        const size_t bytes = size * count;
        const std::string_view line(data, bytes);
        // Each response, an interim one too, starts with its status line and has headers of its own.
        if (line.starts_with("HTTP/")) {
            self->statusLine = trimmed(line);
            self->hasLocation = false;
            self->headersDone = false;
        } else if (trimmed(line).empty()) {
            self->headersDone = true;
        } else if (startsWithNoCase(line, "location:")) {
            self->hasLocation = true;
        }
        return bytes;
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
        if (!self->started)
            return 0;
        if (milliseconds < 0)
            self->timer.stop();
        else
            self->timer.start(static_cast<int>(std::min<long>(milliseconds, INT_MAX)));
        return 0;
    }
};

HttpClient::HttpClient()
    : handle_(std::make_unique<Handle>())
{
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT); // once, before the first handle
    curlCheck(global);
    handle_->multi.reset(curl_multi_init());
    handle_->curl.reset(curl_easy_init());
    if (!handle_->multi || !handle_->curl)
        throw Error(kCannotSetUp);
    for (const char* header : { "Accept: text/html, */*", "Content-Type: text/html" }) {
        // Appending keeps the head of a list that exists, and leaves it alone on failure.
        curl_slist* head = curl_slist_append(handle_->headers.get(), header);
        if (!head)
            throw Error(kCannotSetUp);
        if (!handle_->headers)
            handle_->headers.reset(head);
    }

    // Between fetches only the address changes, so cookies and open connections carry over.
    CURL* curl = handle_->curl.get();
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
    curlCheck(curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle_->headers.get()));
    // Bodies as the server sends them: no Accept-Encoding, nothing decoded but the framing.
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "")); // cookies in memory only
    curlCheck(curl_easy_setopt(curl, CURLOPT_PROXY, "")); // no proxy, whatever the environment says
    curlCheck(curl_easy_setopt(curl, CURLOPT_NOPROXY, "*"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_NETRC, long(CURL_NETRC_IGNORED)));
    curlCheck(curl_easy_setopt(curl, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L)); // no authentication
    curlCheck(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L)); // dot segments are sent as they stand
    curlCheck(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Handle::onBody));
    curlCheck(curl_easy_setopt(curl, CURLOPT_WRITEDATA, handle_.get()));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Handle::onHeader));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HEADERDATA, handle_.get()));

    // libcurl names the sockets and the time it waits for; the thread's event loop reports back.
    CURLM* multi = handle_->multi.get();
    multiCheck(curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Handle::onSocket));
    multiCheck(curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, handle_.get()));
    multiCheck(curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Handle::onTimer));
    multiCheck(curl_multi_setopt(multi, CURLMOPT_TIMERDATA, handle_.get()));
    Handle* handle = handle_.get();
    handle->timer.setSingleShot(true);
    QObject::connect(&handle->timer, &QTimer::timeout, [handle] {
        if (handle->pendingFailure)
            return handle->finish(std::exchange(handle->pendingFailure, nullptr));
        handle->act(CURL_SOCKET_TIMEOUT, 0);
    });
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
    try {
        h.begin(url, limits_);
    } catch (...) {
        h.pendingFailure = std::current_exception(); // told from the event loop like any other failure
    }
    // The first step, or the failure, comes from the event loop, whatever libcurl asked for.
    h.timer.start(0);
}

void HttpClient::abort()
{
    Handle& h = *handle_;
    if (h.started) {
        h.done = nullptr;
        h.quit();
    }
    h.dropBody();
}

bool HttpClient::busy() const
{
    return handle_->started;
}

} // namespace quorvant
