#include "app/AdPhaseView.h"

#include "app/RunSummary.h"
#include "table/GridModel.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace quorvant {

AdPhaseView::AdPhaseView(QLabel& counter, QLabel& skipped, QProgressBar& bar, GridModel& rows)
    : counter_(counter)
    , skipped_(skipped)
    , bar_(bar)
    , rows_(rows)
{
    // Each row announced to a table view lays out all its rows again: they are announced
    // in batches, once a frame.
    rows_.holdAppendedRows(true);
}

AdPhaseView::~AdPhaseView()
{
    rows_.holdAppendedRows(false);
    if (owed_)
        show();
}

void AdPhaseView::setProgress(const QString& counter, int ad, int skipped)
{
    counterText_ = counter;
    ad_ = ad;
    skippedCount_ = skipped;
    owed_ = true;
}

void AdPhaseView::frameIfDue()
{
    if (sinceFrame_.isValid() && sinceFrame_.elapsed() < kFrameMilliseconds)
        return;
    show();
    sinceFrame_.start();
}

int AdPhaseView::millisecondsToFrame() const
{
    const qint64 left = sinceFrame_.isValid() ? kFrameMilliseconds - sinceFrame_.elapsed() : 0;
    return static_cast<int>(std::max<qint64>(left, kQuietMilliseconds));
}

void AdPhaseView::drawNow()
{
    show();
    sinceFrame_.start();
}

void AdPhaseView::show()
{
    rows_.showHeldRows();
    if (!owed_)
        return;
    owed_ = false;
    counter_.setText(counterText_);
    bar_.setValue(ad_);
    skipped_.setText(skippedSoFarText(skippedCount_));
}

} // namespace quorvant
