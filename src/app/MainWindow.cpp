#include "app/MainWindow.h"

#include "app/AdPhaseView.h"
#include "app/Dialogs.h"
#include "common/Cp1251.h"
#include "common/Error.h"
#include "common/SiteSettings.h"
#include "dedupe/UniqueRows.h"
#include "export/DelimitedText.h"
#include "export/WorkbookExport.h"
#include "harvest/Crawl.h"
#include "harvest/SiteAddress.h"
#include "harvest/Matcher.h"
#include "table/TableLayout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quorvant {

bool StopRequested = false;
QPointer<GridView> UniqueTable;

namespace {

const QString kWrongAddress = QStringLiteral("Введите правильный адрес");
const QString kCounting = QStringLiteral("Подсчет количества объявлений...");

template <typename W> W* place(W* widget, const char* name, const QString& accessible, QRect geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessible);
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , saveDialog_(this)
{
    buildLayout();
    buildSummaryLabel();
    FormCreate();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildLayout()
{
    setObjectName("Form1");
    setAccessibleName("Quorvant");
    setAccessibleDescription(QStringLiteral("Сбор контактов с сайта объявлений"));
    setWindowTitle("Quorvant");

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // The window's sizes are fixed for an 8-point Windows dialog font. FreeSans at 11 pixels
    // (Debian's fonts-freefont-ttf) has its widths and height within a pixel or two, Cyrillic
    // included, so that every caption fits its button; fontconfig finds it by name.
    QFont font(QStringLiteral("FreeSans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    const QString prompt = QStringLiteral("Вставьте адрес страницы с сайта ") + QString::fromUtf8(kSiteHost)
        + QLatin1Char(':');
    // No fixed name: a screen reader says the label's text, which tells the state of the work.
    Label1 = place(new QLabel(prompt, this), "Label1", QString(), { 8, 8, 329, 13 });
    Label1->setAccessibleDescription(QStringLiteral("Подсказка и ход работы"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setTextFormat(Qt::PlainText); // its texts are never markup: no guessing at each change
    // Its box never changes; fixed, a new text (one each ad) does not ask the window to
    // lay out again.
    Label1->setFixedSize(Label1->size());

    Edit1 = place(
        new QLineEdit(this), "Edit1", QStringLiteral("Адрес страницы объявлений"), { 8, 24, 329, 21 });
    Edit1->setAccessibleDescription(prompt.chopped(1) + QStringLiteral("; Enter начинает сбор"));
    Edit1->installEventFilter(this);

    Button1 = place(new QPushButton(QStringLiteral("Извлечь"), this), "Button1", QStringLiteral("Извлечь"),
        { 344, 24, 75, 20 });
    Button2 = place(new QPushButton(QStringLiteral("Остановить"), this), "Button2",
        QStringLiteral("Остановить"), { 344, 24, 75, 20 });
    Button1->setAccessibleDescription(QStringLiteral("Начать сбор контактов по адресу"));
    Button2->setAccessibleDescription(QStringLiteral("Прекратить сбор; найденное остаётся в таблице"));
    ProgressBar1
        = place(new QProgressBar(this), "ProgressBar1", QStringLiteral("Ход работы"), { 8, 24, 329, 17 });
    ProgressBar1->setAccessibleDescription(QStringLiteral("Прочитано страниц списка или объявлений"));
    ProgressBar1->setRange(0, 2000);
    ProgressBar1->setTextVisible(false); // a smooth bar, no percentage
    Button3 = place(new QPushButton(QStringLiteral("Удалить дубли"), this), "Button3",
        QStringLiteral("Удалить дубли"), { 12, 24, 85, 20 });
    Button4 = place(new QPushButton(QStringLiteral("Сохранить"), this), "Button4",
        QStringLiteral("Сохранить"), { 116, 24, 75, 20 });
    Button3->setAccessibleDescription(QStringLiteral("Оставить в таблице только неповторяющиеся строки"));
    Button4->setAccessibleDescription(QStringLiteral("Сохранить таблицу в файл CSV, текстовый или Excel"));

    StringGrid2
        = place(new GridView(this), "StringGrid2", QStringLiteral("Результаты"), { 8, 56, 409, 395 });
    StringGrid2->setAccessibleDescription(
        QStringLiteral("Найденные контакты: имя, два адреса e-mail и два телефона на объявление"));
    StringGrid2->setEditing(true);
    StringGrid2->setColSizing(true);

    for (QWidget* hidden :
        { static_cast<QWidget*>(Button2), static_cast<QWidget*>(ProgressBar1), static_cast<QWidget*>(Button3),
            static_cast<QWidget*>(Button4), static_cast<QWidget*>(StringGrid2) })
        hidden->hide();

    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, StringGrid2);
    setTabOrder(StringGrid2, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);

    connect(Button1, &QPushButton::clicked, this, [this] { runCommand([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runCommand([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { runCommand([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { runCommand([this] { Button4Click(); }); });

    setFixedWidth(kClientWidth);
    setOuterHeight(kCompactHeight); // the design height is replaced before the first showing
    centreOnScreen();
}

void MainWindow::buildSummaryLabel()
{
    // Like Label1, it has no fixed name: a screen reader reads the counts it shows.
    Label2 = place(new QLabel(this), "Label2", QString(), { 8, 42, 329, 13 });
    Label2->setAccessibleDescription(QStringLiteral("Пропущенные объявления и итоги сбора"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->hide();
    // Any change of the results table's cells, by the user or by a run, is unsaved.
    connect(&StringGrid2->model(), &QAbstractItemModel::dataChanged, this, [this] { unsaved_ = true; });
}

const GridStore& MainWindow::tableToSave() const
{
    // Before Remove duplicates there is no unique table: the results table is saved as shown.
    return UniqueTable ? UniqueTable->cells() : StringGrid2->cells();
}

bool MainWindow::hasUnsavedRows() const
{
    return unsaved_ && tableToSave().rowCount() > 1;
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
    // A close asked for during a run takes effect once the run is over.
    if (closePending_ && !runInProgress_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void MainWindow::FormCreate()
{
    StopRequested = false;
    setOuterHeight(kCompactHeight);
    Edit1->setFocus();
    // Qt paints every widget off screen already: nothing flickers while rows are added.
}

void MainWindow::Button1Click()
{
    // Extract belongs to the Input state: an Enter press that was pending when the run first
    // handled events, or one typed later into the hidden address field, starts nothing.
    if (runInProgress_ || Edit1->isHidden())
        return;
    const QString text = Edit1->text();
    const auto isBlank = [](QChar c) { return c.unicode() <= 32; };
    if (std::all_of(text.begin(), text.end(), isBlank)) {
        dialogs::showMessage(this, kWrongAddress);
        return;
    }
    if (!text.contains(QString::fromUtf8(kSiteSuffix) + QLatin1Char('/'), Qt::CaseSensitive))
        return;

    runInProgress_ = true;
    bool began = false;
    try {
        began = Harvest();
    } catch (...) {
        runInProgress_ = false;
        throw;
    }
    runInProgress_ = false;
    if (!began)
        return;

    Button2->hide();
    ProgressBar1->hide();
    Label1->hide();
    Button3->show();
    Button4->show();
    StringGrid2->setFocus(); // the keyboard goes on in the table, not in a hidden control
    deleteRow(StringGrid2->cells(), StringGrid2->cells().rowCount() - 1);
    unsaved_ = StringGrid2->cells().rowCount() > 1;
    showSummary();
    if (lastRun_.outOfMemory)
        dialogs::reportError(this, outOfMemoryText());
}

void MainWindow::showSummary()
{
    showReport(*Label2, runSummaryText(lastRun_));
    Label2->show();
}

void MainWindow::Edit1KeyPress(QChar& key)
{
    if (key == QChar(13))
        Button1Click();
}

void MainWindow::Button2Click()
{
    handlePendingEvents();
    StopRequested = true;
}

void MainWindow::Button3Click()
{
    Label2->hide();
    auto* unique = place(new GridView(this), "UniqueTable", QStringLiteral("Неповторяющиеся записи"),
        StringGrid2->geometry());
    unique->setAccessibleDescription(
        QStringLiteral("Результаты без повторяющихся строк; их сохраняет «Сохранить»"));
    UniqueTable = unique;
    // Built beside the view and handed over at once: the result is the same, and the view
    // does not follow 100,000 single appends.
    GridStore rows;
    resetTable(rows);
    const int count = fillUniqueRows(StringGrid2->cells(), rows);
    unique->setCells(std::move(rows));
    unique->show();
    if (Button3->hasFocus() || StringGrid2->hasFocus())
        unique->setFocus(); // the disabled button and the hidden table cannot keep it
    StringGrid2->hide();
    Label1->setText(QStringLiteral("Неповторяющихся записей: ") + QString::number(count));
    Label1->show();
    Button3->setEnabled(false);
    unsaved_ = count > 0;
}

void MainWindow::Button4Click()
{
    Label2->hide();
    if (!saveDialog_.exec())
        return;
    const GridStore& table = tableToSave();
    const QString fileName = saveDialog_.fileName();
    switch (saveDialog_.filterIndex()) {
    case 1:
        saveDelimited(table, ';', fileName);
        break;
    case 2:
        saveDelimited(table, ' ', fileName);
        break;
    case 3: {
        const QString note = workbookNote(fileName, exportWorkbook(table, fileName));
        if (!note.isEmpty())
            dialogs::showInformation(this, note);
        break;
    }
    default:
        return;
    }
    unsaved_ = false;
}

bool MainWindow::Harvest()
{
    const auto regex = std::make_unique<Matcher>();
    const std::string entered = cp1251::fromQString(Edit1->text());

    try {
        fetch(listingPageAddress(entered, 1));
    } catch (const std::bad_alloc&) {
        dialogs::reportError(this, outOfMemoryText());
        return false;
    } catch (const std::exception&) {
        dialogs::showMessage(this, kWrongAddress);
        return false;
    }

    // The listing phase. A run may follow one whose listing phase failed: nothing of that
    // one carries over.
    lastRun_ = {};
    StopRequested = false;
    StringGrid1 = GridStore { 1, 5, 0, 0 };
    resetTable(StringGrid2->cells());
    const QString prompt = Label1->text();
    Button1->hide();
    Label1->setText(kCounting);
    runEventPoint();
    Edit1->hide();
    repaint();
    Button2->show();
    Button2->setFocus(); // the address field is gone: Stop takes the keyboard

    const SiteRoot root(siteRoot(entered, kSiteSuffix));
    try {
        toPageText(Memo1, *regex);
        const int pageCount = pageCountOf(*regex);
        ProgressBar1->setRange(0, pageCount);
        ProgressBar1->show();

        for (int page = 1; page <= pageCount; ++page) {
            ProgressBar1->setValue(page);
            runEventPoint();
            if (StopRequested) {
                lastRun_.stopped = true; // no further listing page, and no ad
                break;
            }
            fetch(listingPageAddress(entered, page));
            toPageText(Memo1, *regex);
            for (std::string& link : adLinksOf(*regex, root.text()))
                appendRow(StringGrid1, std::move(link));
        }
    } catch (const std::bad_alloc&) {
        StringGrid1 = GridStore { 1, 5, 0, 0 }; // gives the memory back before anything is shown
        dialogs::reportError(this, outOfMemoryText());
        backToInput(prompt);
        return false;
    } catch (const std::exception& error) {
        dialogs::reportError(this, error);
        backToInput(prompt);
        return false;
    }

    // The ad phase.
    setOuterHeight(kTallHeight);
    centreOnScreen();
    runEventPoint();
    StringGrid2->show();
    const int adCount = StringGrid1.rowCount() - 1;
    ProgressBar1->setRange(0, std::max(adCount - 1, 0));
    Label2->setText(skippedSoFarText(0));
    Label2->show();

    AdPhaseView view(adCount, *Label1, *Label2, *ProgressBar1, *StringGrid2);
    view_ = &view;
    const auto forgetView = qScopeGuard([this] { view_ = nullptr; });
    RunCounts& counts = lastRun_;
    counts.listed = adCount;
    for (int ad = 0; ad < adCount; ++ad) {
        if (StopRequested) {
            counts.stopped = true;
            break;
        }
        view.setProgress(ad, counts.skipped());
        view.frameIfDue();
        runEventPoint();
        try {
            const std::string& address = StringGrid1.cell(0, ad);
            if (!root.holds(address)) {
                ++counts.offSite; // a captured path that would lead to another host is never fetched
                continue;
            }
            fetch(address);
            toPageText(Memo1, *regex);
            AdContacts contacts = adContactsOf(*regex);
            if (!contacts.found) {
                ++counts.nothingFound;
                continue;
            }
            appendResultsRow(
                StringGrid2->cells(), std::move(contacts.name), contacts.emails, contacts.phones);
            ++counts.collected;
        } catch (const std::bad_alloc&) {
            counts.outOfMemory = true; // the rows so far stay and can be saved
            break;
        } catch (const FetchError& error) {
            // One ad that fails is passed over; the summary tells why.
            switch (error.kind()) {
            case FetchError::Kind::Address:
                ++counts.offSite;
                break;
            case FetchError::Kind::Connection:
                ++counts.noConnection;
                break;
            case FetchError::Kind::Status:
            case FetchError::Kind::TooLarge:
                ++counts.refused;
                break;
            }
        } catch (const std::exception&) {
            ++counts.refused;
        }
    }
    return true;
}

void MainWindow::backToInput(const QString& prompt)
{
    Button2->hide();
    ProgressBar1->hide();
    Label1->setText(prompt);
    Edit1->show();
    Button1->show();
    Edit1->setFocus();
}

void MainWindow::fetch(const std::string& address)
{
    // A fetch that outlasts its quiet time first shows what the screen owes, then lets the
    // window draw, move and resize while it waits; clicks, keys and edits stay queued for
    // the run's next event point.
    std::exception_ptr failure;
    QEventLoop waiting;
    http_.start(address, Memo1.text, [&](std::exception_ptr reported) {
        failure = reported;
        waiting.quit();
    });
    QTimer::singleShot(
        view_ ? view_->millisecondsToFrame() : AdPhaseView::kQuietMilliseconds, &waiting, [this] {
            if (view_)
                view_->drawNow();
        });
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    if (failure)
        std::rethrow_exception(failure);
}

void MainWindow::runEventPoint()
{
    emit eventPoint();
    handlePendingEvents();
    if (closePending_)
        StopRequested = true; // a close asked for during the run acts as Stop
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty()) {
            QChar key = text.front();
            runCommand([this, &key] { Edit1KeyPress(key); });
        }
        return false; // the key goes on to the field's own handling
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (runInProgress_) {
        closePending_ = true; // the run stops at its next event point; the window closes after it
        event->ignore();
        return;
    }
    if (hasUnsavedRows()) {
        switch (dialogs::askSaveBeforeClose(this)) {
        case dialogs::CloseAnswer::Cancel:
            event->ignore();
            return;
        case dialogs::CloseAnswer::Save:
            runCommand([this] { Button4Click(); });
            if (unsaved_) { // no file was written
                event->ignore();
                return;
            }
            break;
        case dialogs::CloseAnswer::Discard:
            break;
        }
    }
    QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window manager has decorated the window.
    QTimer::singleShot(0, this, [this] { setOuterHeight(outerHeight_); });
}

void MainWindow::setOuterHeight(int height)
{
    outerHeight_ = height;
    const int frame = frameGeometry().height() - geometry().height();
    setFixedHeight(std::max(height - frame, 1));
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

void MainWindow::handlePendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace quorvant
