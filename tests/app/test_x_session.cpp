// The real program on a real X server (Xvfb, under the Openbox window manager): the address
// typed and Stop and the close box clicked through the X server itself (XTest, as xdotool
// sends them), while the demo site holds a page unanswered, and then the mouse left alone.
// Offscreen tests cannot see how X delivers input to a window that waits for the network.
// Exits with 77 (skipped) when Xvfb is not installed, and fails when anything else is missing.

#include "DemoSite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using quorvant::demo::DemoSite;
using quorvant::demo::DemoSiteOptions;

namespace {

constexpr int kTallClientHeight = 300; // the Results state's window is 488 pixels high, frame included
constexpr int kCompactOuterHeight = 85; // the Input state's window, frame included
constexpr int kTallOuterHeight = 488;
// Bounds for a loaded machine (every core busy with other work): each wait ends as soon as what
// it waits for is there.
constexpr int kStartMs = 120'000; // the server, the window manager, the window, a run, the frame
// From a click to its outcome: the log line gives the figure. Far below the 30 s after which
// the client gives up a held fetch by itself, so a window that waits for the fetch fails.
constexpr int kActMs = 10'000;

// A title bar whose only button is the close box, at its right end, and a panel's room at the top
// of the screen, so large that the tall window does not fit below it.
constexpr int kPanelHeight = 300;
constexpr const char* kOpenboxConfig = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                       "  <theme><titleLayout>LC</titleLayout></theme>\n"
                                       "  <desktops><number>1</number></desktops>\n"
                                       "  <margins><top>300</top></margins>\n"
                                       "</openbox_config>\n";

struct Rect {
    int x = 0, y = 0, width = 0, height = 0; // on the root window
};

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

// One connection to the X server, for looking at windows and pixels.
class XView {
public:
    explicit XView(const QByteArray& display)
        : c_(xcb_connect(display.constData(), nullptr), &xcb_disconnect)
    {
        if (!xcb_connection_has_error(c_.get()))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data->root;
    }
    bool ok() const { return root_ != 0; }

    std::optional<Rect> rect(xcb_window_t w) const
    {
        auto g = reply(xcb_get_geometry_reply(c_.get(), xcb_get_geometry(c_.get(), w), nullptr));
        auto t = reply(xcb_translate_coordinates_reply(
            c_.get(), xcb_translate_coordinates(c_.get(), w, root_, 0, 0), nullptr));
        if (!g || !t)
            return std::nullopt;
        return Rect { t->dst_x, t->dst_y, g->width, g->height };
    }

