#pragma once

#include "app/AdPhaseView.h"
#include "app/SaveDialog.h"
#include "run/HarvestRun.h"
#include "table/ResultsModel.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorvant {

class ResultsView;

// The one window. While its run is going, the run's phase decides what it shows; otherwise
// its own state does. Its controls are named after their roles.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // A first page that takes longer than this shows Stop in Extract's place.
    static constexpr int kSlowFirstPageMilliseconds = 500;

    enum class State { Input, Results, Unique }; // the address row; the results table; the unique table
    // What the window does when its run tells it something.
    enum class Reaction { Listing, ListingPage, Ads, AdProgress, Ended };

    explicit MainWindow(QWidget* parent = nullptr);

    State state() const { return state_; } // when no run is going
    HarvestRun& run() { return *run_; }
    SaveDialog& saveDialog() { return saveDialog_; }
    const ResultsModel& results() const { return results_; }
    // Rows in the table that Save writes, changed since they were last saved.
    bool hasUnsavedRows() const { return unsaved_ && tableToSave().rows().size() > 1; }

    // Called as each reaction begins: tests throw here to see a reaction fail.
    void setReactionProbe(std::function<void(Reaction)> probe) { reactionProbe_ = std::move(probe); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    static QString promptText();
    void buildLayout();
    void connectSignals();
    void showState(); // every control as the state, or the run's phase, has it
    template <typename Command> void runCommand(Command command);
    template <typename Reacting> void react(Reaction reaction, Reacting reacting);

    void extract();
    void removeDuplicates();
    void save();
    // Asks about unsaved rows before they go (`before`: "закрытием", say); false when they are to stay.
    bool rowsMayGo(const QString& before);
    void runEnded(HarvestRun::Outcome outcome, HarvestRun::Phase phase, const QString& reason);
    void showResults();
    void backToInput();
    const ResultsModel& tableToSave() const { return state_ == State::Unique ? unique_ : results_; }
    int frameHeight() const { return frameGeometry().height() - geometry().height(); } // the WM's
    void setOuterHeight(int height);
    void centreOnScreen();

    ResultsModel results_; // filled by the run
    ResultsModel unique_; // made by Remove duplicates
    QLabel* statusLabel = nullptr;
    QLineEdit* addressEdit = nullptr;
    QPushButton* extractButton = nullptr;
    QPushButton* stopButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* dedupeButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* newRunButton = nullptr; // after memory ran out in the ad phase
    ResultsView* resultsTable = nullptr;
    ResultsView* uniqueTable = nullptr;
    QLabel* reportLabel = nullptr; // the skipped count during the ad phase, then what was done
    SaveDialog saveDialog_;
    HarvestRun* run_ = nullptr;
    std::unique_ptr<AdPhaseView> adView_; // during the ad phase
    QTimer firstPageWait_; // shows Stop when the first page is slow to come
    std::function<void(Reaction)> reactionProbe_;

    State state_ = State::Input;
    bool firstPageSlow_ = false; // Stop shown while the first page is awaited
    QString report_; // what the report label says after a run; empty: hidden
    int outerHeight_ = 0; // none until the first state is shown
    int appliedFrame_ = 0; // the frame height the client area was last fitted to
    bool unsaved_ = false; // the rows changed since the last save
};

} // namespace quorvant
