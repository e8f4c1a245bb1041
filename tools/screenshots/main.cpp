// Drives the real window through its states against the demo site and saves a picture of
// each: docs/ keeps the ones the README shows. Run under a display (Xvfb will do).
#include "DemoSite.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/ResultsView.h"
#include "app/RunReport.h"
#include "run/HarvestRun.h"
#include "run/RunCounts.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace quorvant;

namespace {

void save(QWidget& window, const QString& folder, const char* name)
{
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromLatin1(name) + ".png");
    window.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv); // keeps the save dialog's history out of the user's settings
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(folder);

    demo::DemoSite site(
        { .ads = 2000, .padKb = 60, .seed = 11 }); // a run long enough for rows to join the view
    site.start();

    MainWindow form;
    form.show();
    const auto control = [&form](const char* name) { return form.findChild<QWidget*>(QLatin1String(name)); };
    const auto click = [&](const char* name) { static_cast<QPushButton*>(control(name))->click(); };
    auto* results = form.findChild<ResultsView*>(QStringLiteral("resultsTable"));
    form.findChild<QLineEdit*>(QStringLiteral("addressEdit"))
        ->setText(QString::fromStdString(site.listingUrl()));
    save(form, folder, "input-state");

    // A first page that keeps the window waiting: Stop in Extract's place after half a second.
    {
        site.hold("/demo.ru/catalog/page_len100/");
        QEventLoop waiting;
        QTimer::singleShot(MainWindow::kSlowFirstPageMilliseconds + 300, &waiting, &QEventLoop::quit);
        click("extractButton");
        waiting.exec();
        save(form, folder, "first-page-wait");
        click("stopButton");
        site.release();
    }

    // Pictures of the run from inside it, as the user sees it.
    bool listingShot = false;
    bool adShot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!listingShot && form.run().phase() == HarvestRun::Phase::Listing) {
            listingShot = true;
            save(form, folder, "listing-phase");
        }
        if (!adShot && results->model()->rowCount() > 40) { // rows the view shows
            adShot = true;
            save(form, folder, "ad-phase");
        }
    });
    poll.start(0);
    QEventLoop untilDone; // the run goes on in the event loop until it ends
    QObject::connect(&form.run(), &HarvestRun::ended, &untilDone, &QEventLoop::quit);
    click("extractButton");
    untilDone.exec();
    poll.stop();
    save(form, folder, "results-state");

    // The longest report there can be, in its place: every reason, a Stop, memory run out,
    // counts of seven digits. Run with QT_SCALE_FACTOR=2 for the picture at 200 %.
    RunCounts longest;
    longest.listed = 9999999;
    longest.collected = longest.noConnection = longest.refused = longest.offSite = longest.nothingFound
        = 1234567;
    showReport(*static_cast<QLabel*>(control("reportLabel")),
        runReportText(longest, HarvestRun::Outcome::OutOfMemory));
    save(form, folder, form.devicePixelRatio() > 1 ? "report-200" : "report-96dpi");
    click("dedupeButton");
    save(form, folder, "deduplicated-state");

    // The save dialog of a first save, a name typed without an extension, over a folder
    // that holds an earlier save. Qt's own dialog: the one shown where the desktop has none.
    QTemporaryDir saves;
    QFile earlier(saves.filePath(QStringLiteral("contacts.csv")));
    earlier.open(QIODevice::WriteOnly);
    earlier.write(QByteArray(2500, ';'));
    earlier.close();
    QFileDialog& dialog = form.saveDialog().prepared();
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(saves.path());
    QTimer open;
    QObject::connect(&open, &QTimer::timeout, [&] {
        if (!dialog.isVisible())
            return;
        open.stop();
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("contacts-2"));
        save(dialog, folder, "save-dialog");
        dialog.reject();
    });
    open.start(10);
    click("saveButton");

    return 0;
}
