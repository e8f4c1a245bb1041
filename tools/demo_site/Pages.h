#pragma once

#include "Catalog.h"

#include <functional>
#include <optional>
#include <string>

namespace quorvant::demo {

// Everything that varies between the listings of the scenarios.
struct ListingLook {
    std::string catalogPath; // e.g. "/demo.ru/catalog/" or "/demo.ru/s/stall/catalog/"
    std::optional<std::string> lastPageText; // text of the last page link; none: no pagination block
    std::function<std::string(const Ad&)> linkOf; // href of an ad's link: what the ad link pattern captures
    int contentPage = 0; // the catalogue page whose ads it lists; 0: the page's own number
};

// One listing page in UTF-8: ad links in "<div class="h3"><a href="...">" markup and, when the
// look asks for it, the pager "<li class="act"><span>N</span></li> ... <li class="wrStr">".
std::string renderListingPage(const Catalog& catalog, int page, const ListingLook& look);

// One ad page in UTF-8 with the name, e-mail and phone markers, padded with similar ads up
// to about padKb kilobytes.
std::string renderAdPage(const Catalog& catalog, const Ad& ad, int padKb, const std::string& sitePath);

// A short page for an error status.
std::string renderErrorPage(int status, const std::string& sitePath);

} // namespace quorvant::demo
