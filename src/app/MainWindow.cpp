#include "app/MainWindow.h"

#include "app/AdPhaseView.h"
#include "app/Dialogs.h"
#include "app/GridView.h"
#include "app/HarvestRun.h"
#include "app/RunSummary.h"
#include "app/WorkbookViewer.h"
#include "common/Cp1251.h"
#include "common/SiteSettings.h"
#include "dedupe/UniqueRows.h"
#include "export/DelimitedText.h"
#include "export/WorkbookExport.h"
#include "table/TableLayout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace quorvant {
namespace {

const QString kWrongAddress = QStringLiteral("Введите правильный адрес");

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , saveDialog_(this)
{
    buildLayout();
    connectCommands();
    setFixedWidth(kClientWidth);
    showState(State::Input);
    centreOnScreen();
    addressEdit->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::connectCommands()
{
    connect(extractButton, &QPushButton::clicked, this, [this] { runCommand([this] { extract(); }); });
    connect(stopButton, &QPushButton::clicked, this, [this] { runCommand([this] { run_->stop(); }); });
    connect(
        dedupeButton, &QPushButton::clicked, this, [this] { runCommand([this] { removeDuplicates(); }); });
    connect(saveButton, &QPushButton::clicked, this, [this] { runCommand([this] { save(); }); });
    connect(newRunButton, &QPushButton::clicked, this, [this] { runCommand([this] { newRun(); }); });

    run_ = new HarvestRun(resultsTable->cells(), this);
    run_->setObjectName("HarvestRun");
    connect(run_, &HarvestRun::firstPageFailed, this, [this](const QString& cause) {
        backToInput();
        dialogs::show(this, dialogs::Shown::Kind::Message, kWrongAddress, cause);
    });
    connect(run_, &HarvestRun::abandoned, this, &MainWindow::backToInput);
    connect(run_, &HarvestRun::listingBegan, this, [this](int pages) {
        runCommand([=, this] {
            statusLabel->setText(QStringLiteral("Подсчет количества объявлений..."));
            progressBar->setRange(0, pages);
            showState(State::Listing);
        });
    });
    connect(run_, &HarvestRun::listingPage, progressBar, &QProgressBar::setValue);
    connect(run_, &HarvestRun::listingFailed, this, [this](const QString& message) {
        backToInput();
        dialogs::reportError(this, message);
    });
    connect(run_, &HarvestRun::adsBegan, this, [this](int ads) {
        runCommand([=, this] {
            progressBar->setRange(0, std::max(ads - 1, 0));
            reportLabel->setText(skippedSoFarText(0));
            adView_
                = std::make_unique<AdPhaseView>(ads, *statusLabel, *reportLabel, *progressBar, *resultsTable);
            showState(State::Ads);
        });
    });
    connect(run_, &HarvestRun::adProgress, this,
        [this](int ad, int skipped) { adView_->setProgress(ad, skipped); });
    connect(run_, &HarvestRun::finished, this, [this] { runCommand([this] { runFinished(); }); });
}

// Every control as the state has it; the texts of the labels are set by whoever changes state.
void MainWindow::showState(State state)
{
    const bool input = state == State::Input || state == State::FirstPage;
    const bool running = state == State::Listing || state == State::Ads;
    const bool done = state == State::Results || state == State::Unique;
    const bool entering = state != state_;
    state_ = state;

    statusLabel->setVisible(!(state == State::Results));
    statusLabel->setAlignment((state == State::Unique ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop);
    addressEdit->setVisible(input);
    extractButton->setVisible(input);
    stopButton->setVisible(running);
    progressBar->setVisible(running);
    dedupeButton->setVisible(done);
    dedupeButton->setEnabled(state == State::Results);
    saveButton->setVisible(done);
    // Memory ran out in the ad phase: a new run may start from here. The button takes the top
    // left corner, so the count of distinct rows goes under the buttons, the one line left free.
    const bool newRunShown = done && run_->counts().outOfMemory;
    newRunButton->setVisible(newRunShown);
    statusLabel->move(8, newRunShown ? 44 : 8);
    resultsTable->setVisible(state == State::Ads || state == State::Results);
    if (uniqueTable)
        uniqueTable->setVisible(state == State::Unique);

    if (done) {
        showReport(*reportLabel, report_);
    } else {
        reportLabel->setGeometry(kSkippedRect);
        reportLabel->setWordWrap(false);
        reportLabel->setTextFormat(Qt::PlainText);
    }
    reportLabel->setVisible(state == State::Ads || (done && !report_.isEmpty()));

    const int height = input || state == State::Listing ? kCompactHeight : kTallHeight;
    if (height != outerHeight_) {
        setOuterHeight(height);
        centreOnScreen();
    }
    if (!entering)
        return;
    // The keyboard goes on where the state has its work, never in a hidden control.
    if (state == State::Input)
        addressEdit->setFocus();
    else if (state == State::Listing)
        stopButton->setFocus();
    else if (state == State::Results)
        resultsTable->setFocus();
}

template <typename Command> void MainWindow::runCommand(Command command)
{
    try {
        command();
    } catch (const std::bad_alloc&) {
        dialogs::reportError(this, QString::fromUtf8(dialogs::kOutOfMemory));
    } catch (const std::exception& error) {
        dialogs::reportError(this, error);
    } catch (...) {
        dialogs::reportError(this, QStringLiteral("Unknown error"));
    }
}

const GridStore& MainWindow::tableToSave() const
{
    // Before Remove duplicates there is no unique table: the results table is saved as shown.
    return uniqueTable ? uniqueTable->cells() : resultsTable->cells();
}

bool MainWindow::hasUnsavedRows() const
{
    return unsaved_ && tableToSave().rowCount() > 1;
}

void MainWindow::extract()
{
    // An Enter typed while the first page is fetched starts nothing.
    if (state_ != State::Input)
        return;
    const QString text = addressEdit->text();
    const auto isBlank = [](QChar c) { return c.unicode() <= 32; };
    if (std::all_of(text.begin(), text.end(), isBlank)) {
        dialogs::show(this, dialogs::Shown::Kind::Message, kWrongAddress);
        return;
    }
    if (!text.contains(QString::fromUtf8(kSiteSuffix) + QLatin1Char('/'), Qt::CaseSensitive))
        return;
    showState(State::FirstPage);
    run_->start(cp1251::fromQString(text));
}

void MainWindow::runFinished()
{
    adView_.reset(); // shows what the screen does not show yet
    GridStore& cells = resultsTable->cells();
    deleteRow(cells, cells.rowCount() - 1);
    unsaved_ = cells.rowCount() > 1;
    report_ = runSummaryText(run_->counts());
    showState(State::Results);
    if (run_->counts().outOfMemory)
        dialogs::reportError(this, outOfMemoryText());
}

void MainWindow::backToInput()
{
    statusLabel->setText(MainWindow::promptText());
    showState(State::Input);
}

void MainWindow::removeDuplicates()
{
    report_.clear();
    GridView* unique = makeUniqueTable();
    // Built beside the view and handed over at once: the view does not follow 100,000 appends.
    GridStore rows;
    resetTable(rows);
    const int count = fillUniqueRows(resultsTable->cells(), rows);
    unique->setCells(std::move(rows));
    const bool focusHere = dedupeButton->hasFocus() || resultsTable->hasFocus();
    uniqueTable = unique;
    statusLabel->setText(QStringLiteral("Неповторяющихся записей: ") + QString::number(count));
    showState(State::Unique);
    if (focusHere)
        unique->setFocus(); // the disabled button and the hidden table cannot keep it
    unsaved_ = count > 0;
}

void MainWindow::save()
{
    report_.clear();
    showState(state_);
    if (!saveDialog_.exec())
        return;
    const GridStore& table = tableToSave();
    const QString fileName = saveDialog_.fileName();
    const int type = saveDialog_.filterIndex();
    if (type == 1 || type == 2) {
        saveDelimited(table, type == 1 ? ';' : ' ', fileName);
        // A zero-width space after each separator lets a long path wrap in the label.
        const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
        report_ = QStringLiteral("Сохранено: ")
            + QString(path).replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    } else if (type == 3) {
        const WorkbookReport report = exportWorkbook(table, fileName);
        const QString note = workbookNote(fileName, report, showWorkbook(fileName));
        if (!note.isEmpty())
            dialogs::show(this, dialogs::Shown::Kind::Information, note);
    } else {
        return;
    }
    unsaved_ = false;
    showState(state_);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == addressEdit && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.startsWith(QChar(13)))
            runCommand([this] { extract(); });
        return false; // the key goes on to the field's own handling
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::newRun()
{
    if (!rowsMayGo())
        return;
    unsaved_ = false; // saved or given up
    delete uniqueTable;
    backToInput();
}

bool MainWindow::rowsMayGo()
{
    if (!hasUnsavedRows())
        return true;
    switch (dialogs::askSaveBeforeClose(this)) {
    case dialogs::CloseAnswer::Save:
        runCommand([this] { save(); });
        return !unsaved_; // only when a file was written
    case dialogs::CloseAnswer::Discard:
        return true;
    case dialogs::CloseAnswer::Cancel:
        break;
    }
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    run_->stop(); // a close ends the run at once; then the rows it left are asked about
    if (rowsMayGo())
        QWidget::closeEvent(event);
    else
        event->ignore();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A window manager frames the window after it is shown, and tells of the frame only by
    // moving or resizing it: the client area follows once the frame is known.
    const QEvent::Type type = event->type();
    const bool framed = type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize
        || type == QEvent::WindowStateChange;
    if (framed && outerHeight_ > 0 && frameHeight() != appliedFrame_)
        setOuterHeight(outerHeight_);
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
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->geometry();
    const QRect outer = frameGeometry();
    const int left = std::max((area.width() - outer.width()) / 2, 0);
    const int top = std::max((area.height() - outer.height()) / 2, 0);
    move(area.x() + left, area.y() + top);
}

} // namespace quorvant
