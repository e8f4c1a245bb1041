#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace quorvant {

class GridModel;

// The ad phase's event points, at most one frame apart on the screen. Events are handled
// at every point (Stop is seen before the next ad), but the window is drawn only once a
// frame, and the rows added to the table are shown only every few frames: drawing the window
// and laying out a growing table cost far more than an ad's own work, a screen shows no more
// frames anyway, and new rows force the whole table and its scroll bar to be drawn again,
// which is most of a frame's cost. Everything is shown when the pacer ends.
class FramePacer final : public QObject {
public:
    static constexpr int kFrameMilliseconds = 40;
    static constexpr int kRowsMilliseconds = 200;

    FramePacer(QWidget& window, GridModel& table);
    ~FramePacer() override;

    // Handles the pending events; draws a frame first when one is due.
    void handlePendingEvents();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawFrame();

    QWidget& window_;
    GridModel& table_;
    QElapsedTimer sinceFrame_;
    QElapsedTimer sinceRows_;
    bool betweenFrames_ = true;
};

} // namespace quorvant
