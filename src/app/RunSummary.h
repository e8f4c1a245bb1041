#pragma once

#include <QRect>
#include <QString>

#include <exception>

class QLabel;

namespace quorvant {

// What a run did with its ads: every ad in the list gave a row, was skipped for exactly one
// reason, or was never visited because the run ended early.
struct RunCounts {
    int listed = 0; // ad links in the list
    int collected = 0; // rows added
    int noConnection = 0; // skipped: the connection failed or timed out
    int refused = 0; // skipped: an HTTP status, a redirection, a response too large
    int offSite = 0; // skipped: an address that would leave the site or cannot be sent
    int nothingFound = 0; // skipped: a page on which nothing was found
    bool stopped = false;
    bool outOfMemory = false;
    int skipped() const; // the four reasons; each skipped ad under exactly one
    int unvisited() const { return listed - collected - skipped(); } // left by Stop / memory
    void countFailure(std::exception_ptr failure); // classifies a failed ad
};

// The report label after a run: right of Remove duplicates and Save, above the table, five
// lines of the window's font at most.
inline constexpr QRect kReportRect { 196, 0, 225, 56 };

// Shown during the ad phase.
QString skippedSoFarText(int skipped);

// Shown after the run until the next command: the totals, the skipped ads by reason, and why
// the run ended early, each on a line of its own; a count never parts from its words.
QString runSummaryText(const RunCounts& counts);

// Puts the report into its label, in its place, with lines set closely enough that the
// longest report fits above the table.
void showRunSummary(QLabel& label, const RunCounts& counts);

// The run's message when memory ran out.
QString outOfMemoryText();

} // namespace quorvant
