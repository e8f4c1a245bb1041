// How long the window's thread is held while a run reads big pages: another thread pings it
// every 20 ms as a window manager does (_NET_WM_PING), each ping answered from the event loop,
// and the longest wait for an answer is the longest stall a user would see. The demo site is
// served by this process; each run, in a child process of its own, harvests three ads of five
// fields each, pages of about 1, 10 and 58 MiB (the last just under the client's 64 MiB limit).
//
//   bench_stall [--repeat N]      N runs a page size (default 3); medians, and the spread
// Each child also destroys a window whose run is reading a page, as closing the program does,
// and times that. Then the window's HTTP client alone fetches a 58 MiB body sent in chunks,
// without an announced length, while the thread is pinged. Last, a window with the rows of 228
// ads saves them as a workbook on a desktop that names a program for workbooks, pinged from the
// click on Save to two seconds after it, beside the time the workbook's writing alone takes.
#include "Measure.h"
#include "QuietQt.h"

#include "DemoSite.h"
#include "FaultServer.h"
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/WorkbookViewer.h"
#include "export/WorkbookExport.h"
#include "harvest/HttpClient.h"
#include "run/HarvestRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvant;
using namespace quorvant::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Pings `window` every 20 ms from a thread of its own: a queued call that notes how long it
// waited. The answers still queued are taken before it goes.
class Pinger {
public:
    explicit Pinger(QObject& window)
        : window_(window)
        , thread_([this] { ping(); })
    {
    }
    ~Pinger()
    {
        stop_ = true;
        thread_.join();
        QCoreApplication::sendPostedEvents(&window_, QEvent::MetaCall);
    }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;
    double longestMs() const { return double(longestUs_) / 1000; }
    int answered() const { return answered_; }

private:
    void ping()
    {
        for (auto next = Clock::now(); !stop_;
             std::this_thread::sleep_until(next += std::chrono::milliseconds(20))) {
            const auto sent = Clock::now();
            QMetaObject::invokeMethod(
                &window_,
                [this, sent] {
                    const long long waited
                        = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                    longestUs_ = std::max<long long>(longestUs_, waited);
                    ++answered_;
                },
                Qt::QueuedConnection);
        }
    }

    QObject& window_;
    std::atomic<bool> stop_ = false;
    std::atomic<long long> longestUs_ = 0;
    std::atomic<int> answered_ = 0;
    std::thread thread_; // last: it pings from the start
};

void setUp(MainWindow& form, const std::string& address)
{
    form.show();
    QCoreApplication::processEvents();
    form.findChild<QLineEdit*>(QStringLiteral("addressEdit"))->setText(QString::fromStdString(address));
}

// The window harvests the address while it is pinged; then a second window is destroyed while
// its run reads the first ad's page (its fetch has ended, no row has come back).
int child(int argc, char** argv, const std::string& address)
{
    quietQt();
    Application app(argc, argv);
    int boxes = 0;
    dialogs::setSink([&boxes](const dialogs::Shown&) { ++boxes; });
    {
        MainWindow form;
        setUp(form, address);
        double idleMs = 0;
        {
            Pinger idle(form);
            QEventLoop wait;
            QTimer::singleShot(500, &wait, &QEventLoop::quit);
            wait.exec();
            idleMs = idle.longestMs();
        }
        QEventLoop untilDone;
        QObject::connect(&form.run(), &HarvestRun::ended, &untilDone, &QEventLoop::quit);
        double longestMs = 0, seconds = 0;
        int pings = 0;
        {
            Pinger pinger(form);
            seconds = timed([&] {
                form.findChild<QPushButton*>(QStringLiteral("extractButton"))->click();
                untilDone.exec();
            }).seconds;
            longestMs = pinger.longestMs();
            pings = pinger.answered();
        }
        report("idle_longest_ms", idleMs);
        report("longest_ms", longestMs);
        report("pings", pings);
        report("run_s", seconds);
        report("rows", double(form.results().rows().size()) - 1);
        report("boxes", boxes);
    }

    auto form = std::make_unique<MainWindow>();
    setUp(*form, address);
    QEventLoop reading;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const HarvestRun& run = form->run();
        if (run.phase() == HarvestRun::Phase::Ads && !form->run().client().busy()
            && form->results().rows().size() == 2)
            reading.quit();
        if (!run.running())
            reading.quit();
    });
    poll.start(1);
    form->findChild<QPushButton*>(QStringLiteral("extractButton"))->click();
    reading.exec();
    poll.stop();
    const bool whileReading = form->run().running();
    report("destroyed_while_reading", whileReading);
    report("destroy_ms", timed([&] { form.reset(); }).seconds * 1000);
    report("peak_mb", double(peakRssKb()) / 1024);
    return 0;
}

