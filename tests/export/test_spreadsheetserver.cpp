#include "TestFiles.h"

#include "common/Error.h"
#include "export/Spreadsheet.h"
#include "export/spreadsheet/WorkbookModel.h"

#include "TestClasses.h"

#include <QtTest>

#include <functional>

using namespace quorvant;
using automation::OleObject;

namespace {

// Adds a workbook at once, because the collections count from 1 and firstSheet would otherwise
// find nothing at index 1.
OleObject newWorkbookApp()
{
    OleObject app = createOleObject(kSpreadsheetProgId);
    app.call("WorkBooks").call("Add");
    return app;
}

OleObject firstSheet(const OleObject& app)
{
    return app.get("WorkBooks", { 1 }).get("WorkSheets", { 1 });
}

} // namespace

class TestSpreadsheetServer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by the _data suffix and runs the test once per row, so
    // rename both together or QFETCH finds no columns.
    void takesWholeNumbersOnly_data();
    void takesWholeNumbersOnly();
    void refusesAllButWhatTheExportPasses_data();
    void refusesAllButWhatTheExportPasses();
};

void TestSpreadsheetServer::takesWholeNumbersOnly_data()
{
    QTest::addColumn<QString>("text");
    // The marker cannot clash with a real result, since a text with a minus sign is itself
    // refused.
    QTest::addColumn<double>("number"); // -1: stays text
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("one digit") << "7" << 7.0;
    QTest::newRow("phone") << "79161234567" << 79161234567.0;
    QTest::newRow("15 digits") << "123456789012345" << 123456789012345.0;
    // This value lies below 2^53 (9,007,199,254,740,992), so a double would hold it exactly; it
    // must stay text all the same, and a check for exactness alone would fail here.
    QTest::newRow("16 digits") << "1234567890123456" << -1.0;
    // As a number this would read 951234567 and lose its zero, while a lone "0" above still counts
    // as a number.
    QTest::newRow("leading zero") << "0951234567" << -1.0;
    QTest::newRow("empty") << "" << -1.0;
    QTest::newRow("plus") << "+79161234567" << -1.0;
    QTest::newRow("minus") << "-5" << -1.0;
    QTest::newRow("blank inside") << "916 123" << -1.0;
    QTest::newRow("blank around") << " 916" << -1.0;
    QTest::newRow("decimal point") << "1.5" << -1.0;
}

void TestSpreadsheetServer::takesWholeNumbersOnly()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    const auto value = spreadsheet::wholeNumber(text.toStdString());
    QCOMPARE(value.value_or(-1.0), number);
}

