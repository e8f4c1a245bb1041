#pragma once

namespace quorvant {

// What a run did with its ads: every ad in the list is collected, skipped for exactly one
// reason, or left unvisited by the run's early end.
struct RunCounts {
    int listed = 0; // ad links in the list
    int collected = 0; // rows added
    int noConnection = 0; // skipped: the connection failed or timed out
    int refused = 0; // skipped: an HTTP status, a redirection, a response too large
    int offSite = 0; // skipped: an address that would leave the site or cannot be sent
    int nothingFound = 0; // skipped: a page on which nothing was found
    int listingUnread = 0; // listing pages the run ended before

    int skipped() const { return noConnection + refused + offSite + nothingFound; }
    int unvisited() const { return listed - collected - skipped(); }
};

} // namespace quorvant
