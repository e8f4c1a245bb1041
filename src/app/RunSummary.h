#pragma once

#include <QString>

namespace quorvant {

// What a run did with its ads, for the user: every ad visited is either read (its page came
// back) or skipped for one reason; a read ad gives a row or has nothing to take.
struct RunCounts {
    int read = 0;
    int collected = 0; // rows added
    int noConnection = 0; // the connection failed or timed out
    int refused = 0; // an HTTP status or a redirection, or a response too large
    int offSite = 0; // an address that would leave the site, or that cannot be sent
    int nothingFound = 0; // a page on which nothing was found
    bool stopped = false;
    bool outOfMemory = false;

    int skipped() const { return noConnection + refused + offSite + nothingFound; }
};

// Shown during the ad phase.
QString skippedSoFarText(int skipped);
// Shown after the run until the next command.
QString runSummaryText(const RunCounts& counts);

// The run's message when memory ran out.
QString outOfMemoryText();

} // namespace quorvant
