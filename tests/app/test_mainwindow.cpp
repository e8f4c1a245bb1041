/*
 * Drives the main window through its own widgets, with clicks and key events, and checks what it
 * shows, what a screen reader is told, which boxes it raises and what it writes to disk. Helpers
 * at the top read the window's state or work the file dialog; the test slots combine them with
 * loopback servers and with runs that end in the results state. Tests of saving without a run put
 * a row straight into the results table or hand the save dialog a ready answer. Order matters
 * throughout: a window is shown and waited for before visibility or focus is checked, and watchers
 * and dialog handlers are set up before the click that starts the work.
 */
#include "DemoWindow.h"
#include "FormFixture.h"

#include "FaultServer.h"
#include "common/SiteSettings.h"

#include "app/Layout.h"
#include "app/MainWindow.h"
#include "app/RunReport.h"
#include "app/SignalHandling.h"
#include "table/ResultsModel.h"

#include "TestClasses.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <csignal>

using namespace quorvant;

namespace {

// One text serves two cases: a blank address, where the box has no detail, and a first fetch that
// fails, where the detail gives the cause.
const QString kWrongAddress = QStringLiteral("Введите правильный адрес");

// A loopback port that nothing listens on: the first fetch fails at once.
const QString kUnreachable
    = QStringLiteral("http://127.0.0.1:%1/board.ru/catalog/").arg(demo::FaultServer::refusedPort());

// Holds only for a window already shown, since isVisible() is false for the children of a hidden
// one. Extract and Stop share one place, so the first must be visible and the second not. The
// height of 85 includes the window frame.
bool inputState(MainWindow& form)
{
    const WindowControls ui(form);
    return form.state() == MainWindow::State::Input && ui.statusLabel->isVisible()
        && ui.addressEdit->isVisible() && ui.extractButton->isVisible() && !ui.stopButton->isVisible()
        && !ui.progressBar->isVisible() && !ui.resultsTable->isVisible() && !ui.dedupeButton->isVisible()
        && !ui.saveButton->isVisible() && !ui.reportLabel->isVisible() && form.frameGeometry().height() == 85;
}

// What a screen reader says a control is.
QString spokenName(QWidget* widget)
{
    // The query gives null for a widget without an accessible interface. That becomes an empty
    // name, which the callers treat as a control that says nothing.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Picks a file type in the dialog's type list with the keyboard (from 1).
void chooseType(QFileDialog& dialog, int type)
{
    // The list is found by the object name it has in Qt's own file dialog, so a native dialog
    // would fail here. A failed QVERIFY leaves this helper only; the failure is recorded, but the
    // calling test goes on.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    types->setFocus();
    // Types count from 1 and list entries from 0: type 3 is entry 2, two presses of Down from the
    // top. The limit of three presses ends the loop if the list ignores the keys, and the
    // comparison at the end then reports it.
    for (int i = 0; i < 3 && types->currentIndex() < type - 1; ++i)
        QTest::keyClick(types, Qt::Key_Down);
    // Runs only when the list stands below the wanted entry, as when going from type 2 back to
    // type 1.
    for (int i = 0; i < 3 && types->currentIndex() > type - 1; ++i)
        QTest::keyClick(types, Qt::Key_Up);
    QCOMPARE(dialog.selectedNameFilter(), SaveDialog::filters().value(type - 1));
}

// Null if the dialog has no such child, so callers check it before the first use.
QLineEdit* nameField(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The controls a window shows, by name, with their places; the program's own (the report, Новый сбор)
// apart, with whether they stay clear of every other control shown.
struct ShownLayout {
    // Keyed by object name, so two layouts compare equal whatever the order of the child widgets.
    QMap<QString, QRect> controls;
    int outerHeight = 0;
    // Stays true when neither of the program's own controls is shown, as there is then nothing to
    // overlap.
    bool ownClear = true;
};
ShownLayout shownLayout(MainWindow& form)
{
    ShownLayout out { {}, form.frameGeometry().height() };
    QList<QRect> own;
    // Direct children only: the scroll bars and cell editors inside a table belong to the table
    // and are not counted as controls of the window.
    for (const QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A dialog can be a child of the window and yet stand on the screen by itself, so its
        // geometry says nothing about this layout.
        if (!child->isVisible() || child->inherits("QDialog"))
            continue;
        if (child->objectName() == "reportLabel" || child->objectName() == "newRunButton")
            own << child->geometry();
        else
            out.controls.insert(child->objectName(), child->geometry());
    }
    // The report and the new-run button are compared with the other controls, not with each other.
    for (const QRect& place : own)
        for (const QRect& other : out.controls)
            out.ownClear = out.ownClear && !place.intersects(other);
    return out;
}

} // namespace

// The settings folder is a member so that it outlasts the windows made in the slots; QTemporaryDir
// deletes it when the test object goes.
class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;
private slots:
    // The file dialog keeps its history in the user's Qt settings: here they are a folder of
    // the test's own, also when the test is run by hand outside its isolated home.
    void initTestCase()
    {
        QVERIFY(settings_.isValid());
        // setPath affects only QSettings objects made after it, so it has to run before the first
        // window or file dialog exists. QtTest calls initTestCase ahead of the other slots, which
        // ensures that.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    }

    void startsInInputState()
    {
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(inputState(form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quorvant"));
        QCOMPARE(form.width(), 423);
        // Retried because focus arrives with activation, which may come later than the exposure
        // waited for above.
        QTRY_COMPARE(QApplication::focusWidget(), ui.addressEdit);
        // Only the two ends of the prompt are fixed here; the text between them may change without
        // touching this test.
        QVERIFY(ui.statusLabel->text().startsWith(QStringLiteral("Вставьте адрес страницы с сайта ")));
        QVERIFY(ui.statusLabel->text().endsWith(QLatin1Char(':')));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

        // Left, top, width and height inside the window. Controls may share a place when they are
        // not shown together: Extract with Stop, and the two tables. Hidden controls are checked
        // too, since geometry does not depend on visibility.
        const std::pair<QWidget*, QRect> layout[] = {
            { ui.statusLabel, { 8, 8, 329, 13 } }, { ui.addressEdit, { 8, 24, 329, 21 } },
            { ui.extractButton, { 344, 24, 75, 20 } }, { ui.stopButton, { 344, 24, 75, 20 } },
            { ui.progressBar, { 8, 24, 329, 17 } }, { ui.dedupeButton, { 12, 24, 85, 20 } },
            { ui.saveButton, { 116, 24, 75, 20 } }, { ui.newRunButton, { 12, 2, 85, 20 } },
            { ui.resultsTable, { 8, 56, 409, 395 } },
            { ui.uniqueTable, { 8, 56, 409, 395 } }, // in the results table's place
        };
        for (const auto& [widget, geometry] : layout)
            QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(ui.dedupeButton->text(), QStringLiteral("Удалить дубли"));
        QCOMPARE(ui.saveButton->text(), QStringLiteral("Сохранить"));
        QCOMPARE(ui.stopButton->text(), QStringLiteral("Остановить"));
        // The maximum before a run. A run sets its own, which depends on the number of ads.
        QCOMPARE(ui.progressBar->maximum(), 2000);
    }

    // Each state shows its controls, and only those, in their places; what the program adds
    // (the skipped count, the report) stands clear of them.
    void everyStateShowsItsControlsInTheirPlaces()
    {
        using namespace layout;
        // The state names are keys of this test alone and tie together the three maps: expected,
        // heights and seen. The program's own controls are absent here because shownLayout keeps
        // them out of its map.
        const QMap<QString, QMap<QString, QRect>> expected {
            { "input",
                { { "statusLabel", kStatus }, { "addressEdit", kAddress }, { "extractButton", kExtract } } },
            { "slow first page",
                { { "statusLabel", kStatus }, { "addressEdit", kAddress }, { "stopButton", kExtract } } },
            { "listing",
                { { "statusLabel", kStatus }, { "stopButton", kExtract }, { "progressBar", kProgress } } },
            { "ads",
                { { "statusLabel", kStatus }, { "stopButton", kExtract }, { "progressBar", kProgress },
                    { "resultsTable", kTable } } },
            { "results",
                { { "dedupeButton", kDedupe }, { "saveButton", kSave }, { "resultsTable", kTable } } },
            { "unique",
                { { "statusLabel", kStatus }, { "dedupeButton", kDedupe }, { "saveButton", kSave },
                    { "uniqueTable", kTable } } },
        };
        const QMap<QString, int> heights { { "input", kCompactHeight }, { "slow first page", kCompactHeight },
            { "listing", kCompactHeight }, { "ads", kTallHeight }, { "results", kTallHeight },
            { "unique", kTallHeight } };
        QMap<QString, ShownLayout> seen;
        demo::FaultServer server;
        server.start();
        {
            // The inner block destroys this window before the second one opens, so the two runs do
            // not overlap.
            DemoWindow slow;
            seen["input"] = shownLayout(slow.form);
            slow.addressEdit->setText(QString::fromStdString(server.url("/silent/x.ru/cat/")));
            slow.extractButton->click();
            // Stop appears while the address field is still there: the window changes to the
            // listing layout only once the first page has been read. That short-lived state is
            // what this address is meant to hold open.
            QVERIFY(waitUntil([&] { return slow.stopButton->isVisible(); }, 60000));
            seen["slow first page"] = shownLayout(slow.form);
            slow.stopButton->click();
        }
        DemoWindow w;
        // The listing and ads phases are over by the time runToResults returns, so their layouts
        // are taken from inside the run. Both watchers must therefore exist before it starts.
        AtEventPoints listing(
            w.form, [&] { return w.run.phase() == HarvestRun::Phase::Listing; },
            [&] { seen["listing"] = shownLayout(w.form); });
        AtEventPoints ads(
            w.form, [&] { return w.run.phase() == HarvestRun::Phase::Ads; },
            [&] { seen["ads"] = shownLayout(w.form); });
        // An empty string means that the run reached the results state; otherwise the text says
        // what went wrong.
        QCOMPARE(runToResults(w.form, 3), QString());
        seen["results"] = shownLayout(w.form);
        w.dedupeButton->click();
        seen["unique"] = shownLayout(w.form);

        for (auto state = expected.begin(); state != expected.end(); ++state) {
            // A state whose watcher never acted has no entry in seen. value() then gives an empty
            // ShownLayout, which matches no expected map, so a missed state fails instead of
            // passing unnoticed.
            const ShownLayout& shown = seen.value(state.key());
            QVERIFY2(shown.controls == state.value(), qPrintable(state.key()));
            QVERIFY2(shown.ownClear, qPrintable(state.key()));
            QVERIFY2(shown.outerHeight == heights[state.key()], qPrintable(state.key()));
        }
    }

    // Under a dark theme (qt6ct's "darker", Adwaita-dark) the window stays white with dark text:
    // every label, button and field shown, whether the theme came before the window or after it.
    void readableUnderADarkTheme()
    {
        // The application's palette is shared by the whole process, so the original is kept and
        // put back at the end of each pass. The second pass depends on it: its window must be
        // built under the desktop's colours.
        const QPalette desktop = QApplication::palette();
        QPalette dark;
        // Greys from 30 to 55 for the surfaces and 235 for the text. Setting each of these roles
        // means that a control taking even one of them from the theme draws with a colour far from
        // its light counterpart.
        for (const auto& [role, grey] : { std::pair { QPalette::Window, 45 }, { QPalette::WindowText, 235 },
                 { QPalette::Base, 30 }, { QPalette::Text, 235 }, { QPalette::Button, 55 },
                 { QPalette::ButtonText, 235 }, { QPalette::AlternateBase, 40 } })
            dark.setColor(role, QColor(grey, grey, grey));
        // Scales the grey value to 0..1: 235 becomes about 0.92 and 45 about 0.18.
        const auto lightness = [](QRgb pixel) { return qGray(pixel) / 255.0; };
        // Paper and ink of what a control draws: its lightest and darkest pixels.
        const auto readable = [&](QWidget* control) {
            const QImage drawn = control->grab().toImage();
            // Each starts at the opposite extreme, so an empty image gives paper 0 and ink 1 and
            // is not readable.
            double paper = 0, ink = 1;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    paper = std::max(paper, lightness(drawn.pixel(x, y)));
                    ink = std::min(ink, lightness(drawn.pixel(x, y)));
                }
            // Both ends must be reached. A mix of the two palettes, such as text of grey 235 on
            // white, has its darkest pixel at about 0.92 and fails the second condition.
            return paper > 0.85 && ink < 0.35;
        };
        // In the first pass the constructor already sees the dark palette. In the second it sees
        // the desktop's, and the dark one arrives as a change to an existing window.
        for (const bool themeFirst : { true, false }) {
            if (themeFirst)
                QApplication::setPalette(dark);
            MainWindow form;
            const WindowControls ui(form);
            QApplication::setPalette(dark);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The field needs some text, or there would be no ink of its own to measure.
            ui.addressEdit->setText(QStringLiteral("http://example.ru/"));
            for (QWidget* control :
                std::initializer_list<QWidget*> { ui.statusLabel, ui.addressEdit, ui.extractButton })
                QVERIFY2(readable(control), qPrintable(control->objectName()));
            // The results state hides the address row and shows other controls, which need a check
            // of their own.
            QCOMPARE(runToResults(form, 2), QString());
            for (QWidget* control :
                std::initializer_list<QWidget*> { ui.reportLabel, ui.dedupeButton, ui.saveButton })
                QVERIFY2(readable(control), qPrintable(control->objectName()));
            // The status label is hidden in the results state and comes back with the count of
            // distinct rows, so it can be measured again only after this click.
            ui.dedupeButton->click();
            QVERIFY2(readable(ui.statusLabel), "the count of distinct rows");
            QApplication::setPalette(desktop);
        }
    }

    // A screen reader says what each control is, in words, never its component name.
    void everyControlHasANameInWords()
    {
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(runToResults(form, 2), QString());
        // The run's report is read as sentences, not line by line.
        QCOMPARE(spokenName(ui.reportLabel).replace(QChar(0x00A0), u' '),
            QStringLiteral("Объявлений 2: собрано 2."));
        // The comparison above turns no-break spaces into plain ones to suit its literal. This one
        // keeps them and allows a single difference from the report: a space for each line break.
        QCOMPARE(spokenName(ui.reportLabel),
            runReportText(form.run().counts(), form.run().outcome()).replace(u'\n', u' '));
        ui.dedupeButton->click(); // the unique table joins the window
        QVERIFY(ui.uniqueTable->isVisible());
        const QList<QWidget*> controls = form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Hidden controls count as well. A control added to the window changes this number, which
        // is the reminder to check its name and description too.
        QCOMPARE(controls.size(), 11);
        for (QWidget* control : controls + QList<QWidget*> { &form }) {
            const QString name = spokenName(control);
            // A label is read by its text; one that shows nothing says nothing.
            const auto* label = qobject_cast<QLabel*>(control);
            // The one exception covers labels only: an empty text with an empty name. A button or
            // table without a name still fails.
            const bool silentLabel = label && label->text().isEmpty() && name.isEmpty();
            // A name equal to the object name is refused, since that is an identifier from the
            // code and not words for a listener.
            QVERIFY2(silentLabel || (!name.isEmpty() && name != control->objectName()),
                qPrintable(control->objectName()));
            QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(control->objectName()));
        }
        QCOMPARE(spokenName(ui.addressEdit), QStringLiteral("Адрес страницы объявлений"));
        QCOMPARE(spokenName(ui.resultsTable), QStringLiteral("Результаты"));
        QCOMPARE(spokenName(ui.progressBar), QStringLiteral("Ход работы"));
        QCOMPARE(spokenName(ui.uniqueTable), QStringLiteral("Неповторяющиеся записи"));
        QCOMPARE(spokenName(ui.extractButton), QStringLiteral("Извлечь"));
        QCOMPARE(spokenName(ui.newRunButton), QStringLiteral("Новый сбор"));
        // The label says its text, which changes with the state of the work.
        QCOMPARE(spokenName(ui.statusLabel), ui.statusLabel->text());
        // The text is set by hand to show that the name follows the label's current text and is
        // not a copy made when the window was built.
        ui.reportLabel->setText(QStringLiteral("Пропущено: 3"));
        QCOMPARE(spokenName(ui.reportLabel), ui.reportLabel->text());
        QVERIFY(ui.statusLabel->text().startsWith(QStringLiteral("Неповторяющихся записей")));
    }

    // Arrows move between cells; Tab and Shift+Tab leave a table for the window's next and
    // previous control, also from a cell being edited.
    void tabLeavesTheTables()
    {
        MainWindow form;
        WindowControls ui(form);
        form.show();
        // Active, not merely exposed: focusWidget() is null until the application has an active
        // window, and the checks below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(runToResults(form, 3), QString());
        ResultsView* grid = ui.resultsTable;
        grid->setFocus();
        // From cell (0, 0), Right goes to (0, 1) and Down to (1, 1), the cell that the rest of the
        // test returns to.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
        QCOMPARE(QApplication::focusWidget(), grid);

        // Sends the key to whatever has the keyboard and returns what has it afterwards, so a
        // chain of calls walks the tab order from control to control.
        const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
            return QApplication::focusWidget();
        };
        // The hidden controls of the address row are passed over.
        QCOMPARE(press(Qt::Key_Tab), ui.dedupeButton);
        QCOMPARE(press(Qt::Key_Tab), ui.saveButton);
        QCOMPARE(press(Qt::Key_Tab), grid);
        // Once round the ring, the table still has its current cell.
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
        // Qt reports Shift+Tab as Key_Backtab. Further down it is also sent as Key_Tab with the
        // Shift modifier, and both forms must lead backwards.
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), ui.saveButton);
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), ui.dedupeButton);
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), grid);

        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        // Makes sure that F2 really opened an editor inside the table. Otherwise the Tab below
        // would start from the table itself and prove nothing about leaving an edit.
        QVERIFY(editor != grid && grid->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("ok"));
        QCOMPARE(press(Qt::Key_Tab), ui.dedupeButton);
        // Model row 1 is rows()[2]: the header is rows()[0] and is not a row of the model while it
        // is shown as the header.
        QCOMPARE(grid->results().rows()[2][1], std::string("ok")); // the edit was kept
        QCOMPARE(press(Qt::Key_Tab, Qt::ShiftModifier), grid);
        QTest::keyClick(grid, Qt::Key_F2);
        // Shift+Tab in an editor goes to the control before the table. Stopping at the table, the
        // editor's parent, would be one step short.
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), ui.saveButton);

        ui.dedupeButton->click(); // now disabled: Save is the only other control
        ResultsView* unique = ui.uniqueTable;
        unique->setFocus();
        unique->setCurrentIndex(unique->model()->index(0, 0));
        QCOMPARE(press(Qt::Key_Down), unique);
        QCOMPARE(unique->currentIndex(), unique->model()->index(1, 0));
        // The ring now has two members, the unique table and Save, so Tab and Shift+Tab lead to
        // the same control.
        QCOMPARE(press(Qt::Key_Tab), ui.saveButton);
        QCOMPARE(press(Qt::Key_Tab), unique);
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), ui.saveButton);
    }

    // The window's sizes are fixed: each caption, in the font actually used, fits its button
    // with the style's margins. Run again at 200 % scaling (QT_SCALE_FACTOR=2).
    void captionsFitTheirButtons()
    {
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // QFontInfo tells which font is really used after substitution, while form.font() alone
        // gives the one asked for. The widths below mean something only for the expected family.
        const QString family = QFontInfo(form.font()).family();
        QVERIFY2(family == QLatin1String("FreeSans"),
            qPrintable(QStringLiteral("the window's font is %1, not FreeSans: install Debian's package "
                                      "fonts-freefont-ttf")
                           .arg(family)));
        for (QPushButton* button :
            { ui.extractButton, ui.stopButton, ui.dedupeButton, ui.saveButton, ui.newRunButton }) {
            QStyleOptionButton bare; // no text: the style's frame and margins alone
            bare.initFrom(button);
            // With contents of size zero, the style returns just what it adds around a caption.
            const QSize margins
                = button->style()->sizeFromContents(QStyle::CT_PushButton, &bare, QSize(0, 0), button);
            // With TextShowMnemonic an ampersand marking a shortcut is not measured as a
            // character, just as it is not drawn.
            const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
            const QSize needed = text + margins;
            const QString figures
                = QStringLiteral("%1: text %2x%3 + margins %4x%5 = %6x%7 in %8x%9 (scale %10)")
                      .arg(button->text())
                      .arg(text.width())
                      .arg(text.height())
                      .arg(margins.width())
                      .arg(margins.height())
                      .arg(needed.width())
                      .arg(needed.height())
                      .arg(button->width())
                      .arg(button->height())
                      .arg(button->devicePixelRatio());
            // Printed for buttons that fit as well, so the log shows how much room each caption
            // has left at this scale.
            qInfo("%s", qPrintable(figures));
            QVERIFY2(needed.width() <= button->width() && needed.height() <= button->height(),
                qPrintable(figures));
        }
        // The label is measured without style margins. No single-line flag is given, so a line
        // break in the prompt would count as a second line and exceed the height.
        const QSize prompt = ui.statusLabel->fontMetrics().size(0, ui.statusLabel->text());
        QVERIFY(prompt.width() <= ui.statusLabel->width() && prompt.height() <= ui.statusLabel->height());
    }

    // The address is checked, then the first fetch; its box says why it failed under the text.
    void extractChecksTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("cause"); // the box's informative text, a pattern
        // The pattern is matched against the whole detail, so an empty one demands that the box
        // gives no cause.
        QTest::newRow("empty") << QString() << QStringList { kWrongAddress } << "";
        QTest::newRow("blanks only") << QStringLiteral("  \t ") << QStringList { kWrongAddress } << "";
        // Here and in the next two rows the address lacks «.ru/» in lower case, and the attempt
        // ends without a box. Compare «board.ru» and «board.RU/» with «board.ru/catalog/» below,
        // which is fetched.
        QTest::newRow("suffix without slash")
            << QStringLiteral("http://127.0.0.1:9/board.ru") << QStringList {} << "";
        QTest::newRow("suffix in other case")
            << QStringLiteral("http://127.0.0.1:9/board.RU/") << QStringList {} << "";
        QTest::newRow("no suffix") << QStringLiteral("http://127.0.0.1:9/board/") << QStringList {} << "";
        // Passes both checks; the first fetch fails and the run reports it.
        // The cause names the address as the user typed it, and what they can change.
        QTest::newRow("blanks around a good address")
            << QStringLiteral("  ") + kUnreachable + QStringLiteral(" ") << QStringList { kWrongAddress }
            << R"(«  http://127\.0\.0\.1:\d+/board\.ru/catalog/ »: «http://» должен стоять в самом начале адреса, без пробелов перед ним\.)";
        // The port is picked when the test program starts, hence the digits pattern; the dots of
        // the address are escaped to match only themselves.
        QTest::newRow("unreachable")
            << kUnreachable << QStringList { kWrongAddress }
            << R"(«http://127\.0\.0\.1:\d+/board\.ru/catalog/»: HTTP-соединение с узлом 127\.0\.0\.1 на порту \d+ отклонено, сервер не запущен или порт указан неверно\.)";
        // The suffix is right, so this address gets as far as the fetch and is turned down there
        // for its scheme, with a cause of its own.
        QTest::newRow("https")
            << QStringLiteral("https://127.0.0.1:9/board.ru/") << QStringList { kWrongAddress }
            << R"(«https://127\.0\.0\.1:9/board\.ru/»: «https://» не поддерживается, программа читает только адреса «http://»\.)";
    }
    void extractChecksTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, messages);
        QFETCH(QString, cause);
        // Declared before the window and so destroyed after it: a box raised while the window goes
        // away would still be recorded.
        RecordedBoxes boxes;
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ui.addressEdit->setText(address);
        ui.extractButton->click();
        // Also holds where the address is turned down and no run has started.
        QVERIFY(ui.runEnded(10000));
        // Compares the number of boxes as well as their texts; the loop below has nothing to do
        // when none is expected.
        QCOMPARE(boxes.texts(), messages);
        for (const auto& box : boxes.shown) {
            QCOMPARE(box.kind, dialogs::Shown::Kind::Message);
            QCOMPARE(box.caption, QStringLiteral("Quorvant"));
            QVERIFY2(
                QRegularExpression(QRegularExpression::anchoredPattern(cause)).match(box.detail).hasMatch(),
                qPrintable(box.detail));
        }
        QVERIFY(inputState(form)); // whatever happened, the user may try again
        QCOMPARE(ui.statusLabel->text().left(6), QStringLiteral("Вставь"));
        // The text stays exactly as typed, surrounding blanks included, so the user can correct
        // it.
        QCOMPARE(ui.addressEdit->text(), address);
    }

    void enterStartsExtractOtherKeysEdit()
    {
        RecordedBoxes boxes;
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // An ordinary key only edits the field. The leading blank is kept, which the comparison
        // with « a» shows.
        QTest::keyClick(ui.addressEdit, Qt::Key_Space);
        QTest::keyClick(ui.addressEdit, Qt::Key_A);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(ui.addressEdit->text(), QStringLiteral(" a"));
        // Blanks make Enter end at the address check with a box, so the test needs no server.
        ui.addressEdit->setText(QStringLiteral("   "));
        QTest::keyClick(ui.addressEdit, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList { kWrongAddress });
        QTest::keyClick(ui.addressEdit, Qt::Key_Enter); // the keypad's Enter sends a carriage return too
        QCOMPARE(boxes.shown.size(), std::size_t(2));
    }

    // A pasted address is kept whole, however long, and fetched as it stands.
    void longAddressIsKeptWhole()
    {
        RecordedBoxes boxes;
        demo::FaultServer server;
        server.start();
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // «/x.ru/» gets the address past the suffix check. The 40000 letters exceed QLineEdit's
        // default limit of 32767 characters, at which a paste would be cut without notice.
        const std::string target = "/x.ru/" + std::string(40000, 'a') + "/";
        QGuiApplication::clipboard()->setText(QString::fromStdString(server.url(target)));
        ui.addressEdit->setFocus();
        QTest::keyClick(ui.addressEdit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ui.addressEdit->text(), QString::fromStdString(server.url(target)));
        QTest::keyClick(ui.addressEdit, Qt::Key_Return);
        QVERIFY(ui.runEnded());
        QVERIFY(!server.requests().empty());
        // The program adds «page_len100/» to the address for its first request. The address ends
        // in a slash, so the addition follows it directly.
        QCOMPARE(server.requests().front().target, target + "page_len100/");
    }

    // A hang-up (the terminal the program was started from closed) is the close box: the question
    // about unsaved rows first, and Cancel keeps the window and its rows.
    void hangUpAsksAsTheCloseBoxDoes()
    {
        RecordedBoxes boxes;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The rows of this run are what there is to lose; without them there would be no reason to
        // ask.
        QCOMPARE(runToResults(form, 2), QString());
        // Must come before the first raise: by default SIGHUP ends the process, and the test with
        // it.
        handleEndingSignals();
        ::raise(SIGHUP);
        // Retried because the question comes through the event loop and not within raise(). The
        // answer is still the recorder's initial one, under which the window stays open.
        QTRY_COMPARE(boxes.questions, 1);
        QCOMPARE(
            boxes.question, QStringLiteral("Собранные строки не сохранены. Сохранить их перед закрытием?"));
        QVERIFY(form.isVisible());
        boxes.answer = dialogs::CloseAnswer::Discard;
        ::raise(SIGHUP);
        QTRY_VERIFY(!form.isVisible());
        // The rows were still unsaved, so the second hang-up asked again before the window closed.
        QCOMPARE(boxes.questions, 2);
    }

    // Stop outside a run changes nothing.
    void stopWithoutARunDoesNothing()
    {
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The button is hidden in this state, but click() works on a hidden button as long as it
        // is enabled, so the handler does run.
        ui.stopButton->click();
        QVERIFY(inputState(form));
        // Finished is also the outcome before any run, so a click that was taken for a stop would
        // show here.
        QCOMPARE(form.run().outcome(), HarvestRun::Outcome::Finished);
    }

    void escapedErrorIsReportedAndWindowGoesOn()
    {
        RecordedBoxes boxes;
        MainWindow form;
        WindowControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTemporaryDir dir;
        // The temporary folder exists but the folders below it do not, so the file cannot be
        // created.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/out.csv"));
        // The answer stands in for the dialog: a path and a type counted from 1, where 1 is CSV, 2
        // text and 3 the workbook.
        form.saveDialog().setNextAnswer(SaveDialog::Answer { missing, 1 });
        ui.saveButton->click();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        // An error box, unlike the Message kind used for a wrong address.
        QCOMPARE(boxes.shown[0].kind, dialogs::Shown::Kind::Error);
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Quorvant"));
        QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("out.csv")), qPrintable(boxes.shown[0].text));
        QVERIFY(boxes.shown[0].text.endsWith(QLatin1Char('.')));
        QVERIFY(inputState(form));
    }

    void saveDialogCancelDoesNothing()
    {
        RecordedBoxes boxes;
        MainWindow form;
        WindowControls ui(form);
        // No answer is what a cancelled dialog gives. Nothing here depends on visibility, so the
        // window is not shown.
        form.saveDialog().setNextAnswer(std::nullopt);
        ui.saveButton->click();
        QVERIFY(boxes.shown.empty());
    }

    // A name typed without an extension gets the extension of the type shown when the user
    // confirms; a name typed with one keeps it whatever type is chosen before or after it,
    // and the type alone decides the format.
    void savedNameFollowsTheTypeShown_data()
    {
        QTest::addColumn<int>("cancelledType"); // chosen in a first opening that is cancelled
        QTest::addColumn<int>("typeBefore"); // chosen before typing; 0: left as shown
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("typeAfter"); // chosen after typing; 0: left as shown
        QTest::addColumn<QString>("saved");
        QTest::addColumn<char>("separator");
        QTest::newRow("bare name") << 0 << 0 << "contacts" << 0 << "contacts.csv" << ';';
        // A type chosen in a cancelled opening is forgotten: the next opening starts from CSV
        // again.
        QTest::newRow("text type cancelled, reopened as CSV")
            << 2 << 0 << "contacts" << 0 << "contacts.csv" << ';';
        QTest::newRow("text type, then a bare name") << 0 << 2 << "contacts" << 0 << "contacts.txt" << ' ';
        QTest::newRow("bare name, then the text type") << 0 << 0 << "contacts" << 2 << "contacts.txt" << ' ';
        QTest::newRow("text type, then a name with extension") << 0 << 2 << "b.csv" << 0 << "b.csv" << ' ';
        QTest::newRow("name with extension, then the text type") << 0 << 0 << "b.csv" << 2 << "b.csv" << ' ';
        // A negative number means that type and then type 1 again. Here the text type comes and
        // goes, the name keeps .txt and the format ends as CSV.
        QTest::newRow("name with extension, then the text type and CSV again")
            << 0 << 0 << "b.txt" << -2 << "b.txt" << ';';
        QTest::newRow("own extension kept, type decides the format")
            << 0 << 0 << "list.txt" << 0 << "list.txt" << ';';
    }
    void savedNameFollowsTheTypeShown()
    {
        QFETCH(int, cancelledType);
        QFETCH(int, typeBefore);
        QFETCH(QString, typed);
        QFETCH(int, typeAfter);
        QFETCH(QString, saved);
        QFETCH(char, separator);
        RecordedBoxes boxes;
        MainWindow form;
        WindowControls ui(form);
        ui.resultsTable->results().setRows({ Row { "Firm" } }); // as a run would leave it
        QTemporaryDir dir;
        QFileDialog& dialog = form.saveDialog().prepared();
        // The test types into the dialog's child widgets, which only Qt's own dialog has.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(dir.path());

        if (cancelledType) {
            // Set up before the click because the click returns only after the dialog has closed;
            // the handler works the dialog in between.
            onceOpen([cancelledType](QFileDialog& d) {
                chooseType(d, cancelledType);
                QTest::keyClick(&d, Qt::Key_Escape);
            });
            ui.saveButton->click();
            QVERIFY(QDir(dir.path()).isEmpty());
        }
        onceOpen([&](QFileDialog& d) {
            // The first type is shown even if the cancelled opening chose another.
            QCOMPARE(d.selectedNameFilter(), SaveDialog::filters().value(0));
            if (typeBefore)
                chooseType(d, typeBefore);
            QLineEdit* name = nameField(d);
            QVERIFY(name);
            name->setFocus();
            // Selected so that the typing replaces whatever name the dialog has filled in.
            name->selectAll();
            QTest::keyClicks(name, typed);
            if (typeAfter > 0)
                chooseType(d, typeAfter);
            if (typeAfter < 0) { // there and back
                chooseType(d, -typeAfter);
                chooseType(d, 1);
            }
            QCOMPARE(nameField(d)->text(), typed); // what the user sees is what is saved
            QTest::keyClick(nameField(d), Qt::Key_Return);
        });
        ui.saveButton->click();

        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('\n')));
        // Exactly one file: a second one under another extension would fail this as much as a
        // wrong name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { saved });
        QFile file(dir.filePath(saved));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Saved text begins with the separator, so one byte tells the format apart from the
        // extension.
        QCOMPARE(file.read(1), QByteArray(1, separator));
    }

    // The dialog opens on the file saved last, selected in its list: what the user types then is
    // what is saved, whatever the type list and the focus did after it.
    void typedNameWinsOverThePreviousFile_data()
    {
        QTest::addColumn<QString>(
            "route"); // typed; picked: the list's file clicked first; home: Home at last
        QTest::addColumn<QString>("typed"); // into the name field; "OTHER/" is another folder
        QTest::addColumn<int>("type"); // then chosen with the keyboard, or 0
        QTest::addColumn<QString>("saved"); // the file written; "OTHER/" as above
        QTest::addColumn<char>("kind"); // ';', ' ' or 'P' for a workbook
        QTest::newRow("name, then the workbook type") << "typed"
                                                      << "second.txt" << 3 << "second.txt" << 'P';
        QTest::newRow("bare name, then the text type") << "typed"
                                                       << "third" << 2 << "third.txt" << ' ';
        QTest::newRow("bare name, the type left") << "typed"
                                                  << "fourth" << 0 << "fourth.csv" << ';';
        // Home takes the type list back to its first entry. The workbook type is thus undone
        // before Return, and the bare name gets .csv and the CSV format.
        QTest::newRow("bare name, the workbook type, then Home") << "home"
                                                                 << "fifth" << 3 << "fifth.csv" << ';';
        // A dot with nothing after it counts as no extension, and the result has one dot, not two.
        QTest::newRow("a name ending in a dot") << "typed"
                                                << "dot." << 0 << "dot.csv" << ';';
        QTest::newRow("existing file in another folder, then a type")
            << "typed"
            << "OTHER/first.csv" << 2 << "OTHER/first.csv" << ' ';
        // The folder also holds a first.xls. Choosing the workbook type must not move the save to
        // that file; only the format changes.
        QTest::newRow("existing file in another folder, then a type it also has")
            << "typed"
            << "OTHER/first.csv" << 3 << "OTHER/first.csv" << 'P';
        QTest::newRow("the list's file clicked, then a name typed") << "picked"
                                                                    << "sixth.csv" << 2 << "sixth.csv" << ' ';
    }
    void typedNameWinsOverThePreviousFile()
    {
        QFETCH(QString, route);
        QFETCH(QString, typed);
        QFETCH(int, type);
        QFETCH(QString, saved);
        QFETCH(char, kind);
        RecordedBoxes boxes;
        MainWindow form;
        WindowControls ui(form);
        ui.resultsTable->results().setRows({ Row { "Firm" } });
        QTemporaryDir dir, other;
        const auto path = [&](QString name) { // as typed, or where it is saved
            return name.replace(QStringLiteral("OTHER"), other.path());
        };
        // A name with OTHER becomes an absolute path, which QDir::filePath returns unchanged; any
        // other name is placed in dir. One expression thus finds the file in both cases.
        const auto where = [&](const QString& name) { return QDir(dir.path()).filePath(path(name)); };
        for (const char* name : { "first.csv", "first.xls" }) { // what Qt's extension swap would find
            QFile previous(other.filePath(QLatin1String(name)));
            QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("old") == 3);
        }
        const QString first = dir.filePath(QStringLiteral("first.csv"));
        // This first save gives the dialog a previous file to reopen on, which is the situation
        // under test.
        form.saveDialog().setNextAnswer(SaveDialog::Answer { first, 1 });
        ui.saveButton->click();
        // Taken now for comparison at the end. A failed read gives an empty array, caught just
        // below, so the later comparison cannot pass on two empty results.
        const QByteArray firstBytes = [&] {
            QFile f(first);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!firstBytes.isEmpty());

        onceOpen([&](QFileDialog& d) {
            auto* list = d.findChild<QListView*>(QStringLiteral("listView"));
            QLineEdit* name = nameField(d);
            QVERIFY(list && name);
            // The dialog fills its file list in the background, so the selection may appear some
            // time after opening.
            QTRY_VERIFY(list->selectionModel()->hasSelection()); // the file saved last
            QTRY_VERIFY(name->hasFocus()); // where the dialog puts the keyboard
            if (route == "picked") {
                const QModelIndex at = list->selectionModel()->selectedIndexes().value(0);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
                QCOMPARE(name->text(), QStringLiteral("first.csv"));
                // The mouse click moved the keyboard to the list, so it is put back before typing.
                name->setFocus();
            }
            // The field already holds the previous file's name; selecting it all makes the typed
            // name replace it.
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, path(typed));
            if (type)
                chooseType(d, type);
            auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (route == "home")
                QTest::keyClick(types, Qt::Key_Home);
            // Return is pressed in the type list, not in the name field: confirming from there
            // must still save under the typed name.
            QTest::keyClick(types, Qt::Key_Return);
        });
        ui.saveButton->click();

        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('\n')));
        QFile file(where(saved));
        // On failure the message lists the files that were written to dir, which shows the name
        // used instead.
        QVERIFY2(
            file.open(QIODevice::ReadOnly), qPrintable(QDir(dir.path()).entryList(QDir::Files).join(' ')));
        QCOMPARE(file.read(1), QByteArray(1, kind));
        QFile again(first);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), firstBytes); // the previous file is left alone
    }

    void saveDialogReopensWithLastChoice()
    {
        MainWindow form;
        WindowControls ui(form);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("contacts.txt"));
        form.saveDialog().setNextAnswer(SaveDialog::Answer { name, 2 });
        ui.saveButton->click();
        QVERIFY(QFile::exists(name));
        // prepared() sets the dialog up as for its next opening, so the remembered choice can be
        // read without opening it.
        QFileDialog& dialog = form.saveDialog().prepared();
        QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("Текстовый файл (*.txt)"));
        QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("contacts.txt"));
        // Qt's own question about replacing an existing file is switched off.
        QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        // The order is part of the contract: the type numbers in SaveDialog::Answer are positions
        // in this list, counted from 1.
        QCOMPARE(dialog.nameFilters(),
            QStringList({ QStringLiteral("CSV-файл (*.csv)"), QStringLiteral("Текстовый файл (*.txt)"),
                QStringLiteral("Excel-файл (*.xls)") }));
    }
};

QUORVANT_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