    bool viewable(xcb_window_t w) const
    {
        auto a = reply(
            xcb_get_window_attributes_reply(c_.get(), xcb_get_window_attributes(c_.get(), w), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::vector<xcb_window_t> children(xcb_window_t w, xcb_window_t* parent = nullptr) const
    {
        auto t = reply(xcb_query_tree_reply(c_.get(), xcb_query_tree(c_.get(), w), nullptr));
        if (!t)
            return {};
        if (parent)
            *parent = t->parent;
        const xcb_window_t* first = xcb_query_tree_children(t.get());
        return { first, first + xcb_query_tree_children_length(t.get()) };
    }

    // The window manager's frame around a client: its ancestor just below the root.
    xcb_window_t frameOf(xcb_window_t client) const
    {
        for (xcb_window_t w = client;;) {
            xcb_window_t parent = 0;
            children(w, &parent);
            if (parent == 0 || parent == root_)
                return w;
            w = parent;
        }
    }

    // The close box: the rightmost small square drawn by the frame above the client.
    std::optional<Rect> closeBox(xcb_window_t client) const
    {
        const std::optional<Rect> inner = rect(client);
        if (!inner)
            return std::nullopt;
        std::optional<Rect> best;
        std::vector<xcb_window_t> todo = children(frameOf(client));
        while (!todo.empty()) {
            const xcb_window_t w = todo.back();
            todo.pop_back();
            if (w == client || !viewable(w))
                continue;
            for (xcb_window_t child : children(w))
                todo.push_back(child);
            const std::optional<Rect> r = rect(w);
            if (r && r->width == r->height && r->width >= 6 && r->width <= 40 && r->y + r->height <= inner->y
                && (!best || r->x > best->x))
                best = r;
        }
        return best;
    }

    // Whether every pixel of the area (on the root window) is white.
    bool white(const Rect& area) const
    {
        auto image = reply(xcb_get_image_reply(c_.get(),
            xcb_get_image(c_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(area.x),
                std::int16_t(area.y), std::uint16_t(area.width), std::uint16_t(area.height), ~0u),
            nullptr));
        if (!image || image->depth != 24)
            return false;
        const std::uint8_t* data = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        for (int i = 0; i + 3 < length; i += 4)
            if (data[i] != 0xFF || data[i + 1] != 0xFF || data[i + 2] != 0xFF)
                return false;
        return length > 0;
    }

    // Whether the pointer is at this point of the root window.
    bool pointerAt(int x, int y) const
    {
        auto p = reply(xcb_query_pointer_reply(c_.get(), xcb_query_pointer(c_.get(), root_), nullptr));
        return p && p->root_x == x && p->root_y == y;
    }

    // Whether the keyboard's input goes to the window (or a window inside it).
    bool focused(xcb_window_t w) const
    {
        auto f = reply(xcb_get_input_focus_reply(c_.get(), xcb_get_input_focus(c_.get()), nullptr));
        for (xcb_window_t v = f ? f->focus : xcb_window_t(XCB_NONE); v != XCB_NONE && v != root_;) {
            if (v == w)
                return true;
            xcb_window_t parent = 0;
            children(v, &parent);
            v = parent;
        }
        return false;
    }

    bool windowManagerRunning() const
    {
        const std::optional<QByteArray> check = property(root_, "_NET_SUPPORTING_WM_CHECK");
        return check && check->size() == 4;
    }

    // The shown windows (boxes included) of a process titled `title`.
    std::vector<xcb_window_t> shownWindows(qint64 pid, const QByteArray& title) const
    {
        std::vector<xcb_window_t> found;
        for (xcb_window_t frame : children(root_)) {
            if (!viewable(frame))
                continue;
            std::vector<xcb_window_t> todo { frame };
            while (!todo.empty()) {
                const xcb_window_t w = todo.back();
                todo.pop_back();
                const std::optional<QByteArray> owner = property(w, "_NET_WM_PID");
                if (owner && owner->size() == 4
                    && *reinterpret_cast<const std::uint32_t*>(owner->constData()) == pid
                    && property(w, "_NET_WM_NAME") == title && viewable(w)) {
                    found.push_back(w);
                    break;
                }
                for (xcb_window_t child : children(w))
                    todo.push_back(child);
            }
        }
        return found;
    }

    // The titles and processes of the windows shown, for a failure's message.
    QByteArray describeShown() const
    {
        QByteArray shown;
        for (xcb_window_t frame : children(root_)) {
            std::vector<xcb_window_t> todo { frame };
            while (viewable(frame) && !todo.empty()) {
                const xcb_window_t w = todo.back();
                todo.pop_back();
                if (const std::optional<QByteArray> title = property(w, "_NET_WM_NAME")) {
                    const std::optional<QByteArray> owner = property(w, "_NET_WM_PID");
                    const quint32 pid = owner && owner->size() == 4
                        ? *reinterpret_cast<const std::uint32_t*>(owner->constData())
                        : 0;
                    shown += "\"" + *title + "\" (process " + QByteArray::number(pid)
                        + (viewable(w) ? "" : ", unmapped") + "); ";
                }
                for (xcb_window_t child : children(w))
                    todo.push_back(child);
            }
        }
        return shown.isEmpty() ? QByteArray("no titled window") : shown;
    }

private:
    std::optional<QByteArray> property(xcb_window_t w, const char* name) const
    {
        auto atom = reply(xcb_intern_atom_reply(
            c_.get(), xcb_intern_atom(c_.get(), 0, std::uint16_t(std::strlen(name)), name), nullptr));
        if (!atom)
            return std::nullopt;
        auto p = reply(xcb_get_property_reply(c_.get(),
            xcb_get_property(c_.get(), 0, w, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
        if (!p || p->type == XCB_NONE)
            return std::nullopt;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(p.get())),
            xcb_get_property_value_length(p.get()));
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c_;
    xcb_window_t root_ = 0;
};

// A child process that is ended with the test.
struct Child {
    QProcess process;
    ~Child() { end(); }
    void end()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

// Runs xdotool to its end; its standard output, or none when it failed.
std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(kStartMs)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

enum class Hold { FirstPage, ListingPage2, FirstAd, AdAfterRows };
enum class Action { Stop, Close };
enum class Outcome { Results, Exit, Question };

const char* describe(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Results:
        return "the Results state";
    case Outcome::Exit:
        return "the end of the program";
    case Outcome::Question:
        return "the unsaved-rows question";
    }
    return "";
}

} // namespace

Q_DECLARE_METATYPE(Hold)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Outcome)

class TestXSession : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    Child xvfb_;
    Child openbox_;
    QByteArray display_;
    std::unique_ptr<XView> x_;

    // The program on the test's display, with its window once shown.
    struct Program {
        Child child;
        qint64 pid = 0;
        QString windowId;
        xcb_window_t window = 0;
    };

    bool start(Program& program) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString::fromLatin1(display_));
        program.child.process.setProcessEnvironment(env);
        program.child.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program.child.process.start(QStringLiteral(QUORVANT_PROGRAM), QStringList());
        if (!program.child.process.waitForStarted())
            return false;
        program.pid = program.child.process.processId();
        QElapsedTimer waited;
        waited.start();
        std::vector<xcb_window_t> windows;
        while (
            (windows = x_->shownWindows(program.pid, "Quorvant")).size() != 1 && waited.elapsed() < kStartMs)
            QTest::qWait(10);
        if (windows.size() != 1) {
            qWarning("after %lld ms the program (%s) shows %zu windows titled Quorvant; the screen shows: %s",
                waited.elapsed(), program.child.process.state() == QProcess::Running ? "running" : "ended",
                windows.size(), x_->describeShown().constData());
            return false;
        }
        program.window = windows.front();
        program.windowId = QString::number(program.window);
        return true;
    }

