#pragma once

#include "app/SaveDialog.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorvant {

class AdPhaseView;
class GridStore;
class GridView;
class HarvestRun;

// The one window, in one state at a time, moved from state to state by its HarvestRun's signals.
// Its controls keep the layout's names as their object names.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 423;
    static constexpr int kCompactHeight = 85; // outer height, frame included
    static constexpr int kTallHeight = 488;

    enum class State {
        Input, // the address row
        FirstPage, // the address row while the first listing page is fetched
        Listing, // the listing pages are counted and read
        Ads, // the ads are read into the results table
        Results, // the results table with Remove duplicates and Save
        Unique, // the unique table with Save
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    State state() const { return state_; }
    HarvestRun& run() { return *run_; }
    SaveDialog& saveDialog() { return saveDialog_; }
    // Rows in the table that Save writes, changed since they were last saved.
    bool hasUnsavedRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildLayout();
    static QString promptText();
    GridView* makeUniqueTable();
    static constexpr QRect kSkippedRect { 8, 42, 329, 13 }; // the report label during the ad phase
    void connectCommands(); // the buttons and the run to what they do
    void showState(State state);
    template <typename Command> void runCommand(Command command);

    void extract();
    void removeDuplicates();
    void save();
    void newRun();
    bool rowsMayGo(); // asks about unsaved rows before they go; false when they are to stay
    void runFinished();
    void backToInput();

    const GridStore& tableToSave() const;
    // The window manager's frame above and below the client area.
    int frameHeight() const { return frameGeometry().height() - geometry().height(); }
    void setOuterHeight(int height);
    void centreOnScreen();

    QLabel* statusLabel = nullptr;
    QLineEdit* addressEdit = nullptr;
    QPushButton* extractButton = nullptr;
    QPushButton* stopButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* dedupeButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* newRunButton = nullptr; // after memory ran out in the ad phase
    GridView* resultsTable = nullptr;
    QPointer<GridView> uniqueTable; // made by Remove duplicates
    QLabel* reportLabel = nullptr; // the skipped count during the ad phase, then what was done
    SaveDialog saveDialog_;
    HarvestRun* run_ = nullptr;
    std::unique_ptr<AdPhaseView> adView_; // during the ad phase

    State state_ = State::Input;
    QString report_; // what the report label says after a run or a save; empty: hidden
    int outerHeight_ = 0; // none until the first state is shown
    int appliedFrame_ = 0; // the frame height the client area was last fitted to
    bool unsaved_ = false; // the rows changed since the last save
};

} // namespace quorvant
