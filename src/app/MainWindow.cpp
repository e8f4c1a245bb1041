#include "app/MainWindow.h"

#include "app/Dialogs.h"
#include "app/Layout.h"
#include "app/ResultsView.h"
#include "app/RunReport.h"
#include "app/WorkbookViewer.h"
#include "common/Cp1251.h"
#include "common/Error.h"
#include "common/SiteSettings.h"
#include "dedupe/UniqueRows.h"
#include "export/DelimitedText.h"
#include "export/WorkbookExport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <optional>

#include <malloc.h>

namespace quorvant {

const QString kWrongAddress = QStringLiteral("Введите правильный адрес");

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , saveDialog_(this)
{
    buildLayout();
    run_ = new HarvestRun(results_, this);
    run_->setObjectName("harvestRun");
    connectSignals();
    setFixedWidth(layout::kClientWidth);
    showState();
    centreOnScreen();
    addressEdit->setFocus();
}

void MainWindow::connectSignals()
{
    const auto command = [this](QPushButton* button, auto action) {
        connect(button, &QPushButton::clicked, this, [this, action] { runCommand(action); });
    };
    command(extractButton, [this] { extract(); });
    command(dedupeButton, [this] { removeDuplicates(); });
    command(saveButton, [this] { save(); });
    command(newRunButton, [this] {
        if (rowsMayGo(QStringLiteral("новым сбором")))
            backToInput();
    });
    connect(stopButton, &QPushButton::clicked, this, [this] { run_->stop(); });
    // Escape gives up a first page that keeps the window waiting, as Stop does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (run_->phase() == HarvestRun::Phase::FirstPage)
            run_->stop();
    });
    connect(&results_, &QAbstractItemModel::dataChanged, this, [this] { unsaved_ = true; }); // user's edits

    firstPageWait_.setSingleShot(true);
    firstPageWait_.setTimerType(Qt::PreciseTimer); // never early: a coarse one may fire 5 % before its time
    connect(&firstPageWait_, &QTimer::timeout, this, [this] {
        if (run_->phase() != HarvestRun::Phase::FirstPage)
            return;
        firstPageSlow_ = true;
        runCommand([this] { showState(); });
        stopButton->setFocus();
    });

    connect(run_, &HarvestRun::phaseChanged, this, [this](HarvestRun::Phase phase) {
        if (phase == HarvestRun::Phase::Listing) {
            react(Reaction::Listing, [this] {
                firstPageSlow_ = false;
                statusLabel->setText(QStringLiteral("Подсчет количества объявлений..."));
                progressBar->setRange(0, run_->pageCount());
                showState();
                stopButton->setFocus();
            });
            return;
        }
        react(Reaction::Ads, [this] {
            adView_ = std::make_unique<AdPhaseView>(
                run_->counts().listed, *statusLabel, *reportLabel, *progressBar);
            showState();
        });
    });
    connect(run_, &HarvestRun::listingPage, this,
        [this](int page) { react(Reaction::ListingPage, [this, page] { progressBar->setValue(page); }); });
    connect(run_, &HarvestRun::adProgress, this, [this](int ad, int skipped) {
        react(Reaction::AdProgress, [this, ad, skipped] {
            if (adView_) // none when its making failed: the run is stopped by then
                adView_->setProgress(ad, skipped);
        });
    });
    connect(run_, &HarvestRun::ended, this,
        [this](HarvestRun::Outcome outcome, HarvestRun::Phase phase, const QString& reason) {
            react(Reaction::Ended, [=, this] { runEnded(outcome, phase, reason); });
        });
}

