#pragma once

#include "table/GridStore.h"

#include <array>
#include <string>
#include <vector>

namespace quorvant::bench {

// One results row in Windows-1251: name, two e-mails, two phones.
using Row = std::array<std::string, 5>;

// The rows a run gives, made on demand so that the benchmark's own copy of them does not
// count in the program's memory: names, e-mails and phones of realistic lengths, some cells
// empty, and about `duplicateShare` of the rows repeating an earlier row. The same for
// every call.
class RowPlan {
public:
    explicit RowPlan(int count, double duplicateShare = 0.3);

    int count() const { return int(distinctOf_.size()); }
    Row row(int i) const;

private:
    std::vector<int> distinctOf_; // row -> number of the distinct row it shows
};

// The results table after a run that appended the rows: the reset layout, one row each, the
// trailing empty row removed.
GridStore resultsTable(const RowPlan& rows);

} // namespace quorvant::bench
