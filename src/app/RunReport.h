#pragma once

#include "run/HarvestRun.h"

#include <QRect>
#include <QString>

class QLabel;

namespace quorvant {

// The report label after a run, right of the buttons: five lines of the window's font at most.
inline constexpr QRect kReportRect { 196, 0, 225, 56 };

// Shown after the run until the next command: the totals, the skipped ads by reason, and why
// the run ended early, each on a line of its own; a count never parts from its words.
QString runReportText(const RunCounts& counts, HarvestRun::Outcome outcome);

// Sets a report (lines split by '\n') in the label, closely enough that the longest one fits.
void showReport(QLabel& label, const QString& text);

} // namespace quorvant