    // Types the address into the window's address field and presses Enter, as a user does,
    // once the window has the keyboard: keys that come before are lost. False when it never has.
    bool extract(const Program& program, const std::string& address) const
    {
        xdotool({ "windowactivate", "--sync", program.windowId });
        if (!QTest::qWaitFor([&] { return x_->focused(program.window); }, kStartMs))
            return false;
        xdotool({ "type", QString::fromStdString(address) });
        xdotool({ "key", "Return" });
        return true;
    }

    // Puts the pointer on Stop or on the close box of the window's frame, and returns once it
    // is there.
    bool point(const Program& program, Action action) const
    {
        std::optional<Rect> target = x_->rect(program.window);
        if (action == Action::Stop && target) // Stop: 344,24, 75 x 20
            target = Rect { target->x + 344, target->y + 24, 75, 20 };
        // The window manager may draw the frame's buttons a moment after the frame.
        if (action == Action::Close
            && !QTest::qWaitFor(
                [&] { return (target = x_->closeBox(program.window)).has_value(); }, kStartMs))
            return false;
        if (!target)
            return false;
        const int x = target->x + target->width / 2, y = target->y + target->height / 2;
        return xdotool({ "mousemove", QString::number(x), QString::number(y) })
            && QTest::qWaitFor([&] { return x_->pointerAt(x, y); }, kStartMs);
    }

    // The height of the window with the window manager's frame; -1 when it cannot be read.
    int outerHeight(const Program& program) const
    {
        const std::optional<Rect> r = x_->rect(x_->frameOf(program.window));
        return r ? r->height : -1;
    }

    // The Results state: the tall window with nothing at the left end of the progress bar's
    // place (the first columns of pixels of the address field's and the bar's boxes).
    bool inResults(const Program& program) const
    {
        const std::optional<Rect> r = x_->rect(program.window);
        return r && r->height > kTallClientHeight && x_->white({ r->x + 8, r->y + 26, 2, 13 });
    }

