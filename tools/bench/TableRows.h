#pragma once

#include "table/Row.h"

#include <array>
#include <string>
#include <vector>

namespace quorvant::bench {

using quorvant::Row;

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

// The rows of a results table after a run that appended the rows: the header, one row each.
std::vector<Row> resultsTable(const RowPlan& rows);

} // namespace quorvant::bench
