#pragma once

// What tests and the bench reach in the engine and the program never uses:
// each a way to see or set up what the engine does not show by itself.

#include "engine/files/vtab/tablefile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine::testseam {

// How many times any driver has run a statement in this process.
std::uint64_t executionCount();

// How many counts of table files have been answered from the file's own
// count of its records rather than by SQLite's loop over its rows.
std::uint64_t countAnswers();

// The memory budget of the change logs of table files made from now on
// (files::PendingRows::defaultMemoryBudget unless set).
void setPendingMemoryBudget(std::size_t bytes);

// Changes to one table file held in memory, to give a format's writer
// directly; a record both deleted and replaced is deleted.
struct Changes : files::ChangeSource {
    std::set<std::int64_t> deleted;
    std::map<std::int64_t, std::string> replaced; // id -> encoded record
    std::vector<std::string> appended;            // encoded records, in order
    bool empty() const { return deleted.empty() && replaced.empty() && appended.empty(); }

    void eachChanged(const std::function<void(std::int64_t, const std::string*)>& visit) const override;
    void eachAppended(const std::function<void(const std::string&)>& visit) const override;
    std::uint64_t appendedCount() const override { return appended.size(); }
};

} // namespace engine::testseam
