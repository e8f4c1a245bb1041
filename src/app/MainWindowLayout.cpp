#include "app/MainWindow.h"

#include "app/Dialogs.h"
#include "app/Layout.h"
#include "app/ResultsView.h"
#include "common/SiteSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <limits>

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

    // White with dark text whatever the desktop's colours: a palette of the window's own, made from
    // its buttons' grey and its white, every role set, so that a dark theme's own shows nowhere.
    setPalette(QPalette(QColor(239, 239, 239), Qt::white));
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
    statusLabel = place(new QLabel(prompt, this), "statusLabel", QString(), layout::kStatus,
        QStringLiteral("Подсказка и ход работы"));
    statusLabel->setTextFormat(Qt::PlainText); // its texts are never markup: no guessing at each change
    statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop); // in every state

    addressEdit = place(new QLineEdit(this), "addressEdit", QStringLiteral("Адрес страницы объявлений"),
        layout::kAddress, prompt.chopped(1) + QStringLiteral("; Enter начинает сбор"));
    addressEdit->installEventFilter(this);
    addressEdit->setMaxLength(std::numeric_limits<int>::max()); // not cut at 32,767 characters

    extractButton = button("extractButton", QStringLiteral("Извлечь"), layout::kExtract,
        QStringLiteral("Начать сбор контактов по адресу"));
    stopButton = button("stopButton", QStringLiteral("Остановить"), layout::kExtract,
        QStringLiteral("Прекратить сбор; найденное остаётся в таблице"));
    progressBar = place(new QProgressBar(this), "progressBar", QStringLiteral("Ход работы"),
        layout::kProgress, QStringLiteral("Прочитано страниц списка или объявлений"));
    progressBar->setRange(0, 2000);
    progressBar->setTextVisible(false); // a smooth bar, no percentage
    dedupeButton = button("dedupeButton", QStringLiteral("Удалить дубли"), layout::kDedupe,
        QStringLiteral("Оставить в таблице только неповторяющиеся строки"));
    saveButton = button("saveButton", QStringLiteral("Сохранить"), layout::kSave,
        QStringLiteral("Сохранить таблицу в файл CSV, текстовый или Excel"));
    newRunButton = button("newRunButton", QStringLiteral("Новый сбор"), layout::kNewRun,
        QStringLiteral("Вернуться к адресу для нового сбора; о несохранённых строках будет задан вопрос"));

    results_.setEditable(true); // the results, not the distinct rows, which are what Save writes
    resultsTable
        = place(new ResultsView(results_, this), "resultsTable", QStringLiteral("Результаты"), layout::kTable,
            QStringLiteral("Найденные контакты: имя, два адреса e-mail и два телефона на объявление"));
    uniqueTable
        = place(new ResultsView(unique_, this), "uniqueTable", QStringLiteral("Неповторяющиеся записи"),
            layout::kTable, QStringLiteral("Результаты без повторяющихся строк; их сохраняет «Сохранить»"));

    // Like the status label, it has no fixed name: a screen reader reads the counts it shows.
    reportLabel = place(new QLabel(this), "reportLabel", QString(), layout::kSkipped,
        QStringLiteral("Пропущенные объявления и итоги сбора"));
    reportLabel->setTextFormat(Qt::PlainText);

    QWidget* const tabOrder[] = { extractButton, addressEdit, resultsTable, uniqueTable, stopButton,
        newRunButton, dedupeButton, saveButton };
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

} // namespace quorvant
