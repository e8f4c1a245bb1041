#include "harvest/HttpClient.h"

#include "common/Cp1251.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <utility>

namespace quorvant {
namespace {

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a))
                   == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string quoted(std::string_view url)
{
    return "'" + cp1251::toUtf8(url) + "'";
}

// The address must reach the server byte for byte. libcurl refuses blanks and control
// characters and percent-encodes bytes above 0x7F in the path, and it would guess "http"
// for an address without a scheme: all of these fail here, so that no other address than
// the one given is ever fetched.
void checkAddress(std::string_view url)
{
    const auto refuse = [url](const std::string& why) {
        throw FetchError(FetchError::Kind::Address, "The address " + quoted(url) + why);
    };
    const std::size_t colon = url.find(':');
    const bool hasScheme = colon != std::string_view::npos && colon > 0
        && std::all_of(url.begin(), url.begin() + colon,
            [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
            })
        && url.substr(colon + 1).starts_with("//");
    if (!hasScheme)
        refuse(" is not an absolute http address");
    if (!startsWithNoCase(url, "http://"))
        refuse(" cannot be fetched: only http addresses are supported");
    const bool sendable = std::all_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F;
    });
    if (!sendable)
        refuse(
            " holds a blank, a control character or a non-ASCII character and cannot be sent as it stands");
    const std::string_view authority
        = url.substr(colon + 3, url.find_first_of("/?#", colon + 3) - (colon + 3));
    if (authority.find('@') != std::string_view::npos)
        refuse(" holds a user name: logging in is not supported");
}

void curlCheck(CURLcode code)
{
    if (code != CURLE_OK)
        throw Error(std::string("The HTTP client cannot be set up: ") + curl_easy_strerror(code));
}

// Process-wide libcurl set-up, once, before the first handle.
void initCurl()
{
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    curlCheck(code);
}

// Runs one transfer of the easy handle through the multi handle on the calling thread,
// calling the waiting hook as the fetch outlasts its quiet time.
CURLcode transfer(CURLM* multi, CURL* curl, const HttpClient::Waiting& waiting)
{
    if (const CURLMcode added = curl_multi_add_handle(multi, curl); added != CURLM_OK)
        throw FetchError(FetchError::Kind::Connection, curl_multi_strerror(added));
    // Removed on every way out, the hook's exceptions included; the connection stays in the
    // multi handle's cache for the next fetch.
    struct Detach {
        CURLM* multi;
        CURL* curl;
        ~Detach() { curl_multi_remove_handle(multi, curl); }
    } detach { multi, curl };

    using Clock = std::chrono::steady_clock;
    const Clock::time_point quietUntil = waiting.whileWaiting
        ? Clock::now() + std::chrono::milliseconds(waiting.quietMilliseconds)
        : Clock::time_point::max();
    bool waited = false;
    for (;;) {
        int running = 0;
        if (const CURLMcode performed = curl_multi_perform(multi, &running); performed != CURLM_OK)
            throw FetchError(FetchError::Kind::Connection, curl_multi_strerror(performed));
        if (running == 0)
            break;
        int pollMilliseconds = 1000; // libcurl's own time limits end the fetch, whatever the wait
        if (!waited && waiting.whileWaiting) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(quietUntil - Clock::now()).count();
            waited = left <= 0;
            if (!waited)
                pollMilliseconds = static_cast<int>(std::min<long long>(left, pollMilliseconds));
        }
        if (waited) {
            waiting.whileWaiting();
            pollMilliseconds = HttpClient::kWaitMilliseconds;
        }
        if (const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, pollMilliseconds, nullptr);
            polled != CURLM_OK)
            throw FetchError(FetchError::Kind::Connection, curl_multi_strerror(polled));
    }
    int queued = 0;
    for (CURLMsg* message = curl_multi_info_read(multi, &queued); message;
         message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            return message->data.result;
    }
    return CURLE_OK;
}

} // namespace

struct HttpClient::Handle {
    // Declared first, cleaned up last: the easy handle leaves the multi handle before either goes.
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<CURL, EasyDeleter> curl;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    std::array<char, CURL_ERROR_SIZE> errorText {};

    // The fetch started and not yet done: where its body goes, and whom to tell.
    QTimer poll;
    QElapsedTimer sinceStart;
    std::string* target = nullptr;
    HttpClient::FetchDone done;
    bool attached = false;
    std::exception_ptr refused; // the address or the set-up failed before any transfer

    // The response being received.
    std::string body;
    std::string statusLine;
    bool hasLocation = false;
    bool headersDone = false;
    bool tooLarge = false;
    bool outOfMemory = false;
    long long maxBodyBytes = 0;

    void startResponse(long long cap)
    {
        body.clear();
        statusLine.clear();
        hasLocation = false;
        headersDone = false;
        tooLarge = false;
        outOfMemory = false;
        maxBodyBytes = cap;
        errorText[0] = '\0';
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        const size_t bytes = size * count;
        if (self->body.size() + bytes > static_cast<size_t>(self->maxBodyBytes)) {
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
        // Each response (an interim one included) starts with its status line; the headers
        // that follow belong to it alone.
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
};

HttpClient::HttpClient()
    : handle_(std::make_unique<Handle>())
{
    initCurl();
    handle_->multi.reset(curl_multi_init());
    handle_->curl.reset(curl_easy_init());
    handle_->poll.setSingleShot(true);
    QObject::connect(&handle_->poll, &QTimer::timeout, [this] { pollStarted(); });
    if (!handle_->multi || !handle_->curl)
        throw Error("The HTTP client cannot be set up");
    for (const char* header : { "Accept: text/html, */*", "Content-Type: text/html" }) {
        // Appending keeps the head of a list that exists, and leaves it alone on failure.
        curl_slist* head = curl_slist_append(handle_->headers.get(), header);
        if (!head)
            throw Error("The HTTP client cannot be set up");
        if (!handle_->headers)
            handle_->headers.reset(head);
    }

    // Set once for the handle's life: between fetches only the address changes, so the
    // cookies and open connections of the handle carry over.
    CURL* curl = handle_->curl.get();
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
    curlCheck(curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)"));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle_->headers.get()));
    // Bodies arrive as the server sends them: no Accept-Encoding, nothing decoded but the
    // transfer framing.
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
    curlCheck(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle_->errorText.data()));
    curlCheck(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Handle::onBody));
    curlCheck(curl_easy_setopt(curl, CURLOPT_WRITEDATA, handle_.get()));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Handle::onHeader));
    curlCheck(curl_easy_setopt(curl, CURLOPT_HEADERDATA, handle_.get()));
}

