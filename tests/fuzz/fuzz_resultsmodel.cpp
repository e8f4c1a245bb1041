// Any sequence of the results table's operations on a model shown to a view: the rows follow
// plain rules (checked against a plain list of rows after each operation), and the model tells
// its view every change in order (Qt's model tester).

#include "FuzzCheck.h"
#include "common/Cp1251.h"
#include "table/ResultsModel.h"

#include <QAbstractItemModelTester>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace quorvant;

// The rules, written out plainly.
struct Rules {
    // While filling is set, the last row is the one the next append writes into. Before the first
    // operation there are no rows at all, not even a header.
    std::vector<Row> rows;
    bool filling = false;

    void reset()
    {
        rows = { headerRow(), Row {} };
        filling = true;
    }
    void append(const std::string& name, const std::vector<std::string>& emails,
        const std::vector<std::string>& phones)
    {
        // An append outside a filling starts the table anew, so rows put there by setRows, or left
        // after the last row was deleted, are dropped.
        if (!filling)
            reset();
        // The reference is used only up to emplace_back, which may move the rows and leave it
        // dangling.
        Row& row = rows.back();
        row[0] = name;
        // Emails go to cells 1 and 2, phones to 3 and 4, and a third of either is dropped. With
        // one email, cell 2 is not written and keeps what it held, which may be a user's edit of
        // the waiting row.
        for (std::size_t i = 0; i < emails.size() && i < 2; ++i)
            row[1 + i] = emails[i];
        for (std::size_t i = 0; i < phones.size() && i < 2; ++i)
            row[3 + i] = phones[i];
        rows.emplace_back();
    }
    void deleteRow(int index)
    {
        // A single remaining row cannot be deleted, and on an empty table each index is out of
        // range.
        if (index < 0 || index >= int(rows.size()) || rows.size() == 1)
            return;
        // The last row is the one waiting to be filled, so without it the filling is over and the
        // next append resets the table.
        if (index == int(rows.size()) - 1)
            filling = false;
        rows.erase(rows.begin() + index);
    }
};

void checkSame(const ResultsModel& model, const Rules& rules, bool allShown)
{
    FUZZ_CHECK(std::vector<Row>(model.rows().begin(), model.rows().end()) == rules.rows);
    // The total covers the cells of each row, the header's texts and the waiting row included.
    std::size_t bytes = 0;
    for (const Row& row : rules.rows)
        for (const std::string& cell : row)
            bytes += cell.size();
    FUZZ_CHECK(model.cellBytes() == bytes);
    // The first row serves as header only when another follows. Three rows show as two, but a
    // single row shows as itself, and model row 0 is then row 0 of the rules.
    const int header = rules.rows.size() > 1 ? 1 : 0;
    const int all = int(rules.rows.size()) - header;
    FUZZ_CHECK(allShown ? model.rowCount() == all : model.rowCount() <= all); // appended rows wait a frame
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < kTableColumns; ++c) {
            const QVariant shown = model.data(model.index(r, c), Qt::EditRole); // the whole text
            FUZZ_CHECK(
                cp1251::fromQString(shown.toString()) == rules.rows[std::size_t(r + header)][std::size_t(c)]);
        }
    }
}

std::vector<std::string> someTexts(FuzzedDataProvider& input)
{
    // Up to three, one more than a row has room for, so that dropping the surplus is exercised.
    std::vector<std::string> texts(input.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (std::string& text : texts)
        text = input.ConsumeRandomLengthString(8);
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    ResultsModel model;
    Rules rules;
    // Watches the model's signals from the start and aborts on the first that does not fit its
    // state; declared after the model, so it is gone before the model is.
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    bool editable = false;

    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        const int action = input.ConsumeIntegralInRange<int>(0, 9);
        switch (action) {
        case 0:
            model.reset();
            rules.reset();
            break;
        case 1:
        case 2: {
            const std::string name = input.ConsumeRandomLengthString(8);
            const std::vector<std::string> emails = someTexts(input);
            const std::vector<std::string> phones = someTexts(input);
            model.appendRow(name, emails, phones);
            rules.append(name, emails, phones);
            break;
        }
        case 3: {
            const int index = input.ConsumeIntegralInRange<int>(-2, 12);
            model.deleteRow(index);
            rules.deleteRow(index);
            break;
        }
        case 4:
            model.endFilling();
            // Ending a filling takes away the waiting row, and deleteRow clears the flag because
            // that row is the last. If the header was deleted earlier and only the waiting row is
            // left, deleteRow refuses, so the row stays and the filling goes on.
            if (rules.filling)
                rules.deleteRow(int(rules.rows.size()) - 1);
            break;
        case 5: {
            std::vector<Row> rows(input.ConsumeIntegralInRange<std::size_t>(0, 4));
            for (Row& row : rows)
                row[0] = input.ConsumeRandomLengthString(8);
            model.setRows(rows);
            // The header is put in front of the rows given, so with none given the table is the
            // header alone, and that is then shown as an ordinary row.
            rules.rows = { headerRow() };
            rules.rows.insert(rules.rows.end(), rows.begin(), rows.end());
            rules.filling = false;
            break;
        }
        case 6:
            model.clear();
            rules.rows.clear();
            rules.filling = false;
            break;
        case 7: {
            // A user's edit through the view.
            const int row = input.ConsumeIntegralInRange<int>(-1, 12);
            const int col = input.ConsumeIntegralInRange<int>(-1, 6);
            const std::string text = input.ConsumeRandomLengthString(12);
            const QModelIndex index = model.index(row, col);
            const bool written = model.setData(index, cp1251::toQString(text), Qt::EditRole);
            // Editing is one switch for the whole table: with it on, each valid cell accepts text,
            // and the waiting row is no exception. An index outside the rows shown is invalid and
            // must be refused.
            FUZZ_CHECK(written == (index.isValid() && editable));
            if (written) {
                // Turns the view's row into one of the rules' rows: with a header, view row 0 is
                // row 1 here.
                const int header = rules.rows.size() > 1 ? 1 : 0;
                // What comes back is what the code page holds of the text.
                rules.rows[std::size_t(row + header)][std::size_t(col)]
                    = cp1251::fromQString(cp1251::toQString(text));
            }
            break;
        }
        case 8:
            editable = !editable;
            model.setEditable(editable);
            break;
        case 9:
            model.showHeldRows();
            break;
        }
        // Only showHeldRows promises that each row is on view. After any other step rows may still
        // be waiting, so just the upper bound is checked.
        checkSame(model, rules, action == 9);
    }
    // Rows appended in the last steps may still be held, so they are brought out before the final
    // check, which asks for the full count.
    model.showHeldRows();
    checkSame(model, rules, true);
    return 0;
}
