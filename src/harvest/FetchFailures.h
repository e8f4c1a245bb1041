#pragma once

#include "harvest/HttpClient.h"

#include <curl/curl.h>

#include <string>

namespace quorvant {

// How a transfer that libcurl ended with an error went.
struct TransferEnd {
    CURLcode code = CURLE_OK;
    long osErrno = 0; // the system's error behind a failed connect, send or receive
    bool connected = false; // the request went out
    double seconds = 0; // since the fetch began
};

// The failures of one fetch in the user's words, naming the server's host and port (never the
// path: the caller shows the address in front of them). Each text reads as a clause after a
// colon and as a sentence of its own, without a closing full stop.
class FetchFailures {
public:
    FetchFailures() = default;
    // Throws FetchError (Connection, as libcurl's own refusal would be) when libcurl cannot
    // read the address.
    explicit FetchFailures(const std::string& url);

    FetchError transferFailed(const TransferEnd& end, const FetchLimits& limits) const;
    FetchError status(const std::string& statusLine, long status, bool located) const;
    FetchError bodyTooLarge(long long maxBodyBytes) const;
    FetchError headersTooLarge() const;
    FetchError clientFailed(int multiCode) const;

private:
    std::string server() const; // "HTTP-сервер HOST на порту PORT"
    std::string at() const; // "HOST на порту PORT"

    std::string host_, port_;
};

} // namespace quorvant