    // What the test sees of the program, for a failure's message.
    QByteArray seen(const Program& program) const
    {
        const std::optional<Rect> r = x_->rect(program.window);
        const QByteArray window = r ? QByteArray::number(r->width) + "x" + QByteArray::number(r->height)
                + " at " + QByteArray::number(r->x) + "," + QByteArray::number(r->y)
                                    : QByteArray("gone");
        return "the window " + window + ", with its frame " + QByteArray::number(outerHeight(program))
            + " high, the bar's place " + (r && x_->white({ r->x + 8, r->y + 26, 2, 13 }) ? "white" : "drawn")
            + ", the program " + (program.child.process.state() == QProcess::Running ? "running" : "ended")
            + "; the screen shows: " + x_->describeShown();
    }

    bool reached(Program& program, Outcome outcome) const
    {
        switch (outcome) {
        case Outcome::Results:
            return inResults(program);
        case Outcome::Exit:
            return program.child.process.state() == QProcess::NotRunning
                || program.child.process.waitForFinished(1);
        case Outcome::Question:
            return x_->shownWindows(program.pid, "Quorvant").size() >= 2;
        }
        return false;
    }

    // Clicks and measures the time to the outcome (-1: none within kActMs), counted from
    // before xdotool starts: the figure holds xdotool's own start, which the log line gives.
    qint64 clickUntil(Program& program, Outcome outcome) const
    {
        // The pointer has arrived (point() waits for it); from the click on, no input reaches the server.
        QElapsedTimer sinceClick;
        sinceClick.start();
        xdotool({ "click", "1" });
        const qint64 clicking = sinceClick.elapsed();
        while (!reached(program, outcome) && sinceClick.elapsed() < kActMs)
            QTest::qWait(5);
        const qint64 elapsed = reached(program, outcome) ? sinceClick.elapsed() : -1;
        const QByteArray figure = elapsed < 0 ? "none within " + QByteArray::number(kActMs) + " ms"
                                              : QByteArray::number(elapsed) + " ms";
        qInfo("%s: click to %s: %s (xdotool ran %lld ms of it)",
            QTest::currentDataTag() ? QTest::currentDataTag() : QTest::currentTestFunction(),
            describe(outcome), figure.constData(), clicking);
        return elapsed;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closeBoxAfterARun();
    void actDuringAHeldFetch_data();
    void actDuringAHeldFetch();
};

void TestXSession::initTestCase()
{
    QVERIFY(dir_.isValid());
    for (const char* tool : { "xdotool", "openbox" })
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool); // scripts/packages/test has them
    QVERIFY2(QFileInfo::exists(QUORVANT_PROGRAM), "build the quorvant target first");

    // -displayfd: the server takes a free display number and writes it on its output.
    xvfb_.process.start(QStringLiteral("Xvfb"),
        { "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset" });
    QVERIFY(xvfb_.process.waitForStarted());
    QElapsedTimer started;
    started.start();
    while (!xvfb_.process.canReadLine() && started.elapsed() < kStartMs)
        xvfb_.process.waitForReadyRead(100);
    display_ = ":" + xvfb_.process.readLine().trimmed();
    QVERIFY2(display_.size() > 1, "Xvfb gave no display number");
    qputenv("DISPLAY", display_);
    x_ = std::make_unique<XView>(display_);
    QVERIFY(x_->ok());

