#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace quorvant {

class ResultsView;

// What the ad phase shows (counter, bar, skipped count, new rows), drawn at most once a frame,
// as drawing costs far more than an ad, and at the latest a frame later, also while a fetch
// waits. Rows below the visible part, which would redraw the whole table, wait their turn.
class AdPhaseView {
public:
    static constexpr int kFrameMilliseconds = 40;
    static constexpr int kHiddenRowsMilliseconds = 200;

    // `adCount` ads are to be read: the counter reads "Объявлений - adCount/ad", the bar goes to
    // the last of them.
    AdPhaseView(int adCount, QLabel& counter, QLabel& skipped, QProgressBar& bar, ResultsView& rows);
    ~AdPhaseView();

    // The ad about to be read (rows may have been appended since): drawn now if a frame is due.
    void setProgress(int ad, int skipped);

private:
    void show();

    QLabel& counter_;
    QLabel& skipped_;
    QProgressBar& bar_;
    ResultsView& rows_;
    const QString counterHead_;
    int ad_ = 0;
    int skippedCount_ = 0;
    bool owed_ = false; // progress set that the screen does not show yet
    bool rowsOwed_ = false; // rows appended that the view has not been told about
    QElapsedTimer sinceFrame_;
    QElapsedTimer sinceRows_;
    QTimer frameDue_;
};

} // namespace quorvant
