/*
 * Checks distinctRows, which must keep the first copy of each row in input order and drop empty
 * rows. Hand-written tables run through both distinctRows and a plain nested scan, so the scan is
 * itself held to known answers. A second test then uses that scan as the yardstick for generated
 * rows, where nobody wrote down the result.
 */
#include "dedupe/UniqueRows.h"

#include "TestClasses.h"

#include <QTest>

#include <algorithm>
#include <vector>

using namespace quorvant;

namespace {

using Cells = std::vector<std::string>; // a row's first cells; the rest are empty

// Cells past the end of a short list stay empty. The copy has no bounds check, so a list must not
// hold more cells than a Row.
std::vector<Row> rowsOf(const std::vector<Cells>& input)
{
    std::vector<Row> rows;
    for (const Cells& cells : input) {
        Row row;
        std::copy(cells.begin(), cells.end(), row.begin());
        rows.push_back(row);
    }
    return rows;
}

// The plain nested scan over the unique rows, trailing empty row included: the reference
// that the hashed version must agree with.
std::vector<Row> referenceScan(const std::vector<Row>& input)
{
    // Since this row is present from the start, an empty input row always counts as found and is
    // never added.
    std::vector<Row> unique { Row {} }; // the trailing empty row
    for (const Row& row : input) {
        bool found = false;
        for (const Row& u : unique)
            found = found || u == row;
        // Inserting before the last element keeps the empty row at the end and the others in input
        // order: {empty} becomes {A, empty}, then {A, B, empty}.
        if (!found)
            unique.insert(unique.end() - 1, row);
    }
    unique.pop_back();
    return unique;
}

} // namespace

// Lets the type serve as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<Cells>)

class TestUniqueRows : public QObject {
    Q_OBJECT
private slots:
    void keepsFirstOccurrences_data()
    {
        QTest::addColumn<std::vector<Cells>>("input");
        QTest::addColumn<std::vector<Cells>>("expected");
        const Cells a { "A", "a@x.ru", "", "1", "" };
        const Cells b { "B" };
        const Cells c { "C", "c@x.ru", "d@x.ru", "3", "4" };
        const Cells empty;
        QTest::newRow("A B A C B") << std::vector<Cells> { a, b, a, c, b } << std::vector<Cells> { a, b, c };
        QTest::newRow("letter case and blanks count")
            << std::vector<Cells> { { "Firm" }, { "firm" }, { "Firm " }, { " Firm" } }
            << std::vector<Cells> { { "Firm", "", "", "", "" }, { "firm", "", "", "", "" },
                   { "Firm ", "", "", "", "" }, { " Firm", "", "", "", "" } };
        QTest::newRow("last column differs")
            << std::vector<Cells> { { "N", "e", "f", "1", "2" }, { "N", "e", "f", "1", "3" } }
            << std::vector<Cells> { { "N", "e", "f", "1", "2" }, { "N", "e", "f", "1", "3" } };
        QTest::newRow("empty rows never enter, also first")
            << std::vector<Cells> { empty, a, empty, a } << std::vector<Cells> { a };
        QTest::newRow("all rows empty") << std::vector<Cells> { empty, empty } << std::vector<Cells> {};
        QTest::newRow("no name but a phone") << std::vector<Cells> { { "", "", "", "8 800", "" },
            { "", "", "", "8 800", "" } } << std::vector<Cells> { { "", "", "", "8 800", "" } };
        QTest::newRow("a row equal to the header is data")
            << std::vector<Cells> { { "\xC8\xEC\xFF", "E-mail1", "E-mail2",
                   "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31", "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" } }
            << std::vector<Cells> { { "\xC8\xEC\xFF", "E-mail1", "E-mail2",
                   "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31", "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" } };
    }
    void keepsFirstOccurrences()
    {
        QFETCH(std::vector<Cells>, input);
        QFETCH(std::vector<Cells>, expected);
        // Vector comparison also checks order, not just which rows survive.
        QCOMPARE(referenceScan(rowsOf(input)), rowsOf(expected));
        QCOMPARE(distinctRows(rowsOf(input)), rowsOf(expected));
    }

    void agreesWithNestedScanOnRandomRows()
    {
        // Few distinct values per cell, so that duplicates and near-duplicates abound.
        std::vector<Row> input;
        // The fixed seed makes every run use the same rows. Unsigned overflow wraps by definition,
        // and the shift drops the low bits, which vary least in such a generator.
        unsigned seed = 12345;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int i = 0; i < 2000; ++i) {
            Row row;
            for (std::string& cell : row) {
                const unsigned v = next() % 3;
                // Gives "", "b" or "c", so five cells allow only 243 different rows among 2000,
                // the wholly empty one included.
                cell = v == 0 ? std::string() : std::string(1, char('a' + v));
            }
            input.push_back(row);
        }
        QCOMPARE(distinctRows(input), referenceScan(input));
    }
};

QUORVANT_TEST_APPLESS_MAIN(TestUniqueRows)
#include "test_uniquerows.moc"
