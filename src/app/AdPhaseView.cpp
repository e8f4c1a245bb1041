/*
 * Limits how often an ad counter, a skipped count and a progress bar are redrawn: setProgress()
 * stores the newest numbers and either draws them or leaves them to a single-shot timer, and the
 * destructor draws what is still owed.
 */
#include "app/AdPhaseView.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace quorvant {

AdPhaseView::AdPhaseView(int adCount, QLabel& counter, QLabel& skipped, QProgressBar& bar)
    : counter_(counter)
    , skipped_(skipped)
    , bar_(bar)
    , counterHead_(QStringLiteral("Объявлений - %1/").arg(adCount))
{
    // Ads count from 0, so 5 of them end the bar at 4.
    bar_.setRange(0, std::max(adCount - 1, 0));
    skipped_.setText(QStringLiteral("Пропущено: 0"));
    frameDue_.setSingleShot(true);
    QObject::connect(&frameDue_, &QTimer::timeout, [this] { show(); });
}

AdPhaseView::~AdPhaseView()
{
    if (owed_)
        show();
}

void AdPhaseView::setProgress(int ad, int skipped)
{
    ad_ = ad;
    skippedCount_ = skipped;
    owed_ = true;
    const qint64 sinceLast = sinceFrame_.isValid() ? sinceFrame_.elapsed() : kFrameMilliseconds;
    if (sinceLast >= kFrameMilliseconds) {
        frameDue_.stop();
        show();
    } else if (!frameDue_.isActive()) {
        // 15 ms after a frame, the timer waits the remaining 25; calls until then only replace the
        // numbers it will draw.
        frameDue_.start(static_cast<int>(kFrameMilliseconds - sinceLast));
    }
}

void AdPhaseView::show()
{
    sinceFrame_.start();
    owed_ = false;
    counter_.setText(counterHead_ + QString::number(ad_));
    bar_.setValue(ad_);
    skipped_.setText(QStringLiteral("Пропущено: %1").arg(skippedCount_));
}

} // namespace quorvant
