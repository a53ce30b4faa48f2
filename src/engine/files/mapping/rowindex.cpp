#include "engine/files/mapping/rowindex.h"

#include <algorithm>
#include <iterator>

namespace engine::files {

namespace {

bool idBefore(const std::pair<std::int64_t, std::uint64_t>& entry, std::int64_t id)
{
    return entry.first < id;
}

} // namespace

std::uint64_t RowIndex::find(std::int64_t id) const
{
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), id, idBefore);
    if (at != sorted_.end() && at->first == id)
        return at->second;
    const auto found = recent_.find(id);
    return found == recent_.end() ? none : found->second;
}

void RowIndex::set(std::int64_t id, std::uint64_t value)
{
    if (recent_.empty() && (sorted_.empty() || sorted_.back().first < id)) {
        if (value != none)
            sorted_.emplace_back(id, value);
        return;
    }
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), id, idBefore);
    if (at != sorted_.end() && at->first == id) {
        at->second = value; // none stays as a tombstone until the next merge
        return;
    }
    recent_[id] = value;
    if (recent_.size() > std::max<std::size_t>(4096, sorted_.size() / 8))
        merge();
}

void RowIndex::merge()
{
    std::vector<std::pair<std::int64_t, std::uint64_t>> merged;
    merged.reserve(sorted_.size() + recent_.size());
    std::merge(sorted_.begin(), sorted_.end(), recent_.begin(), recent_.end(), std::back_inserter(merged),
               [](const auto& a, const auto& b) { return a.first < b.first; });
    merged.erase(std::remove_if(merged.begin(), merged.end(),
                                [](const auto& entry) { return entry.second == none; }),
                 merged.end());
    merged.shrink_to_fit();
    sorted_ = std::move(merged);
    recent_.clear();
}

void RowIndex::each(const std::function<void(std::int64_t, std::uint64_t)>& visit) const
{
    auto s = sorted_.begin();
    auto r = recent_.begin();
    while (s != sorted_.end() || r != recent_.end()) {
        const bool fromSorted = r == recent_.end() || (s != sorted_.end() && s->first < r->first);
        const auto [id, value] = fromSorted ? *s++ : std::pair<std::int64_t, std::uint64_t>(*r++);
        if (value != none)
            visit(id, value);
    }
}

void RowIndex::clear()
{
    sorted_ = {};
    recent_.clear();
}

} // namespace engine::files
