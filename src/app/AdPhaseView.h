#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace quorvant {

// What the ad phase shows of its progress (counter, bar, skipped count), drawn at most once a
// frame, as drawing costs far more than an ad, and at the latest a frame later, also while a
// fetch waits.
class AdPhaseView {
public:
    static constexpr int kFrameMilliseconds = 40;

    // `adCount` ads are to be read: the counter reads "Объявлений - adCount/ad", the bar goes to
    // the last of them.
    AdPhaseView(int adCount, QLabel& counter, QLabel& skipped, QProgressBar& bar);
    ~AdPhaseView();

    void setProgress(int ad, int skipped); // the ad about to be read: drawn now if a frame is due

private:
    void show();

    QLabel& counter_;
    QLabel& skipped_;
    QProgressBar& bar_;
    const QString counterHead_;
    int ad_ = 0;
    int skippedCount_ = 0;
    bool owed_ = false; // progress set that the screen does not show yet
    QElapsedTimer sinceFrame_;
    QTimer frameDue_;
};

} // namespace quorvant
