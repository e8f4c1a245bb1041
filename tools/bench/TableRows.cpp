/*
 * Makes repeatable rows of contact data from row numbers alone. RowPlan stores one integer per
 * row, and row() builds the text anew from it on each call, so equal integers give equal rows;
 * that is how duplicates arise. resultsTable() is the one place here that holds all the rows at
 * once.
 */
#include "TableRows.h"

#include "common/Cp1251.h"

#include <random>

namespace quorvant::bench {
namespace {

// The moduli 5, 12 and 5 in distinctRow() are the lengths of these three arrays and must change
// with them.
const char* const kForms[] = { "ООО", "ЗАО", "АО", "ТД", "ИП" };
const char* const kStems[] = { "Ромашка", "Стройресурс", "Северный ветер", "Альфа-Сервис", "Техно-Мир",
    "Восток", "Гарант", "Меридиан", "Волга-Транс", "Янтарь", "Кедр", "Вектор" };
const char* const kMailHosts[] = { "mail.ru", "yandex.ru", "bk.ru", "inbox.ru", "gmail.com" };

// A cheap generator, so that making a row costs next to nothing beside what is measured.
struct SplitMix {
    std::uint64_t state;
    std::uint64_t operator()()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

// Depends on n alone, which must not be negative. For n = 7 the name is "АО «Стройресурс-7»": form
// 7 % 5 = 2, stem (7 / 5) % 12 = 1. The number in it keeps the names of different n apart.
Row distinctRow(int n)
{
    SplitMix rng { std::uint64_t(n) };
    Row row;
    std::string name
        = std::string(kForms[n % 5]) + " «" + kStems[(n / 5) % 12] + "-" + std::to_string(n) + "»";
    row[0] = cp1251::fromUtf8(name);
    const int mails = int(rng() % 3); // 0, 1 or 2
    for (int m = 0; m < mails; ++m)
        row[std::size_t(1 + m)]
            = "info" + std::to_string(n) + (m ? "-sales" : "") + "@" + kMailHosts[(n + m) % 5];
    const int phones = 1 + int(rng() % 2);
    for (int p = 0; p < phones; ++p) {
        // Always seven digits, 1000000 to 9999999, so the digits-only form has eleven.
        const unsigned digits = 1000000 + unsigned(rng() % 9000000);
        // Half as the site prints them, half digits only (a workbook stores those as numbers).
        row[std::size_t(3 + p)]
            = (n + p) % 2 ? "+7 (495) " + std::to_string(digits) : "8495" + std::to_string(digits);
    }
    return row;
}

} // namespace

RowPlan::RowPlan(int count, double duplicateShare)
{
    // The fixed seed gives the same plan for the same arguments.
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    distinctOf_.reserve(std::size_t(count));
    int distinct = 0;
    for (int i = 0; i < count; ++i) {
        // The first row has nothing to repeat. A later one copies the number of any earlier row,
        // itself perhaps a repeat; otherwise it takes the next unused number, as in 0, 1, 0, 2.
        if (i > 0 && share(rng) < duplicateShare)
            distinctOf_.push_back(distinctOf_[rng() % distinctOf_.size()]);
        else
            distinctOf_.push_back(distinct++);
    }
}

Row RowPlan::row(int i) const
{
    return distinctRow(distinctOf_[std::size_t(i)]);
}

// Row i of the plan ends up at index i + 1, below the header.
std::vector<Row> resultsTable(const RowPlan& rows)
{
    std::vector<Row> table { quorvant::headerRow() };
    for (int i = 0; i < rows.count(); ++i)
        table.push_back(rows.row(i));
    return table;
}

} // namespace quorvant::bench
