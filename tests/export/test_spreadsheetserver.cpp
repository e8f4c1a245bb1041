#include "TestFiles.h"
#include "WorkbookReader.h"

#include "common/Error.h"
#include "export/Spreadsheet.h"
#include "export/automation/ServerRegistry.h"
#include "export/spreadsheet/ExcelConstants.h"
#include "export/spreadsheet/WorkbookModel.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

using namespace quorvant;
using automation::createOleObject;
using automation::OleObject;

namespace {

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
    void initTestCase();
    void takesWholeNumbersOnly_data();
    void takesWholeNumbersOnly();
    void mapsObjectModelValues();
    void savesEverySettingItKeeps();
    void refusesWhatTheObjectModelRefuses_data();
    void refusesWhatTheObjectModelRefuses();
    void showsOnlySavedWorkbook();
};

void TestSpreadsheetServer::initTestCase()
{
    registerSpreadsheetServer();
}

void TestSpreadsheetServer::takesWholeNumbersOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number"); // -1: stays text
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("one digit") << "7" << 7.0;
    QTest::newRow("phone") << "79161234567" << 79161234567.0;
    QTest::newRow("15 digits") << "123456789012345" << 123456789012345.0;
    QTest::newRow("16 digits") << "1234567890123456" << -1.0;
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

void TestSpreadsheetServer::mapsObjectModelValues()
{
    using namespace spreadsheet;
    QCOMPARE(paletteColor(1), std::optional<std::int32_t>(0x000000));
    QCOMPARE(paletteColor(48), std::optional<std::int32_t>(0x969696));
    QCOMPARE(paletteColor(56), std::optional<std::int32_t>(0x333333));
    QVERIFY(!paletteColor(0) && !paletteColor(57));
    QCOMPARE(rgbFromBgr(16777215), std::optional<std::int32_t>(0xFFFFFF));
    QCOMPARE(rgbFromBgr(0x0000FF), std::optional<std::int32_t>(0xFF0000)); // red is the low byte
    QVERIFY(!rgbFromBgr(-1) && !rgbFromBgr(0x1000000));
    QCOMPARE(horizontalAlignment(3), std::optional(HAlign::Center));
    QCOMPARE(horizontalAlignment(-4108), std::optional(HAlign::Center));
    QCOMPARE(horizontalAlignment(-4131), std::optional(HAlign::Left));
    QVERIFY(!horizontalAlignment(0) && !horizontalAlignment(8));
    QCOMPARE(lineStyle(1), std::optional(LineStyle::Continuous));
    QCOMPARE(lineStyle(-4142), std::optional(LineStyle::None));
    QVERIFY(!lineStyle(2));
}

void TestSpreadsheetServer::savesEverySettingItKeeps()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("settings.xlsx");
    {
        const OleObject app = newWorkbookApp();
        // Member names in any letter case reach the same members.
        const OleObject sheet = app.get("workbooks", { 1 }).get("WORKSHEETS", { 1 });
        sheet.get("columns", { 3 }).set("columnwidth", { 10 });
        sheet.get("ROWS", { 4 }).set("RowHeight", { 20 });
        sheet.set("Cells", { 4, 3, "123" }); // the format comes after: stays text
        sheet.get("Cells", { 4, 3 }).set("NumberFormat", { "0" });
        sheet.get("Cells", { 4, 4 }).set("NumberFormat", { "@" });
        sheet.set("cells", { 4, 4, "456" }); // a text format keeps digits as text
        sheet.set("Cells", { 4, 5, 789 }); // an integer is a number in any format
        sheet.set("Cells", { 4, 6, true });
        const OleObject cell = sheet.get("Cells", { 5, 3 });
        cell.call("font").set("NAME", { "Arial" });
        cell.call("Font").set("Size", { 14 });
        cell.call("Font").set("bold", { true });
        cell.call("Font").set("Color", { 255 }); // 0xBBGGRR: red
        cell.call("Interior").set("ColorIndex", { 3 });
        cell.call("Borders").set("LineStyle", { -4119 });
        cell.set("HorizontalAlignment", { -4131 });
        app.call("ActiveWorkbook").call("SaveAs", { fileName.toStdString() });
    }
    QString failure;
    const QJsonObject book = readWorkbook(fileName, &failure);
    QVERIFY2(!book.isEmpty(), qPrintable(failure));
    QVERIFY(book["gridlines"].toBool());
    QCOMPARE(book["widths"]["C"].toDouble(), 10 + 182 / 256.0);
    QCOMPARE(book["heights"]["4"].toDouble(), 20.0);
    const QJsonObject cells = book["cells"].toObject();
    QCOMPARE(cells["C4"]["value"], QJsonValue("123"));
    QCOMPARE(cells["C4"]["format"], QJsonValue("0"));
    QCOMPARE(cells["D4"]["value"], QJsonValue("456"));
    QCOMPARE(cells["E4"]["value"], QJsonValue(789.0));
    QCOMPARE(cells["F4"]["value"], QJsonValue(true));
    const QJsonObject styled = cells["C5"].toObject();
    QCOMPARE(styled["value"], QJsonValue());
    QCOMPARE(styled["font"].toObject(),
        QJsonObject({ { "name", "Arial" }, { "size", 14.0 }, { "bold", true }, { "color", "FFFF0000" } }));
    QCOMPARE(styled["fill"].toObject(), QJsonObject({ { "pattern", "solid" }, { "color", "FFFF0000" } }));
    QCOMPARE(styled["border"].toArray(), QJsonArray({ "double", "double", "double", "double" }));
    QCOMPARE(styled["align"], QJsonValue("left"));
}

