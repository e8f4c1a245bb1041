#pragma once

#include "Catalog.h"
#include "DemoTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::demo {

// The ways the demo site can misbehave; see DemoSite.h for what each one does.
enum class Scenario {
    Normal,
    NotFound,
    ServerError,
    Redirect,
    BrokenUtf8,
    Stall,
    PagesZero,
    PagesOne,
    PagesNotANumber,
    BadAd,
    ListingFails,
    Slow,
};

std::optional<Scenario> parseScenario(std::string_view name); // "" is Normal
std::vector<std::string> scenarioNames(); // every name but the empty one

// The text of the last page link on listing page 1, or none when there is no pagination block.
// claimedPages (when above 0) stands for the catalogue's own count in a pager that tells the truth.
std::optional<std::string> lastPageText(Scenario scenario, const Catalog& catalog, int claimedPages);
// Listing pages the site answers for (a number beyond the content gives an empty listing).
int listingPagesServed(Scenario scenario, const Catalog& catalog, int claimedPages);
// Status of a listing page: 200, 302, 404 or 500.
int listingStatus(Scenario scenario, int page);
bool listingPageBroken(Scenario scenario, int page);

AdOutcome adOutcome(Scenario scenario, int adIndex);
// What the ad link pattern captures for this ad on a listing of the scenario.
std::string adLink(Scenario scenario, std::string_view scenarioPath, const Ad& ad);

// Puts into a page the broken UTF-8 that this ad's page carries (one kind per ad).
std::string breakUtf8(std::string page, int adIndex);
// A listing page with a four-byte character (an emoji) in one title.
std::string breakListing(std::string page);

} // namespace quorvant::demo
