#include "dedupe/UniqueRows.h"
#include "table/TableLayout.h"

#include "TestClasses.h"

#include <QTest>

#include <vector>

using namespace quorvant;

namespace {

using Row = std::vector<std::string>;

GridStore resultsWith(const std::vector<Row>& rows)
{
    GridStore grid;
    resetTable(grid);
    for (const Row& row : rows) {
        grid.appendRow();
        for (int c = 0; c < static_cast<int>(row.size()); ++c)
            grid.setCell(c, grid.currentRow(), row[static_cast<std::size_t>(c)]);
    }
    deleteRow(grid, grid.rowCount() - 1);
    return grid;
}

std::vector<Row> rowsOf(const GridStore& grid)
{
    std::vector<Row> rows;
    for (int r = 1; r < grid.rowCount(); ++r) {
        Row row;
        for (int c = 0; c < 5; ++c)
            row.push_back(grid.cell(c, r));
        rows.push_back(row);
    }
    return rows;
}

// The plain nested scan over the unique rows, trailing empty row included: the reference
// that the hashed version must agree with.
std::vector<Row> referenceScan(const std::vector<Row>& input)
{
    std::vector<Row> unique { Row(5) }; // the trailing empty row
    for (Row row : input) {
        row.resize(5);
        bool found = false;
        for (const Row& u : unique)
            found = found || u == row;
        if (!found)
            unique.insert(unique.end() - 1, row);
    }
    unique.pop_back();
    return unique;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Row>)

class TestUniqueRows : public QObject {
    Q_OBJECT
private slots:
    void keepsFirstOccurrences_data()
    {
        QTest::addColumn<std::vector<Row>>("input");
        QTest::addColumn<std::vector<Row>>("expected");
        const Row a { "A", "a@x.ru", "", "1", "" };
        const Row b { "B", "", "", "", "" };
        const Row c { "C", "c@x.ru", "d@x.ru", "3", "4" };
        const Row empty(5);
        QTest::newRow("A B A C B") << std::vector<Row> { a, b, a, c, b } << std::vector<Row> { a, b, c };
        QTest::newRow("letter case and blanks count")
            << std::vector<Row> { { "Firm" }, { "firm" }, { "Firm " }, { " Firm" } }
            << std::vector<Row> { { "Firm", "", "", "", "" }, { "firm", "", "", "", "" },
                   { "Firm ", "", "", "", "" }, { " Firm", "", "", "", "" } };
        QTest::newRow("last column differs")
            << std::vector<Row> { { "N", "e", "f", "1", "2" }, { "N", "e", "f", "1", "3" } }
            << std::vector<Row> { { "N", "e", "f", "1", "2" }, { "N", "e", "f", "1", "3" } };
        QTest::newRow("empty rows never enter, also first")
            << std::vector<Row> { empty, a, empty, a } << std::vector<Row> { a };
        QTest::newRow("all rows empty") << std::vector<Row> { empty, empty } << std::vector<Row> {};
        QTest::newRow("no name but a phone") << std::vector<Row> { { "", "", "", "8 800", "" },
            { "", "", "", "8 800", "" } } << std::vector<Row> { { "", "", "", "8 800", "" } };
        QTest::newRow("a row equal to the header is data")
            << std::vector<Row> { { "\xC8\xEC\xFF", "E-mail1", "E-mail2", "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31",
                   "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" } }
            << std::vector<Row> { { "\xC8\xEC\xFF", "E-mail1", "E-mail2", "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31",
                   "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" } };
    }
    void keepsFirstOccurrences()
    {
        QFETCH(std::vector<Row>, input);
        QFETCH(std::vector<Row>, expected);
        QCOMPARE(referenceScan(input), expected);
        const GridStore results = resultsWith(input);
        GridStore unique;
        resetTable(unique);
        const int count = fillUniqueRows(results, unique);
        QCOMPARE(count, static_cast<int>(expected.size()));
        QCOMPARE(unique.rowCount(), count + 1);
        QCOMPARE(unique.cell(0, 0), std::string("\xC8\xEC\xFF"));
        QCOMPARE(rowsOf(unique), expected);
    }

    void headerOnlyTableGivesZero()
    {
        GridStore results = resultsWith({});
        QCOMPARE(results.rowCount(), 1);
        GridStore unique;
        resetTable(unique);
        QCOMPARE(fillUniqueRows(results, unique), 0);
        QCOMPARE(unique.rowCount(), 1);
        QCOMPARE(unique.fixedRows(), 0); // the header now stands in an ordinary row
        QCOMPARE(unique.cell(1, 0), std::string("E-mail1"));
    }

    void agreesWithNestedScanOnRandomRows()
    {
        // Few distinct values per cell, so that duplicates and near-duplicates abound.
        std::vector<Row> input;
        unsigned seed = 12345;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int i = 0; i < 2000; ++i) {
            Row row;
            for (int c = 0; c < 5; ++c) {
                const unsigned v = next() % 3;
                row.push_back(v == 0 ? std::string() : std::string(1, char('a' + v)));
            }
            input.push_back(row);
        }
        GridStore unique;
        resetTable(unique);
        fillUniqueRows(resultsWith(input), unique);
        QCOMPARE(rowsOf(unique), referenceScan(input));
    }
};

QUORVANT_TEST_APPLESS_MAIN(TestUniqueRows)
#include "test_uniquerows.moc"