// The server takes the members, kinds of call, types and values that the workbook export
// passes (its call script runs them all) and refuses any other in the object model's words.
void TestSpreadsheetServer::refusesAllButWhatTheExportPasses_data()
{
    QTest::addColumn<std::function<void(const OleObject&)>>("action");
    QTest::addColumn<QString>("message");
    using Action = std::function<void(const OleObject&)>;
    // Wraps an action on cell B2 (row 2, column 2) as one on the application. It captures act by
    // value because the rows run after this function has returned.
    const auto onCell = [](std::function<void(const OleObject&)> act) {
        return Action([act](const OleObject& app) { act(firstSheet(app).get("Cells", { 2, 2 })); });
    };
    const auto row = [](const char* name, Action action, const char* message) {
        QTest::newRow(name) << action << QString::fromUtf8(message);
    };
    row(
        "member of no object", [](const OleObject& app) { app.call("Quit"); },
        "Method 'Quit' not supported by automation object");
    row("member of the cell", onCell([](const OleObject& cell) { cell.get("Value"); }),
        "Method 'Value' not supported by automation object");
    // A known name used with the wrong kind of call gets "Member not found", unlike an unknown
    // name, which is quoted in the message.
    row(
        "set of a read member", [](const OleObject& app) { app.set("WorkBooks", { 1 }); },
        "Member not found");
    row(
        "read of a set member", [](const OleObject& app) { app.get("Visible"); }, "Member not found");
    // A cell is set with row, column and value in one list, so { 1, "x" } is one argument short.
    row(
        "cell value without a cell",
        [](const OleObject& app) {
            firstSheet(app).set("Cells", { 1, "x" });
        },
        "Invalid number of parameters");
    row(
        "second workbook", [](const OleObject& app) { app.get("WorkBooks", { 2 }); }, "Invalid index");
    row(
        "second sheet", [](const OleObject& app) { app.get("WorkBooks", { 1 }).get("WorkSheets", { 2 }); },
        "Invalid index");
    row(
        "row 0",
        [](const OleObject& app) {
            firstSheet(app).get("Cells", { 0, 2 });
        },
        "Unable to get the Cells property of the Worksheet class");
    // Columns 1 to 6 are in use, A as the margin and B to F for the data, so 7 is the first one
    // past the end.
    row(
        "column past the laid-out ones",
        [](const OleObject& app) {
            firstSheet(app).set("Cells", { 2, 7, "x" });
        },
        "Unable to set the Cells property of the Worksheet class");
    row(
        "width of column 7", [](const OleObject& app) { firstSheet(app).get("Columns", { 7 }); },
        "Unable to get the Columns property of the Worksheet class");
    row(
        "another width",
        [](const OleObject& app) { firstSheet(app).get("Columns", { 1 }).set("ColumnWidth", { 10 }); },
        "Unable to set the ColumnWidth property of the Range class");
    // Lower-case member names are accepted, and the error still spells the property RowHeight.
    row(
        "another height",
        [](const OleObject& app) { firstSheet(app).get("rows", { 2 }).set("rowheight", { 20 }); },
        "Unable to set the RowHeight property of the Range class");
    // Type is judged before value: 15 is the height the sheet uses, yet as text it gives "Type
    // mismatch", where the number 20 above gives "Unable to set".
    row(
        "a height as text",
        [](const OleObject& app) { firstSheet(app).get("rows", { 2 }).set("rowheight", { "15" }); },
        "Type mismatch");
    // Cell values have to arrive as text, even those made up of digits.
    row(
        "a number as a cell value",
        [](const OleObject& app) {
            firstSheet(app).set("Cells", { 2, 2, 789 });
        },
        "Type mismatch");
    row("another font", onCell([](const OleObject& cell) { cell.call("Font").set("Name", { "Arial" }); }),
        "Unable to set the Name property of the Font class");
    row("another font size", onCell([](const OleObject& cell) { cell.call("Font").set("Size", { 14 }); }),
        "Unable to set the Size property of the Font class");
    row("another font colour", onCell([](const OleObject& cell) { cell.call("Font").set("Color", { 255 }); }),
        "Unable to set the Color property of the Font class");
    row("bold as a boolean", onCell([](const OleObject& cell) { cell.call("Font").set("Bold", { true }); }),
        "Type mismatch");
    // Zero has the right type, so it fails on its value, whereas true in the row above already
    // fails on its type.
    row("not bold", onCell([](const OleObject& cell) { cell.call("Font").set("Bold", { 0 }); }),
        "Unable to set the Bold property of the Font class");
    row("another fill", onCell([](const OleObject& cell) { cell.call("Interior").set("ColorIndex", { 3 }); }),
        "Unable to set the ColorIndex property of the Interior class");
    row("another line",
        onCell([](const OleObject& cell) { cell.call("Borders").set("LineStyle", { -4119 }); }),
        "Unable to set the LineStyle property of the Borders class");
    row("centred by its constant",
        onCell([](const OleObject& cell) { cell.set("HorizontalAlignment", { -4108 }); }),
        "Unable to set the HorizontalAlignment property of the Range class");
    row("text format", onCell([](const OleObject& cell) { cell.set("NumberFormat", { "@" }); }),
        "Unable to set the NumberFormat property of the Range class");
    // Here a boolean is the right type, so true is refused for its value, not as a type mismatch.
    row(
        "grid lines shown",
        [](const OleObject& app) { app.call("ActiveWindow").set("DisplayGridlines", { true }); },
        "Unable to set the DisplayGridlines property of the Window class");
    row(
        "hidden", [](const OleObject& app) { app.set("Visible", { false }); },
        "Unable to set the Visible property of the Application class");
    row(
        "save under a number", [](const OleObject& app) { app.call("ActiveWorkbook").call("SaveAs", { 1 }); },
        "Type mismatch");
}

void TestSpreadsheetServer::refusesAllButWhatTheExportPasses()
{
    QFETCH(std::function<void(const OleObject&)>, action);
    QFETCH(QString, message);
    // Created outside errorOf, so that an error during setup is not compared as the refusal; a new
    // application per row also keeps one action from affecting the next.
    const OleObject app = newWorkbookApp();
    QCOMPARE(errorOf([&] { action(app); }), message);
}

QUORVANT_TEST_GUILESS_MAIN(TestSpreadsheetServer)
#include "test_spreadsheetserver.moc"