void TestSpreadsheetServer::refusesWhatTheObjectModelRefuses_data()
{
    QTest::addColumn<std::function<void(const OleObject&)>>("action");
    QTest::addColumn<QString>("message");
    using Action = std::function<void(const OleObject&)>;
    QTest::newRow("member of no object") << Action([](const OleObject& app) { app.call("Quit"); })
                                         << "Method 'Quit' not supported by automation object";
    QTest::newRow("member of the cell") << Action([](const OleObject& app) {
        firstSheet(app).get("Cells", { 1, 1 }).get("Value");
    }) << "Method 'Value' not supported by automation object";
    QTest::newRow("colour index outside the palette") << Action([](const OleObject& app) {
        firstSheet(app).get("Cells", { 1, 1 }).call("Interior").set("ColorIndex", { 57 });
    }) << "Unable to set the ColorIndex property of the Interior class";
    QTest::newRow("unknown alignment") << Action([](const OleObject& app) {
        firstSheet(app).get("Cells", { 1, 1 }).set("HorizontalAlignment", { 9 });
    }) << "Unable to set the HorizontalAlignment property of the Range class";
    QTest::newRow("row 0") << Action([](const OleObject& app) {
        firstSheet(app).get("Cells", { 0, 1 });
    }) << "Unable to get the Cells property of the Worksheet class";
    QTest::newRow("column past the last") << Action([](const OleObject& app) {
        firstSheet(app).set("Cells", { 1, 16385, "x" });
    }) << "Unable to set the Cells property of the Worksheet class";
    QTest::newRow("width too large") << Action([](const OleObject& app) {
        firstSheet(app).get("Columns", { 1 }).set("ColumnWidth", { 256 });
    }) << "Unable to set the ColumnWidth property of the Range class";
    QTest::newRow("second workbook") << Action([](const OleObject& app) { app.get("WorkBooks", { 2 }); })
                                     << "Invalid index";
    QTest::newRow("second sheet") << Action([](const OleObject& app) {
        app.get("WorkBooks", { 1 }).get("WorkSheets", { 2 });
    }) << "Invalid index";
    QTest::newRow("text for a number") << Action([](const OleObject& app) {
        firstSheet(app).get("rows", { 1 }).set("rowheight", { "high" });
    }) << "Type mismatch";
    QTest::newRow("set of a read member")
        << Action([](const OleObject& app) { app.set("WorkBooks", { 1 }); }) << "Member not found";
    QTest::newRow("cell value without a cell") << Action([](const OleObject& app) {
        firstSheet(app).set("Cells", { 1, "x" });
    }) << "Invalid number of parameters";
}

void TestSpreadsheetServer::refusesWhatTheObjectModelRefuses()
{
    QFETCH(std::function<void(const OleObject&)>, action);
    QFETCH(QString, message);
    const OleObject app = newWorkbookApp();
    QCOMPARE(errorOf([&] { action(app); }), message);
}

void TestSpreadsheetServer::showsOnlySavedWorkbook()
{
    QStringList opened;
    setWorkbookOpener([&](const QString& fileName) { opened << fileName; });
    QTemporaryDir dir;
    const QString fileName = dir.filePath("shown.xlsx");

    const OleObject app = createOleObject(kSpreadsheetProgId);
    QCOMPARE(errorOf([&] { app.call("ActiveWorkbook").call("SaveAs", { "x.xlsx" }); }),
        "Variant does not reference an automation object"); // no workbook yet
    app.call("WorkBooks").call("Add");
    app.set("Visible", { true });
    QVERIFY(opened.isEmpty()); // nothing saved to show
    app.set("Visible", { false });
    app.call("ActiveWorkbook").call("SaveAs", { fileName.toStdString() });
    app.set("Visible", { true });
    QCOMPARE(opened, QStringList { fileName });
    setWorkbookOpener({});
}

QTEST_GUILESS_MAIN(TestSpreadsheetServer)
#include "test_spreadsheetserver.moc"