// The texts of the labels are set by whoever changes them.
void MainWindow::showState()
{
    using Phase = HarvestRun::Phase;
    const Phase phase = run_->phase();
    const bool running = phase != Phase::Idle;
    const bool waiting = phase == Phase::FirstPage && firstPageSlow_;
    const bool addressRow = phase == Phase::FirstPage || (!running && state_ == State::Input);
    const bool done = !running && state_ != State::Input;

    statusLabel->setVisible(running || state_ != State::Results);
    addressEdit->setVisible(addressRow);
    addressEdit->setReadOnly(waiting);
    extractButton->setVisible(addressRow && !waiting);
    stopButton->setVisible(running && (phase != Phase::FirstPage || waiting));
    progressBar->setVisible(phase == Phase::Listing || phase == Phase::Ads);
    dedupeButton->setVisible(done);
    dedupeButton->setEnabled(done && state_ == State::Results);
    saveButton->setVisible(done);
    // After memory ran out in the ad phase, a new run may start from here.
    newRunButton->setVisible(done && run_->outcome() == HarvestRun::Outcome::OutOfMemory);
    newRunButton->setGeometry(state_ == State::Unique ? layout::kNewRunBesideSave : layout::kNewRun);
    resultsTable->setVisible(phase == Phase::Ads || (done && state_ == State::Results));
    uniqueTable->setVisible(done && state_ == State::Unique);
    if (done) {
        showReport(*reportLabel, report_);
    } else {
        reportLabel->setGeometry(layout::kSkipped);
        reportLabel->setWordWrap(false);
        reportLabel->setTextFormat(Qt::PlainText);
    }
    // Read as one sentence after another, not line by line; the skipped count as it shows.
    reportLabel->setAccessibleName(done ? QString(report_).replace(u'\n', u' ') : QString());
    reportLabel->setVisible(phase == Phase::Ads || (done && !report_.isEmpty()));
    waiting ? setCursor(Qt::BusyCursor) : unsetCursor();

    const int height = addressRow || phase == Phase::Listing ? layout::kCompactHeight : layout::kTallHeight;
    if (height != outerHeight_) {
        setOuterHeight(height);
        centreOnScreen();
    }
}

template <typename Command> void MainWindow::runCommand(Command command)
{
    try {
        command();
    } catch (...) {
        malloc_trim(0); // what a command that ran out of memory let go, back to the system for the next
        dialogs::reportError(this, QString::fromUtf8(failureText(std::current_exception())));
    }
}

// A reaction to the run that fails ends the run as Stop does: the rows so far stay, the window
// settles in the state that goes with them, and the error is shown.
template <typename Reacting> void MainWindow::react(Reaction reaction, Reacting reacting)
{
    try {
        if (reactionProbe_)
            reactionProbe_(reaction);
        reacting();
    } catch (...) {
        runCommand([&, this, failure = std::current_exception()] {
            run_->stop(); // its end is a reaction too, which settles the window unless it fails
            const bool showsWhatRowsThereAre = (state_ == State::Input) == results_.rows().empty();
            if (reaction == Reaction::Ended || !showsWhatRowsThereAre) {
                adView_.reset();
                results_.rows().empty() ? backToInput() : showResults();
            }
            std::rethrow_exception(failure);
        });
    }
}

void MainWindow::extract()
{
    if (run_->running() || state_ != State::Input) // an Enter typed while the first page comes
        return;
    const QString text = addressEdit->text();
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; })) {
        dialogs::show(this, dialogs::Shown::Kind::Message, kWrongAddress);
        return;
    }
    if (!text.contains(QString::fromUtf8(kSiteSuffix) + QLatin1Char('/'), Qt::CaseSensitive))
        return;
    firstPageSlow_ = false;
    firstPageWait_.start(kSlowFirstPageMilliseconds);
    run_->start(cp1251::fromQString(text));
    showState();
}

void MainWindow::runEnded(HarvestRun::Outcome outcome, HarvestRun::Phase phase, const QString& reason)
{
    using Outcome = HarvestRun::Outcome;
    firstPageWait_.stop();
    firstPageSlow_ = false;
    adView_.reset(); // shows what the screen does not show yet
    const bool rowsStay = phase == HarvestRun::Phase::Ads
        || (phase == HarvestRun::Phase::Listing && outcome == Outcome::Stopped);
    rowsStay ? showResults() : backToInput();
    if (outcome == Outcome::OutOfMemory)
        dialogs::reportError(this, QStringLiteral("Не хватает памяти: сбор прерван."));
    else if (outcome == Outcome::Failed && phase == HarvestRun::Phase::FirstPage)
        dialogs::show(this, dialogs::Shown::Kind::Message, kWrongAddress, dialogs::sentence(reason));
    else if (outcome == Outcome::Failed)
        dialogs::reportError(this, reason);
}

