// The tables at 100,000 rows: appending to the results table while it is shown, Remove
// duplicates, and the saves, next to libxlsxwriter alone writing the same sheet. Each case
// runs in a child process of its own with the real window offscreen, so that its peak memory
// is its own; the peak is taken from the start of the measured step.
//
//   bench_tables [--repeat N] [--rows N]       all cases
//   bench_tables --case NAME ROWS              one case (what the children run)
#include "Measure.h"
#include "QuietQt.h"
#include "SheetFloor.h"
#include "TableRows.h"

#include "FaultServer.h"
#include "app/AdPhaseView.h"
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/Layout.h"
#include "app/MainWindow.h"
#include "app/ResultsView.h"
#include "common/SiteSettings.h"
#include "run/HarvestRun.h"
#include "table/ResultsModel.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace quorvant;
using namespace quorvant::bench;

namespace {

template <typename W> W* control(MainWindow& form, const char* name)
{
    return form.findChild<W*>(QLatin1String(name));
}
ResultsView& resultsOf(MainWindow& form)
{
    return *control<ResultsView>(form, "resultsTable");
}

// The window as the ad phase shows it: tall, the table shown with the reset layout.
void enterAdPhase(MainWindow& form)
{
    form.show();
    form.setFixedHeight(layout::kTallHeight);
    control<QWidget>(form, "extractButton")->hide();
    control<QWidget>(form, "addressEdit")->hide();
    control<QWidget>(form, "stopButton")->show();
    control<QWidget>(form, "progressBar")->show();
    resultsOf(form).results().reset();
    resultsOf(form).show();
    QCoreApplication::processEvents();
}

// Rows appended one by one with the table shown, handling events once per row as the run
// does once per ad (with the run's own pacing of frames), the counter and the bar moved
// each time.
void appendRows(MainWindow& form, const RowPlan& rows)
{
    ResultsModel& results = resultsOf(form).results();
    const int total = rows.count();
    auto* bar = control<QProgressBar>(form, "progressBar");
    bar->setRange(0, total - 1);
    AdPhaseView view(
        total, *control<QLabel>(form, "statusLabel"), *control<QLabel>(form, "reportLabel"), *bar);
    for (int i = 0; i < total; ++i) {
        view.setProgress(i, 0);
        QCoreApplication::processEvents();
        Row row = rows.row(i); // as a fetched page gives it
        results.appendRow(std::move(row[0]), { std::move(row[1]), std::move(row[2]) },
            { std::move(row[3]), std::move(row[4]) });
    }
}

// A company name as a capture that ran on to the page's footer gives it: words of Windows-1251
// text without a line break, `bytes` long.
std::string hugeName(std::size_t bytes)
{
    const std::string word = "\xCE\xCE\xCE \xD0\xEE\xEC\xE0\xF8\xEA\xE0 "; // "ООО Ромашка "
    std::string text;
    text.reserve(bytes + word.size());
    while (text.size() < bytes)
        text += word;
    text.resize(bytes);
    return text;
}

// The Results state after a run of one ad, its table then replaced by `rows`.
void enterResults(MainWindow& form, const RowPlan& rows)
{
    form.show();
    demo::FaultServer server;
    server.start();
    const std::string site = "/x" + std::string(kSiteSuffix);
    server.serve(site + "/cat/page_len100/", "<div class=\"h3\"><a href=\"/ad/1.html\">Ad</a></div>");
    server.serve(site + "/ad/1.html", "<div class=\"padB10 nameConpany\"><b>Firm</b></div>");
    control<QLineEdit>(form, "addressEdit")->setText(QString::fromStdString(server.url(site + "/cat/")));
    QEventLoop untilDone;
    QObject::connect(&form.run(), &HarvestRun::ended, &untilDone, &QEventLoop::quit);
    control<QPushButton>(form, "extractButton")->click();
    untilDone.exec();
    std::vector<Row> table = resultsTable(rows);
    table.erase(table.begin()); // the header comes with the model
    resultsOf(form).results().setRows(std::move(table));
    QCoreApplication::processEvents();
}

// The resident memory at the start of a measured step; the peak read after it is the step's.
long stepStart()
{
    resetPeakRss();
    return currentRssKb();
}

int runCase(int argc, char** argv, const std::string& name, int rowCount)
{
    quietQt();
    Application app(argc, argv);
    int boxes = 0;
    dialogs::setSink([&boxes](const dialogs::Shown& shown) {
        ++boxes;
        std::cerr << "box: " << shown.text.toStdString() << '\n';
    });
    const RowPlan rows(rowCount);
    MainWindow form;
    QTemporaryDir dir;

    Timing timing;
    long before = 0;
    if (name == "append") {
        // What making the rows costs the benchmark itself, told apart from the figure (the
        // sizes are reported only so that the rows are really made).
        std::size_t bytes = 0;
        const Timing making = timed([&] {
            for (int i = 0; i < rows.count(); ++i)
                bytes += rows.row(i)[0].size();
        });
        report("making_rows_s", making.seconds);
        report("name_bytes", double(bytes));
        enterAdPhase(form);
        before = stepStart();
        timing = timed([&] {
            appendRows(form, rows);
            QCoreApplication::processEvents(); // the last frame
        });
    } else if (name == "dedupe") {
        enterResults(form, rows);
        before = stepStart();
        timing = timed([&] {
            control<QPushButton>(form, "dedupeButton")->click();
            QCoreApplication::processEvents(); // the unique table drawn
        });
        auto* unique = control<ResultsView>(form, "uniqueTable");
        report("unique_rows", double(unique->results().rows().size()) - 1);
    } else if (name == "save1" || name == "save3") {
        enterResults(form, rows);
        const QString file = dir.filePath(name == "save1" ? "contacts.csv" : "contacts.xls");
        form.saveDialog().setNextAnswer(SaveDialog::Answer { file, name == "save1" ? 1 : 3 });
        before = stepStart();
        timing = timed([&] { control<QPushButton>(form, "saveButton")->click(); });
        report("file_bytes", double(QFileInfo(file).size()));
    } else if (name == "sheet_constant" || name == "sheet_default") {
        const std::vector<ReadyRow> ready = readyRows(resultsTable(rows));
        const std::string file = dir.filePath("alone.xlsx").toStdString();
        before = stepStart();
        bool written = false;
        timing = timed([&] {
            written = writeSheetAlone(ready, file, name == "sheet_constant", dir.path().toStdString());
        });
        if (!written)
            std::cerr << "libxlsxwriter failed\n";
        report("file_bytes", double(QFileInfo(QString::fromStdString(file)).size()));
    } else if (name == "repaint_2mb") {
        // Names that ran to the page's footer: 2 MB each, one per row of the table shown.
        const std::string huge = hugeName(2 << 20);
        std::vector<Row> table(
            std::size_t(rowCount), Row { huge, "info@example.ru", "", "+7 495 123-45-67", "" });
        enterAdPhase(form);
        resultsOf(form).results().setRows(std::move(table));
        QCoreApplication::processEvents();
        before = stepStart();
        // Drawn into a picture: the same paint event, whether or not a screen shows the window.
        timing = timed([&] { resultsOf(form).viewport()->grab(); });
    } else {
        std::cerr << "unknown case " << name << '\n';
        return 2;
    }
    report("seconds", timing.seconds);
    report("cpu_seconds", timing.cpuSeconds);
    report("rss_before_kb", double(before));
    report("peak_kb", double(peakRssKb()));
    report("table_rows", double(resultsOf(form).results().rows().size()) - 1);
    report("boxes", boxes);
    return boxes == 0 ? 0 : 1;
}

struct Case {
    const char* name;
    int rows;
    const char* label;
    const char* target;
};

int parent(int repeat, int rows)
{
    const std::vector<Case> cases = {
        { "append", rows, "append rows, table shown", "< 1 s" },
        { "dedupe", rows, "Remove duplicates (~30 % dups)", "< 0.2 s" },
        { "save1", rows, "save type 1 (';' text)", "< 0.2 s" },
        { "save3", rows / 10, "save type 3 (workbook)", "" },
        { "save3", rows, "save type 3 (workbook)", "< 1.2 x constant-memory floor" },
        { "sheet_constant", rows, "libxlsxwriter alone, constant mem", "" },
        { "sheet_default", rows, "libxlsxwriter alone, default mode", "" },
        { "repaint_2mb", 16, "repaint, 2 MB name in each row", "" },
    };
    std::printf("bench_tables: the window offscreen, one child process per measurement, %d rounds\n", repeat);
    std::printf("  peak: the highest resident memory during the step; above start: that less the resident\n"
                "  memory when the step began (the window and its rows)\n");
    std::printf("  %-34s %8s %10s %8s %8s %9s %7s  %s\n", "case", "rows", "median s", "min s", "max s",
        "peak MB", "above", "target");
    std::map<std::string, double> aboveMb;
    for (const Case& c : cases) {
        std::vector<double> times;
        std::vector<double> cpuTimes;
        std::vector<double> above;
        Figures last;
        for (int i = 0; i < repeat; ++i) {
            last = runSelf({ "--case", c.name, std::to_string(c.rows) });
            times.push_back(std::stod(last["seconds"]));
            cpuTimes.push_back(std::stod(last["cpu_seconds"]));
            above.push_back((std::stod(last["peak_kb"]) - std::stod(last["rss_before_kb"])) / 1024);
        }
        const Spread s = spreadOf(times);
        const double peakMb = std::stod(last["peak_kb"]) / 1024;
        const std::string key = std::string(c.name) + "/" + std::to_string(c.rows);
        aboveMb[key] = spreadOf(above).max;
        std::printf("  %-34s %8d %10.3f %8.3f %8.3f %9.1f %7.1f  %s\n", c.label, c.rows, s.median, s.min,
            s.max, peakMb, aboveMb[key], c.target);
        std::printf("  %-34s CPU %.3f s (median); resident at the start %.1f MB", "",
            spreadOf(cpuTimes).median, std::stod(last["rss_before_kb"]) / 1024);
        if (last.count("making_rows_s"))
            std::printf(
                "; making the rows (the benchmark's own part) %.3f s", std::stod(last["making_rows_s"]));
        if (last.count("unique_rows"))
            std::printf(", %s distinct rows", last["unique_rows"].c_str());
        if (last.count("file_bytes"))
            std::printf(", file %.1f MB", std::stod(last["file_bytes"]) / 1e6);
        std::printf("\n");
        if (std::string(c.name) == "append")
            std::printf("  %-34s %.1f MB  [< 150 MB]\n", "program holding the rows, peak", peakMb);
        std::fflush(stdout);
    }
    // The save and the library alone taken in turns, so that a change in what else runs on
    // the machine falls on both alike; CPU time as well, which such changes disturb less.
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    for (int i = 0; i < repeat; ++i) {
        const Figures save = runSelf({ "--case", "save3", std::to_string(rows) });
        const Figures alone = runSelf({ "--case", "sheet_constant", std::to_string(rows) });
        wallRatios.push_back(std::stod(save.at("seconds")) / std::stod(alone.at("seconds")));
        cpuRatios.push_back(std::stod(save.at("cpu_seconds")) / std::stod(alone.at("cpu_seconds")));
    }
    const Spread wall = spreadOf(wallRatios);
    const Spread cpu = spreadOf(cpuRatios);
    std::printf("  %-34s %.2f x wall (%.2f to %.2f), %.2f x CPU (%.2f to %.2f)  [<= 1.2 x]\n",
        "type-3 save / constant-memory floor", wall.median, wall.min, wall.max, cpu.median, cpu.min, cpu.max);
    const std::string save3 = "save3/" + std::to_string(rows);
    std::printf("  %-34s %.1f MB  [<= 10 MB]\n", "type-3 save, peak above the rows", aboveMb[save3]);
    std::printf(
        "  %-34s %.1f MB\n", "type-1 save, peak above the rows", aboveMb["save1/" + std::to_string(rows)]);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        int rows = 100'000;
        if (argc == 4 && std::string(argv[1]) == "--case" && readInt(argv[3], rows))
            return runCase(argc, argv, argv[2], rows);
        int repeat = 3;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            int* target = arg == "--repeat" ? &repeat : arg == "--rows" ? &rows : nullptr;
            if (!target || i + 1 >= argc || !readInt(argv[++i], *target)) {
                std::cerr << "usage: bench_tables [--repeat N] [--rows N]\n";
                return 2;
            }
        }
        return parent(repeat, rows);
    } catch (const std::exception& e) {
        std::cerr << "bench_tables: " << e.what() << '\n';
        return 1;
    }
}