// The client alone fetches a body without an announced length while its thread is pinged.
int childChunked(int argc, char** argv, const std::string& address)
{
    QCoreApplication app(argc, argv);
    QObject window;
    HttpClient client;
    std::string body;
    bool failed = false;
    QEventLoop untilDone;
    double longestMs = 0;
    {
        Pinger pinger(window);
        client.start(address, body, [&](std::exception_ptr failure) {
            failed = bool(failure);
            untilDone.quit();
        });
        untilDone.exec();
        longestMs = pinger.longestMs();
    }
    report("longest_ms", longestMs);
    report("bytes", double(body.size()));
    report("failed", failed);
    return 0;
}

// Save clicked in a window that holds a run's rows, on the desktop in `desktop` (its programs and
// settings): the longest wait of a ping from the click to two seconds after it, and the time the
// workbook's writing alone takes.
int childSave(int argc, char** argv, const std::string& address, const QString& desktop)
{
    for (const char* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
        qputenv(variable, QFile::encodeName(desktop + "/" + variable));
    for (const char* variable : { "XDG_DATA_DIRS", "XDG_CONFIG_DIRS" })
        qputenv(variable, QFile::encodeName(desktop + "/none"));
    quietQt();
    Application app(argc, argv);
    int boxes = 0;
    dialogs::setSink([&boxes](const dialogs::Shown&) { ++boxes; });
    setWorkbookViewer(openInSpreadsheetProgram); // as the program sets it
    MainWindow form;
    setUp(form, address);
    QEventLoop untilDone;
    QObject::connect(&form.run(), &HarvestRun::ended, &untilDone, &QEventLoop::quit);
    form.findChild<QPushButton*>(QStringLiteral("extractButton"))->click();
    untilDone.exec();
    QTemporaryDir dir;
    const double writeMs
        = timed([&] { exportWorkbook(form.results().rows(), dir.filePath("alone.xls")); }).seconds * 1000;
    double longestMs = 0;
    {
        Pinger pinger(form);
        form.saveDialog().setNextAnswer(SaveDialog::Answer { dir.filePath("book.xls"), 3 });
        form.findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QEventLoop after;
        QTimer::singleShot(2000, &after, &QEventLoop::quit);
        after.exec();
        longestMs = pinger.longestMs();
    }
    report("rows", double(form.results().rows().size()) - 1);
    report("write_ms", writeMs);
    report("longest_ms", longestMs);
    report("boxes", boxes);
    report("opened", QFile::exists(desktop + "/opened"));
    return 0;
}

double number(const Figures& figures, const char* key)
{
    const auto at = figures.find(key);
    return at == figures.end() ? -1 : std::stod(at->second);
}

int parent(int repeat)
{
    std::printf("bench_stall: the window pinged every 20 ms while it harvests three ads of five fields; "
                "%d runs a size, each in a child process\n",
        repeat);
    for (const int mib : { 1, 10, 58 }) {
        demo::DemoSite site({ .ads = 3, .bigCellKb = mib * 1024 / 7 }); // e-mails show twice
        site.start();
        std::vector<double> longest, idle, destroy, runs;
        for (int round = 0; round < repeat; ++round) {
            const Figures figures = runSelf({ "--child", site.listingUrl() });
            longest.push_back(number(figures, "longest_ms"));
            idle.push_back(number(figures, "idle_longest_ms"));
            runs.push_back(number(figures, "run_s"));
            if (number(figures, "destroyed_while_reading") > 0)
                destroy.push_back(number(figures, "destroy_ms"));
            std::printf("  %2d MiB pages, run %d: longest stall %.1f ms (%g pings, idle %.1f ms), %g rows, "
                        "%g boxes, run %.2f s, window destroyed while reading: %s %.1f ms, peak %.0f MB\n",
                mib, round + 1, longest.back(), number(figures, "pings"), idle.back(),
                number(figures, "rows"), number(figures, "boxes"), runs.back(),
                number(figures, "destroyed_while_reading") > 0 ? "yes" : "no", number(figures, "destroy_ms"),
                number(figures, "peak_mb"));
            std::fflush(stdout);
            site.clearRequests();
        }
        const Spread s = spreadOf(longest);
        std::printf(
            "%2d MiB pages: longest stall median %.1f ms (%.1f to %.1f) [target <= 100]; idle %.1f ms", mib,
            s.median, s.min, s.max, spreadOf(idle).median);
        if (!destroy.empty())
            std::printf("; window destroyed while reading: median %.1f ms", spreadOf(destroy).median);
        std::printf("\n");
        std::fflush(stdout);
    }
    demo::FaultServer server({ .hugeBytes = 58ULL << 20 });
    server.start();
    std::vector<double> chunked;
    for (int round = 0; round < repeat; ++round) {
        const Figures figures = runSelf({ "--child-chunked", server.url("/huge-chunked") });
        chunked.push_back(number(figures, "longest_ms"));
        std::printf(
            "  58 MiB in chunks, no length, the client alone, run %d: longest stall %.1f ms, %.0f bytes%s\n",
            round + 1, chunked.back(), number(figures, "bytes"),
            number(figures, "failed") > 0 ? ", failed" : "");
    }
    const Spread s = spreadOf(chunked);
    std::printf("58 MiB in chunks: longest stall median %.1f ms (%.1f to %.1f) [target <= 100]\n", s.median,
        s.min, s.max);

    // A desktop whose program for workbooks notes that it was started.
    QTemporaryDir desktop;
    QDir(desktop.path()).mkpath("XDG_DATA_HOME/applications");
    QDir(desktop.path()).mkpath("XDG_CONFIG_HOME");
    const auto write = [&desktop](const char* name, const QByteArray& text) {
        QFile file(desktop.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const QByteArray folder = QFile::encodeName(desktop.path());
    write("calc", "#!/bin/sh\ntouch '" + folder + "/opened'\n");
    QFile::setPermissions(desktop.filePath("calc"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("XDG_DATA_HOME/applications/calc.desktop",
        "[Desktop Entry]\nType=Application\nName=Calc\nExec=" + folder
            + "/calc %f\nMimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n");
    write("XDG_CONFIG_HOME/mimeapps.list",
        "[Default "
        "Applications]\napplication/vnd.openxmlformats-officedocument.spreadsheetml.sheet=calc.desktop\n");
    demo::DemoSite site({ .ads = 228 });
    site.start();
    std::vector<double> beyond;
    for (int round = 0; round < repeat; ++round) {
        QFile::remove(desktop.filePath("opened"));
        const Figures figures = runSelf({ "--child-save", site.listingUrl(), desktop.path().toStdString() });
        beyond.push_back(number(figures, "longest_ms") - number(figures, "write_ms"));
        std::printf("  workbook save of %g rows, run %d: longest stall %.1f ms, the writing alone %.1f ms, "
                    "program started: %s, %g boxes\n",
            number(figures, "rows"), round + 1, number(figures, "longest_ms"), number(figures, "write_ms"),
            number(figures, "opened") > 0 ? "yes" : "no", number(figures, "boxes"));
        site.clearRequests();
    }
    const Spread b = spreadOf(beyond);
    std::printf(
        "workbook save: longest stall beyond the writing, median %.1f ms (%.1f to %.1f) [target <= 100]\n",
        b.median, b.min, b.max);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "--child")
            return child(argc, argv, argv[2]);
        if (argc == 3 && std::string(argv[1]) == "--child-chunked")
            return childChunked(argc, argv, argv[2]);
        if (argc == 4 && std::string(argv[1]) == "--child-save")
            return childSave(argc, argv, argv[2], QString::fromLocal8Bit(argv[3]));
        int repeat = 3;
        if (argc == 3 && std::string(argv[1]) == "--repeat" && readInt(argv[2], repeat))
            return parent(repeat);
        if (argc == 1)
            return parent(repeat);
        std::cerr << "usage: bench_stall [--repeat N]\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "bench_stall: " << e.what() << '\n';
        return 1;
    }
}