void MainWindow::showResults()
{
    results_.endFilling();
    malloc_trim(0); // what the run held goes back to the system, before anything is shown
    unsaved_ = true; // hasUnsavedRows() leaves out a table of the header alone
    report_ = runReportText(run_->counts(), run_->outcome());
    state_ = State::Results;
    showState();
    resultsTable->setFocus();
}

void MainWindow::backToInput()
{
    // Nothing of the last run stays: its rows can no longer be shown or saved.
    results_.clear();
    unique_.clear();
    malloc_trim(0);
    unsaved_ = false;
    report_ = {};
    statusLabel->setText(promptText());
    state_ = State::Input;
    showState();
    addressEdit->setFocus();
}

void MainWindow::removeDuplicates()
{
    report_ = {};
    std::vector<Row> distinct = distinctRows(results_.rows().subspan(1));
    const auto count = distinct.size();
    unique_.setRows(std::move(distinct));
    const bool focusHere = dedupeButton->hasFocus() || resultsTable->hasFocus();
    statusLabel->setText(QStringLiteral("Неповторяющихся записей: ") + QString::number(count));
    state_ = State::Unique;
    showState();
    if (focusHere)
        uniqueTable->setFocus(); // the disabled button and the hidden table cannot keep it
    unsaved_ = true;
}

void MainWindow::save()
{
    if (!saveDialog_.exec())
        return;
    repaint(); // drawn at once where the dialog was: the file is written before any event is handled
    const QString fileName = saveDialog_.fileName();
    const FileType::Format format = saveDialog_.fileType().format;
    std::optional<WorkbookReport> workbook;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor); // over every window while the file is written
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        if (format == FileType::Format::Workbook)
            workbook = exportWorkbook(tableToSave().rows(), fileName);
        else
            saveDelimited(tableToSave().rows(), format == FileType::Format::Semicolons ? ';' : ' ', fileName);
    }
    unsaved_ = false;
    // The workbook is opened where the desktop has a program for it; else the box says where it is.
    const QString note = workbook ? workbookNote(fileName, *workbook, showWorkbook(fileName)) : QString();
    if (!note.isEmpty())
        dialogs::show(this, dialogs::Shown::Kind::Information, note);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == addressEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->text().startsWith(QChar(13)))
        runCommand([this] { extract(); });
    return QWidget::eventFilter(watched, event); // the key goes on to the field's own handling
}

bool MainWindow::rowsMayGo(const QString& before)
{
    if (!hasUnsavedRows())
        return true;
    const dialogs::CloseAnswer answer = dialogs::askSaveBefore(this, before);
    if (answer == dialogs::CloseAnswer::Save)
        runCommand([this] { save(); });
    // Saved: only when a file was written. Cancelled: the rows are still unsaved.
    return answer == dialogs::CloseAnswer::Discard || !unsaved_;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    run_->stop(); // a close ends the run at once; then the rows it left are asked about
    event->setAccepted(rowsMayGo(QStringLiteral("закрытием")));
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A window manager frames the window after it is shown, and tells of the frame only by
    // moving or resizing it: the client area follows once the frame is known, and the window is
    // centred with it.
    const QEvent::Type type = event->type();
    const bool framed = type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize
        || type == QEvent::WindowStateChange;
    if (framed && outerHeight_ > 0 && frameHeight() != appliedFrame_) {
        setOuterHeight(outerHeight_);
        centreOnScreen();
    }
    return handled;
}

void MainWindow::setOuterHeight(int height)
{
    outerHeight_ = height;
    appliedFrame_ = frameHeight();
    setFixedHeight(std::max(height - appliedFrame_, 1));
}

void MainWindow::centreOnScreen()
{
    // The room panels leave; the title bar never above it, however tall the window.
    const QRect area = screen()->availableGeometry(); // the primary screen until shown
    const QRect outer = frameGeometry();
    move(area.x() + std::max((area.width() - outer.width()) / 2, 0),
        area.y() + std::max((area.height() - outer.height()) / 2, 0));
}

} // namespace quorvant
