#include "app/FramePacer.h"
#include "table/TStringGrid.h"
#include "table/TableLayout.h"

#include <QTest>
#include <QThread>
#include <QTimer>

using namespace quorvant;

class TestFramePacer : public QObject {
    Q_OBJECT
private slots:
    // Events are handled at every event point; the window is drawn only when a frame is due,
    // new rows are shown only every few frames, and everything is shown when the pacer ends.
    void eventsEveryPointRowsEveryFewFrames()
    {
        QWidget window;
        auto* grid = new TStringGrid(&window);
        GridStore& cells = grid->cells();
        resetTable(cells);
        window.show();
        {
            FramePacer pacer(window, grid->model());
            cells.appendRow();
            QCOMPARE(grid->model().rowCount(), 1); // held until a frame
            int handled = 0;
            QTimer::singleShot(0, &window, [&handled] { ++handled; });
            pacer.handlePendingEvents(); // the first point draws a frame, rows and all, at once
            QCOMPARE(handled, 1);
            QCOMPARE(grid->model().rowCount(), 2);

            cells.appendRow();
            QTimer::singleShot(0, &window, [&handled] { ++handled; });
            pacer.handlePendingEvents();
            QCOMPARE(handled, 2); // handled whether or not a frame was drawn

            QThread::msleep(FramePacer::kRowsMilliseconds + 10); // rows are due by now
            pacer.handlePendingEvents();
            QCOMPARE(grid->model().rowCount(), 3);
            cells.appendRow();
        }
        QCOMPARE(grid->model().rowCount(), 4);
    }
};

QTEST_MAIN(TestFramePacer)
#include "test_framepacer.moc"