HttpClient::~HttpClient()
{
    abort();
}

std::string HttpClient::get(const std::string& url)
{
    std::string body;
    get(url, body);
    return body;
}

void HttpClient::get(const std::string& url, std::string& body)
{
    get(url, body, Waiting {}); // no hook: the fetch waits without interruption
}

void HttpClient::prepare(const std::string& url)
{
    checkAddress(url);
    Handle& h = *handle_;
    CURL* curl = h.curl.get();
    // The limits may have been changed since the last fetch; setting them touches nothing else.
    curlCheck(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds));
    curlCheck(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.stallBytesPerSecond));
    curlCheck(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.stallSeconds));
    curlCheck(curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits_.totalSeconds));
    curlCheck(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()));
    h.startResponse(limits_.maxBodyBytes);
}

void HttpClient::get(const std::string& url, std::string& body, const Waiting& waiting)
{
    prepare(url);
    finish(transfer(handle_->multi.get(), handle_->curl.get(), waiting), body);
}

void HttpClient::finish(int result, std::string& body)
{
    Handle& h = *handle_;
    CURL* curl = h.curl.get();
    const auto code = static_cast<CURLcode>(result);
    if (h.outOfMemory || code != CURLE_OK || h.tooLarge)
        h.body = std::string(); // a failed response gives its memory back before it is reported
    if (h.outOfMemory)
        throw std::bad_alloc();
    if (h.tooLarge)
        throw FetchError(FetchError::Kind::TooLarge,
            "The response is too large: its body exceeds " + std::to_string(limits_.maxBodyBytes) + " bytes");
    // libcurl refuses a header line over its limit as if memory had run out.
    if (code == CURLE_OUT_OF_MEMORY && !h.headersDone)
        throw FetchError(FetchError::Kind::TooLarge, "The response headers are too large");
    if (code != CURLE_OK) {
        const std::string_view reason = trimmed(h.errorText.data());
        throw FetchError(FetchError::Kind::Connection,
            reason.empty() ? std::string(curl_easy_strerror(code)) : std::string(reason));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const std::string line = h.statusLine.empty() ? "HTTP status " + std::to_string(status) : h.statusLine;
    if (status < 200 || status > 299)
        throw FetchError(FetchError::Kind::Status, line);
    if (h.hasLocation)
        throw FetchError(
            FetchError::Kind::Status, line + " with a Location header: redirections are not followed");
    body.swap(h.body); // the caller's old buffer receives the next response
}

void HttpClient::start(const std::string& url, std::string& body, FetchDone done)
{
    Handle& h = *handle_;
    h.poll.stop();
    if (h.attached)
        curl_multi_remove_handle(h.multi.get(), h.curl.get());
    h.attached = false;
    h.refused = nullptr;
    h.target = &body;
    h.done = std::move(done);
    h.sinceStart.start();
    try {
        prepare(url);
        if (const CURLMcode added = curl_multi_add_handle(h.multi.get(), h.curl.get()); added != CURLM_OK)
            throw FetchError(FetchError::Kind::Connection, curl_multi_strerror(added));
        h.attached = true;
    } catch (...) {
        h.refused = std::current_exception(); // told from the event loop like any other end
    }
    h.poll.start(0);
}

// Drives the transfer a step without waiting; the event loop runs between the steps.
void HttpClient::pollStarted()
{
    Handle& h = *handle_;
    int running = 0;
    const CURLMcode performed = h.attached ? curl_multi_perform(h.multi.get(), &running) : CURLM_OK;
    if (performed == CURLM_OK && running > 0) {
        // Busy at first, so that a quick local page costs no sleep; then a few times a frame.
        h.poll.start(h.sinceStart.elapsed() < 20 ? 0 : 2);
        return;
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    for (CURLMsg* message = curl_multi_info_read(h.multi.get(), &queued); message;
         message = curl_multi_info_read(h.multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h.curl.get())
            result = message->data.result;
    }
    if (h.attached)
        curl_multi_remove_handle(h.multi.get(), h.curl.get());
    h.attached = false;
    std::exception_ptr failure = std::exchange(h.refused, nullptr);
    if (!failure) {
        try {
            if (performed != CURLM_OK)
                throw FetchError(FetchError::Kind::Connection, curl_multi_strerror(performed));
            finish(result, *h.target);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    FetchDone tell = std::move(h.done);
    h.done = nullptr;
    h.target = nullptr;
    if (tell)
        tell(failure);
}

void HttpClient::abort()
{
    Handle& h = *handle_;
    h.poll.stop();
    if (h.attached)
        curl_multi_remove_handle(h.multi.get(), h.curl.get());
    h.attached = false;
    h.done = nullptr;
    h.target = nullptr;
    h.refused = nullptr;
    h.body = std::string();
}

bool HttpClient::busy() const
{
    return static_cast<bool>(handle_->done);
}

} // namespace quorvant
