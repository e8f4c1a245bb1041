#include "app/Application.h"
#include "app/TForm1.h"
#include "export/WorkbookExport.h"

#include <QDesktopServices>
#include <QUrl>

int main(int argc, char** argv)
{
    quorvant::Application app(argc, argv);
    // How the workbook export shows a saved book; without a program for it, the window says
    // where the book was saved.
    quorvant::setWorkbookOpener(
        [](const QString& fileName) { return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); });

    quorvant::TForm1 form;
    form.show();
    return app.exec();
}
