#pragma once

#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;

namespace quorvant {

class GridView;

// What the ad phase shows: the counter, the bar, the skipped count and the new rows. They
// reach the screen at most once a frame at the event points (drawing the window and laying
// out a growing table cost far more than an ad's own work), and when a fetch has waited
// until a frame is due, so that nothing harvested stays unseen while the network is slow.
// New rows that would land below the visible part of the table change only the scroll bar:
// between waits they are announced a few times a second, as announcing rows redraws the
// whole table. Everything is shown when the view ends.
class AdPhaseView {
public:
    static constexpr int kFrameMilliseconds = 40;
    static constexpr int kQuietMilliseconds = 10; // a fetch shorter than this never draws
    static constexpr int kHiddenRowsMilliseconds = 200;

    // `adCount` ads are to be read: the counter reads "Объявлений - adCount/ad".
    AdPhaseView(int adCount, QLabel& counter, QLabel& skipped, QProgressBar& bar, GridView& rows);
    ~AdPhaseView();
    AdPhaseView(const AdPhaseView&) = delete;
    AdPhaseView& operator=(const AdPhaseView&) = delete;

    // The progress of the ad about to be read; kept until the next frame, which alone
    // makes the counter's text.
    void setProgress(int ad, int skipped);

    // At an event point: shows the progress when a frame is due (the events that follow draw it).
    void frameIfDue();
    // How long a fetch may wait before drawNow is due: what is not on the screen yet gets
    // there at most a frame after it was set, and never more often than once a frame.
    int millisecondsToFrame() const;
    // Before a long wait: shows whatever is not on the screen yet (the wait's events draw it).
    void drawNow();

private:
    void show(bool allRows);
    bool newRowsWouldShow() const;

    QLabel& counter_;
    QLabel& skipped_;
    QProgressBar& bar_;
    GridView& rows_;
    const QString counterHead_;
    int ad_ = 0;
    int skippedCount_ = 0;
    bool owed_ = false; // something set that the screen does not show yet
    QElapsedTimer sinceFrame_;
    QElapsedTimer sinceRows_;
};

} // namespace quorvant
