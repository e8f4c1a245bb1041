#pragma once

// What a test site was asked for: the target of an address, and the requests of a kind.

#include "DemoSite.h"

#include <algorithm>
#include <string>
#include <string_view>

// The request target of an address: its path, from the first '/' after the host.
inline std::string targetOf(const std::string& url)
{
    return url.substr(url.find('/', std::string("http://").size()));
}

template <typename Site> int requestsFor(const Site& site, std::string_view part)
{
    const auto requests = site.requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
        [&](const quorvant::demo::LoggedRequest& r) { return r.target.find(part) != std::string::npos; }));
}

inline int adRequests(const quorvant::demo::DemoSite& site)
{
    return requestsFor(site, "/ad/");
}

inline int listingRequests(const quorvant::demo::DemoSite& site)
{
    return requestsFor(site, "page_len100/");
}