    const QString config = dir_.filePath("openbox-rc.xml");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kOpenboxConfig);
    file.close();
    openbox_.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openbox_.process.start(QStringLiteral("openbox"), { "--sm-disable", "--config-file", config });
    QVERIFY(openbox_.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(x_->windowManagerRunning(), kStartMs);
}

void TestXSession::cleanupTestCase()
{
    x_.reset();
    openbox_.end();
    xvfb_.end();
}

// With no fetch waiting: the close box ends a window in the Input state at once, and after a
// run it asks about the unsaved rows. The window has its outer height from its first showing
// on, once the window manager has framed it.
void TestXSession::closeBoxAfterARun()
{
    Program idle;
    QVERIFY(start(idle));
    QVERIFY(!inResults(idle));
    QTRY_COMPARE_WITH_TIMEOUT(outerHeight(idle), kCompactOuterHeight, kStartMs);
    // Centred below the panel once framed.
    const auto frameTop = [this](const Program& p) {
        const std::optional<Rect> frame = x_->rect(x_->frameOf(p.window));
        return frame ? frame->y : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        frameTop(idle), kPanelHeight + (768 - kPanelHeight - kCompactOuterHeight) / 2, kStartMs);
    QVERIFY2(point(idle, Action::Close), seen(idle).constData());
    QVERIFY2(clickUntil(idle, Outcome::Exit) >= 0, seen(idle).constData());

    DemoSite site(DemoSiteOptions { .ads = 30 });
    site.start();
    Program program;
    QVERIFY(start(program));
    QVERIFY2(extract(program, site.listingUrl()),
        ("the window never had the keyboard: " + seen(program)).constData());
    // The typed address was taken and the whole run requested: the window changes no more but
    // into the Results state, which the pixels could show for a moment before it.
    const std::size_t requests = 1 + std::size_t(site.announcedPageCount()) + site.expectedAds().size();
    QTRY_COMPARE_WITH_TIMEOUT(site.requests().size(), requests, kStartMs);
    QTRY_VERIFY2_WITH_TIMEOUT(inResults(program), seen(program).constData(), kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(outerHeight(program), kTallOuterHeight, kStartMs);
    // Centred in the room the panel leaves, and taller than it: its title bar at the room's top.
    QTRY_COMPARE_WITH_TIMEOUT(frameTop(program), kPanelHeight, kStartMs);
    QVERIFY2(point(program, Action::Close), seen(program).constData());
    QVERIFY2(clickUntil(program, Outcome::Question) >= 0, seen(program).constData());
}

void TestXSession::actDuringAHeldFetch_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("Stop, held listing page") << Hold::ListingPage2 << Action::Stop << Outcome::Results;
    QTest::newRow("Stop, held ad") << Hold::FirstAd << Action::Stop << Outcome::Results;
    QTest::newRow("close, held first page") << Hold::FirstPage << Action::Close << Outcome::Exit;
    QTest::newRow("close, held listing page") << Hold::ListingPage2 << Action::Close << Outcome::Exit;
    QTest::newRow("close, held ad after rows") << Hold::AdAfterRows << Action::Close << Outcome::Question;
}

void TestXSession::actDuringAHeldFetch()
{
    QFETCH(Hold, hold);
    QFETCH(Action, action);
    QFETCH(Outcome, outcome);

    // 250 ads on 3 listing pages; ads 0 to 2 give rows.
    DemoSite site(DemoSiteOptions { .ads = 250 });
    site.start();
    const std::string firstPage = site.listingPageUrl(1);
    const std::string catalog = firstPage.substr(firstPage.find('/', 7)); // its request target
    switch (hold) {
    case Hold::FirstPage:
        site.hold(catalog);
        break;
    case Hold::ListingPage2:
        site.hold(catalog + "page2/");
        break;
    case Hold::FirstAd:
        site.hold(site.expectedAds()[0].target);
        break;
    case Hold::AdAfterRows:
        site.hold(site.expectedAds()[3].target);
        break;
    }

    Program program;
    QVERIFY(start(program));
    QVERIFY2(extract(program, site.listingUrl()),
        ("the window never had the keyboard: " + seen(program)).constData());
    QTRY_COMPARE_WITH_TIMEOUT(site.heldCount(), 1, kStartMs);
    QVERIFY2(!inResults(program), seen(program).constData());
    QVERIFY2(point(program, action), ("no close box on the window's frame: " + seen(program)).constData());
    const std::size_t requestsBefore = site.requests().size();
    const qint64 elapsed = clickUntil(program, outcome);
    QVERIFY2(elapsed >= 0, ("the window did not act on the click: " + seen(program)).constData());
    if (action == Action::Stop) {
        QTest::qWait(300);
        QCOMPARE(site.requests().size(), requestsBefore);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        std::puts("Xvfb is not installed: the tests on a real X server are skipped");
        return 77;
    }
    TestXSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_x_session.moc"
