#include "app/Application.h"
#include "app/TForm1.h"
#include "export/Spreadsheet.h"

#include <QDesktopServices>
#include <QUrl>

int main(int argc, char** argv)
{
    quorvant::Application app(argc, argv);
    // The spreadsheet server that the workbook export drives, and how it shows a saved book.
    quorvant::registerSpreadsheetServer();
    quorvant::setWorkbookOpener(
        [](const QString& fileName) { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); });

    quorvant::TForm1 form;
    form.show();
    return app.exec();
}
