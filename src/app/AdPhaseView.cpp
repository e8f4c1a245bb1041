#include "app/AdPhaseView.h"

#include "app/ResultsView.h"
#include "table/ResultsModel.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace quorvant {

AdPhaseView::AdPhaseView(int adCount, QLabel& counter, QLabel& skipped, QProgressBar& bar, ResultsView& rows)
    : counter_(counter)
    , skipped_(skipped)
    , bar_(bar)
    , rows_(rows)
    , counterHead_(QStringLiteral("Объявлений - %1/").arg(adCount))
{
    bar_.setRange(0, std::max(adCount - 1, 0));
    skipped_.setText(QStringLiteral("Пропущено: 0"));
    // Each row announced to a table view lays out all its rows again: they go in batches.
    rows_.results().holdAppendedRows(true);
    frameDue_.setSingleShot(true);
    QObject::connect(&frameDue_, &QTimer::timeout, [this] {
        show(); // rows too, if due
        if (rowsOwed_) // rows below the visible part: announced once their time comes
            frameDue_.start(static_cast<int>(kHiddenRowsMilliseconds - sinceRows_.elapsed()));
    });
}

AdPhaseView::~AdPhaseView()
{
    rows_.results().holdAppendedRows(false); // every row announced
    if (owed_)
        show();
}

void AdPhaseView::setProgress(int ad, int skipped)
{
    ad_ = ad;
    skippedCount_ = skipped;
    owed_ = true;
    rowsOwed_ = true;
    const qint64 sinceLast = sinceFrame_.isValid() ? sinceFrame_.elapsed() : kFrameMilliseconds;
    if (sinceLast >= kFrameMilliseconds) {
        frameDue_.stop();
        show();
    } else if (!frameDue_.isActive()) {
        frameDue_.start(static_cast<int>(kFrameMilliseconds - sinceLast));
    }
}

void AdPhaseView::show()
{
    sinceFrame_.start();
    const int lastShown = rows_.rowAt(rows_.viewport()->height() - 1);
    const bool newRowsWouldShow = lastShown < 0 || lastShown >= rows_.results().rowCount() - 1;
    if (newRowsWouldShow || !sinceRows_.isValid() || sinceRows_.elapsed() >= kHiddenRowsMilliseconds) {
        rows_.results().showHeldRows();
        sinceRows_.start();
        rowsOwed_ = false;
    }
    if (!owed_)
        return;
    owed_ = false;
    counter_.setText(counterHead_ + QString::number(ad_));
    bar_.setValue(ad_);
    skipped_.setText(QStringLiteral("Пропущено: %1").arg(skippedCount_));
}

} // namespace quorvant
