#pragma once

#include <QRect>
#include <QString>

#include <exception>

class QLabel;

namespace quorvant {

// What a run did with its ads, for the user: every ad in the list is collected, skipped for
// exactly one reason, or left unvisited by Stop or by memory running out.
struct RunCounts {
    int listed = 0; // ad links in the list
    int collected = 0; // rows added
    int noConnection = 0; // skipped: the connection failed or timed out
    int refused = 0; // skipped: an HTTP status, a redirection, a response too large
    int offSite = 0; // skipped: an address that would leave the site or cannot be sent
    int nothingFound = 0; // skipped: a page on which nothing was found
    bool stopped = false;
    bool outOfMemory = false;

    int skipped() const { return noConnection + refused + offSite + nothingFound; }
    int unvisited() const { return listed - collected - skipped(); }
    // Counts a failed ad under its reason; memory running out ends the run instead.
    void countFailure(std::exception_ptr failure);
};

// The report label after a run, right of the buttons: five lines of the window's font at most.
inline constexpr QRect kReportRect { 196, 0, 225, 56 };

inline QString skippedSoFarText(int skipped) // shown during the ad phase
{
    return QStringLiteral("Пропущено: %1").arg(skipped);
}

// Shown after the run until the next command: the totals, the skipped ads by reason, and why
// the run ended early, each on a line of its own; a count never parts from its words.
QString runSummaryText(const RunCounts& counts);

// Sets a report (lines split by '\n') in the label, closely enough that the longest one fits.
void showReport(QLabel& label, const QString& text);

inline QString outOfMemoryText() // the run's message when memory ran out
{
    return QStringLiteral("Не хватает памяти: сбор прерван.");
}

} // namespace quorvant
