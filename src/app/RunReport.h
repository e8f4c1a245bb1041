#pragma once

#include "run/HarvestRun.h"

#include <QString>

class QLabel;

namespace quorvant {

// Shown after the run until the next command: the totals, the skipped ads by reason, and why
// the run ended early, each on a line of its own; a count never parts from its words.
QString runReportText(const RunCounts& counts, HarvestRun::Outcome outcome);

// Sets a report (lines split by '\n') in the label, at its place after a run (layout::kReport), closely
// enough that the longest one fits in its five lines.
void showReport(QLabel& label, const QString& text);

} // namespace quorvant
