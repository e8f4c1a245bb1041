#include "app/AdPhaseView.h"

#include "app/GridView.h"
#include "app/RunSummary.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace quorvant {

AdPhaseView::AdPhaseView(int adCount, QLabel& counter, QLabel& skipped, QProgressBar& bar, GridView& rows)
    : counter_(counter)
    , skipped_(skipped)
    , bar_(bar)
    , rows_(rows)
    , counterHead_(QStringLiteral("Объявлений - %1/").arg(adCount))
{
    // Each row announced to a table view lays out all its rows again: they are announced
    // in batches, once a frame.
    rows_.model().holdAppendedRows(true);
}

AdPhaseView::~AdPhaseView()
{
    rows_.model().holdAppendedRows(false);
    if (owed_)
        show(true);
}

void AdPhaseView::setProgress(int ad, int skipped)
{
    ad_ = ad;
    skippedCount_ = skipped;
    owed_ = true;
}

void AdPhaseView::frameIfDue()
{
    if (sinceFrame_.isValid() && sinceFrame_.elapsed() < kFrameMilliseconds)
        return;
    show(false);
    sinceFrame_.start();
}

int AdPhaseView::millisecondsToFrame() const
{
    const qint64 left = sinceFrame_.isValid() ? kFrameMilliseconds - sinceFrame_.elapsed() : 0;
    return static_cast<int>(std::max<qint64>(left, kQuietMilliseconds));
}

void AdPhaseView::drawNow()
{
    show(true);
    sinceFrame_.start();
}

bool AdPhaseView::newRowsWouldShow() const
{
    const int lastShown = rows_.rowAt(rows_.viewport()->height() - 1);
    return lastShown < 0 || lastShown >= rows_.model().rowCount() - 1;
}

void AdPhaseView::show(bool allRows)
{
    if (allRows || newRowsWouldShow() || !sinceRows_.isValid()
        || sinceRows_.elapsed() >= kHiddenRowsMilliseconds) {
        rows_.model().showHeldRows();
        sinceRows_.start();
    }
    if (!owed_)
        return;
    owed_ = false;
    counter_.setText(counterHead_ + QString::number(ad_));
    bar_.setValue(ad_);
    skipped_.setText(skippedSoFarText(skippedCount_));
}

} // namespace quorvant
