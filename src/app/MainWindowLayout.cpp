#include "app/MainWindow.h"

#include "app/Dialogs.h"
#include "app/ResultsView.h"
#include "common/SiteSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

// The window's controls: names, places, captions and what a screen reader says of them.
namespace quorvant {
namespace {

template <typename W>
W* place(W* widget, const char* name, const QString& accessible, QRect geometry, const QString& description)
{
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessible);
    widget->setAccessibleDescription(description);
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

QString MainWindow::promptText()
{
    return QStringLiteral("Вставьте адрес страницы с сайта ") + QString::fromUtf8(kSiteHost)
        + QLatin1Char(':');
}

void MainWindow::buildLayout()
{
    setObjectName("mainWindow");
    setAccessibleName(QString::fromLatin1(dialogs::kApplicationTitle));
    setAccessibleDescription(QStringLiteral("Сбор контактов с сайта объявлений"));
    setWindowTitle(QString::fromLatin1(dialogs::kApplicationTitle));

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // The sizes suit an 8-point dialog font: FreeSans at 11 pixels (fonts-freefont-ttf) is within
    // a pixel or two of its widths and height, Cyrillic included, so every caption fits.
    QFont font(QStringLiteral("FreeSans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    const auto button = [this](const char* name, const QString& caption, QRect rect, const QString& what) {
        return place(new QPushButton(caption, this), name, caption, rect, what);
    };
    const QString prompt = promptText();
    // No fixed name: a screen reader says the label's text, which tells the state of the work.
    statusLabel = place(new QLabel(prompt, this), "statusLabel", QString(), { 8, 8, 329, 13 },
        QStringLiteral("Подсказка и ход работы"));
    statusLabel->setTextFormat(Qt::PlainText); // its texts are never markup: no guessing at each change
    statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop); // in every state

    addressEdit = place(new QLineEdit(this), "addressEdit", QStringLiteral("Адрес страницы объявлений"),
        { 8, 24, 329, 21 }, prompt.chopped(1) + QStringLiteral("; Enter начинает сбор"));
    addressEdit->installEventFilter(this);

    extractButton = button("extractButton", QStringLiteral("Извлечь"), { 344, 24, 75, 20 },
        QStringLiteral("Начать сбор контактов по адресу"));
    stopButton = button("stopButton", QStringLiteral("Остановить"), { 344, 24, 75, 20 },
        QStringLiteral("Прекратить сбор; найденное остаётся в таблице"));
    progressBar = place(new QProgressBar(this), "progressBar", QStringLiteral("Ход работы"),
        { 8, 24, 329, 17 }, QStringLiteral("Прочитано страниц списка или объявлений"));
    progressBar->setRange(0, 2000);
    progressBar->setTextVisible(false); // a smooth bar, no percentage
    dedupeButton = button("dedupeButton", QStringLiteral("Удалить дубли"), { 12, 24, 85, 20 },
        QStringLiteral("Оставить в таблице только неповторяющиеся строки"));
    saveButton = button("saveButton", QStringLiteral("Сохранить"), { 116, 24, 75, 20 },
        QStringLiteral("Сохранить таблицу в файл CSV, текстовый или Excel"));
    newRunButton = button("newRunButton", QStringLiteral("Новый сбор"), { 12, 2, 85, 20 },
        QStringLiteral("Вернуться к адресу для нового сбора; о несохранённых строках будет задан вопрос"));

    resultsTable = place(new ResultsView(results_, true, this), "resultsTable", QStringLiteral("Результаты"),
        { 8, 56, 409, 395 },
        QStringLiteral("Найденные контакты: имя, два адреса e-mail и два телефона на объявление"));
    // In the results table's place; its cells cannot be edited: they are what Save writes.
    uniqueTable = place(new ResultsView(unique_, false, this), "uniqueTable",
        QStringLiteral("Неповторяющиеся записи"), resultsTable->geometry(),
        QStringLiteral("Результаты без повторяющихся строк; их сохраняет «Сохранить»"));

    // Like the status label, it has no fixed name: a screen reader reads the counts it shows.
    reportLabel = place(new QLabel(this), "reportLabel", QString(), kSkippedRect,
        QStringLiteral("Пропущенные объявления и итоги сбора"));
    reportLabel->setTextFormat(Qt::PlainText);

    QWidget* const tabOrder[] = { extractButton, addressEdit, resultsTable, uniqueTable, stopButton,
        newRunButton, dedupeButton, saveButton };
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

} // namespace quorvant
