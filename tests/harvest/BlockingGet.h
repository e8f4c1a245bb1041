#pragma once

// One fetch of the window's HTTP client for the tests, waited for in a local event loop, its
// failure thrown as the client reports it (a FetchError, std::bad_alloc, or the Error of a
// client that is already fetching).

#include "harvest/HttpClient.h"

#include <QEventLoop>

#include <exception>
#include <string>

namespace quorvant {

inline void blockingGet(HttpClient& client, const std::string& url, std::string& body)
{
    std::exception_ptr failure;
    QEventLoop loop;
    client.start(url, body, [&](std::exception_ptr reported) {
        failure = reported;
        loop.quit();
    });
    loop.exec(); // `done` never comes from inside start()
    if (failure)
        std::rethrow_exception(failure);
}

inline std::string blockingGet(HttpClient& client, const std::string& url)
{
    std::string body;
    blockingGet(client, url, body);
    return body;
}

} // namespace quorvant
