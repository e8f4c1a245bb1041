#include "app/TForm1.h"

#include "app/Dialogs.h"
#include "app/FramePacer.h"
#include "common/Cp1251.h"
#include "common/Error.h"
#include "common/SiteSettings.h"
#include "dedupe/UniqueRows.h"
#include "export/DelimitedText.h"
#include "export/WorkbookExport.h"
#include "harvest/Crawl.h"
#include "harvest/SiteAddress.h"
#include "harvest/TRegExpr.h"
#include "table/TableLayout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quorvant {

bool StopRequested = false;
QPointer<TStringGrid> UniqueTable;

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

TForm1::TForm1(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , SaveDialog1(this)
{
    buildLayout();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildLayout()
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
        = place(new TStringGrid(this), "StringGrid2", QStringLiteral("Результаты"), { 8, 56, 409, 395 });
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

template <typename Command> void TForm1::runCommand(Command command)
{
    try {
        command();
    } catch (const std::exception& error) {
        dialogs::reportError(this, error);
    } catch (...) {
        dialogs::reportError(this, QStringLiteral("Unknown error"));
    }
    // A close asked for during a run takes effect once the run is over, without a question.
    if (closePending_ && !runInProgress_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TForm1::FormCreate()
{
    StopRequested = false;
    setOuterHeight(kCompactHeight);
    Edit1->setFocus();
    // Qt paints every widget off screen already: nothing flickers while rows are added.
}

void TForm1::Button1Click()
{
    if (runInProgress_)
        return; // an Enter press that was pending when the run first handled events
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
    DeleteRow(StringGrid2->cells(), StringGrid2->cells().rowCount() - 1);
}

void TForm1::Edit1KeyPress(QChar& key)
{
    if (key == QChar(13))
        Button1Click();
}

void TForm1::Button2Click()
{
    handlePendingEvents();
    StopRequested = true;
}

void TForm1::Button3Click()
{
    auto* unique = place(new TStringGrid(this), "UniqueTable", QStringLiteral("Неповторяющиеся записи"),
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
    StringGrid2->hide();
    Label1->setText(QStringLiteral("Неповторяющихся записей: ") + QString::number(count));
    Label1->show();
    Button3->setEnabled(false);
}

void TForm1::Button4Click()
{
    if (!SaveDialog1.Execute())
        return;
    // Before Remove duplicates there is no unique table: the results table is saved as shown.
    const GridStore& table = UniqueTable ? UniqueTable->cells() : StringGrid2->cells();
    const QString fileName = SaveDialog1.fileName();
    switch (SaveDialog1.filterIndex()) {
    case 1:
        saveDelimited(table, ';', fileName);
        return;
    case 2:
        saveDelimited(table, ' ', fileName);
        return;
    case 3: {
        const QString note = workbookNote(fileName, exportWorkbook(table, fileName));
        if (!note.isEmpty())
            dialogs::showInformation(this, note);
        return;
    }
    default:
        return;
    }
}

bool TForm1::Harvest()
{
    const auto regex = std::make_unique<TRegExpr>();
    const std::string entered = cp1251::fromQString(Edit1->text());

    try {
        IdHTTP1.Get(listingPageAddress(entered, 1), Memo1.text);
    } catch (const std::exception&) {
        dialogs::showMessage(this, kWrongAddress);
        return false;
    }

    // The listing phase.
    resetTable(StringGrid2->cells());
    Button1->hide();
    Label1->setText(kCounting);
    handlePendingEvents();
    Edit1->hide();
    repaint();
    Button2->show();

    toPageText(Memo1, *regex);
    const int pageCount = pageCountOf(*regex);
    ProgressBar1->setRange(0, pageCount);
    ProgressBar1->show();

    const SiteRoot root(siteRoot(entered, kSiteSuffix));
    for (int page = 1; page <= pageCount; ++page) {
        ProgressBar1->setValue(page);
        handlePendingEvents();
        IdHTTP1.Get(listingPageAddress(entered, page), Memo1.text);
        toPageText(Memo1, *regex);
        for (std::string& link : adLinksOf(*regex, root.text()))
            appendRow(StringGrid1, std::move(link));
    }

    // The ad phase.
    setOuterHeight(kTallHeight);
    centreOnScreen();
    handlePendingEvents();
    StringGrid2->show();
    const int adCount = StringGrid1.rowCount() - 1;
    ProgressBar1->setRange(0, std::max(adCount - 1, 0));

    FramePacer pacer(*this, StringGrid2->model());
    const QString counterHead = QStringLiteral("Объявлений - %1/").arg(adCount);
    for (int ad = 0; ad < adCount; ++ad) {
        if (StopRequested)
            break;
        pacer.handlePendingEvents();
        Label1->setText(counterHead + QString::number(ad));
        try {
            ProgressBar1->setValue(ad);
            const std::string& address = StringGrid1.cell(0, ad);
            if (!root.holds(address))
                continue; // a captured path that would lead to another host is never fetched
            IdHTTP1.Get(address, Memo1.text);
            toPageText(Memo1, *regex);
            AdContacts ad = adContactsOf(*regex);
            if (ad.found)
                appendResultsRow(StringGrid2->cells(), std::move(ad.name), ad.emails, ad.phones);
        } catch (const std::exception&) {
            // One ad that fails is passed over in silence; the next one follows.
        }
    }
    return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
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

void TForm1::closeEvent(QCloseEvent* event)
{
    if (runInProgress_) {
        closePending_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window manager has decorated the window.
    QTimer::singleShot(0, this, [this] { setOuterHeight(outerHeight_); });
}

void TForm1::setOuterHeight(int height)
{
    outerHeight_ = height;
    const int frame = frameGeometry().height() - geometry().height();
    setFixedHeight(std::max(height - frame, 1));
}

void TForm1::centreOnScreen()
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

void TForm1::handlePendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace quorvant
