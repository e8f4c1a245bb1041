#include "app/FramePacer.h"

#include "table/GridModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace quorvant {

FramePacer::FramePacer(QWidget& window, GridModel& table)
    : window_(window)
    , table_(table)
{
    table_.holdAppendedRows(true);
    // The window asks to be drawn with an update request: between frames that request waits
    // (what needs drawing is kept), while drawing on demand, such as grabbing the window,
    // still works.
    window_.installEventFilter(this);
}

FramePacer::~FramePacer()
{
    window_.removeEventFilter(this);
    table_.holdAppendedRows(false);
    drawFrame();
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    return betweenFrames_ && watched == &window_ && event->type() == QEvent::UpdateRequest;
}

void FramePacer::drawFrame()
{
    // An update request that waited is not asked again: this one draws all that is pending.
    QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void FramePacer::handlePendingEvents()
{
    // The first event point draws at once: the table has just been shown.
    if (sinceFrame_.isValid() && sinceFrame_.elapsed() < kFrameMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The first frame shows the rows too: the table has just been shown.
    if (!sinceRows_.isValid() || sinceRows_.elapsed() >= kRowsMilliseconds) {
        table_.showHeldRows();
        sinceRows_.start();
    }
    betweenFrames_ = false;
    drawFrame();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    betweenFrames_ = true;
    sinceFrame_.start();
}

} // namespace quorvant
