#pragma once

#include "app/GridView.h"
#include "app/RunSummary.h"
#include "app/SaveDialog.h"
#include "harvest/HttpClient.h"
#include "harvest/PageBuffer.h"
#include "table/GridStore.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorvant {

class AdPhaseView;

// The stop flag: false when the window is created, set by Stop, read at the top of each ad.
extern bool StopRequested;
// The unique table, made by Remove duplicates and owned by the window; empty until then.
extern QPointer<GridView> UniqueTable;

// The one window: the address row, the results table, and the commands.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 423;
    static constexpr int kCompactHeight = 85; // outer height, frame included
    static constexpr int kTallHeight = 488;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The components, in the order of the layout.
    HttpClient http_;
    PageBuffer Memo1;
    QPushButton* Button1 = nullptr;
    GridStore StringGrid1 { 1, 5, 0, 0 }; // the ad link list, never shown
    QLineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;
    GridView* StringGrid2 = nullptr;
    QPushButton* Button2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    SaveDialog saveDialog_;
    QLabel* Label2 = nullptr; // the skipped count during the ad phase, what the run did after it

    // The handlers. They throw; the window's connections route what escapes to the
    // top-level error report (see runCommand).
    void FormCreate();
    void Button1Click();
    void Edit1KeyPress(QChar& key);
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // The run: false when it never reached its ad phase (the first listing page could not be
    // fetched, or the listing phase failed: it has shown its message and left the window in
    // the Input state), true when it went through the ad phase.
    bool Harvest();

    bool runInProgress() const { return runInProgress_; }
    // What the last run did with its ads.
    const RunCounts& lastRun() const { return lastRun_; }
    // Rows in the table that Save writes, changed since they were last saved.
    bool hasUnsavedRows() const;

signals:
    // At each event point of a run, before the pending events are handled.
    void eventPoint();

public:
    // The outer height the window keeps (frame included).
    int outerHeight() const { return outerHeight_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void buildSummaryLabel();
    const GridStore& tableToSave() const;
    template <typename Command> void runCommand(Command command);
    void setOuterHeight(int height);
    void centreOnScreen();
    static void handlePendingEvents();
    void runEventPoint();
    void fetch(const std::string& address);
    void backToInput(const QString& prompt);
    void showSummary();

    int outerHeight_ = kCompactHeight;
    bool runInProgress_ = false;
    bool closePending_ = false;
    bool unsaved_ = false; // the rows changed since the last save
    AdPhaseView* view_ = nullptr; // during the ad phase
    RunCounts lastRun_;
};

} // namespace quorvant
