#include "engine/files/tablestate.h"
#include "engine/files/tablefileerror.h"

#include "engine/error.h"

namespace engine::files {

TableState::TableState(std::filesystem::path path, Opener open)
    : path_(std::move(path)), fileName_(path_.filename().string()), open_(std::move(open))
{
    this->open();
    try {
        columns_ = table_->fields().size();
    } catch (const Error&) {
        columns_ = 0; // a statement that uses the table says why
    }
}

void TableState::open()
{
    try {
        stamp_ = stampOf(path_);
    } catch (const Error&) {
        stamp_ = {};
    }
    table_ = open_();
}

void TableState::refresh()
{
    if (hasChanges())
        return;
    FileStamp now;
    try {
        now = stampOf(path_);
    } catch (const Error&) {
        now = {};
    }
    if (now == stamp_ && !table_->damaged())
        return;
    open();
    if (columns_ && table_->fields().size() != columns_)
        throw Error(cannotReadTable(fileName_) + "another program changed it to "
                    + std::to_string(table_->fields().size()) + " columns from "
                    + std::to_string(columns_) + "; open the database again");
}

const PendingRow* TableState::replacement(std::int64_t id) const
{
    const auto found = replaced_.find(id);
    return found == replaced_.end() ? nullptr : &found->second;
}

const PendingRow* TableState::appended(std::size_t index) const
{
    return index < appended_.size() && appended_[index] ? &*appended_[index] : nullptr;
}

void TableState::checkWritable()
{
    std::string why = table_->whyReadOnly();
    if (!why.empty())
        throw Error(why);
}

PendingRow TableState::encoded(Record values)
{
    checkWritable();
    PendingRow row;
    row.encoded = table_->encode(values);
    row.values = std::move(values);
    return row;
}

std::int64_t TableState::insert(Record values)
{
    PendingRow row = encoded(std::move(values));
    undo_.push_back({Undo::Kind::Inserted, static_cast<std::int64_t>(appended_.size()), {}});
    appended_.push_back(std::move(row));
    return -static_cast<std::int64_t>(appended_.size());
}

void TableState::update(std::int64_t id, Record values)
{
    PendingRow row = encoded(std::move(values));
    if (id < 0) {
        const auto index = static_cast<std::size_t>(-id - 1);
        undo_.push_back({Undo::Kind::Appended, -id - 1, appended_.at(index)});
        appended_[index] = std::move(row);
        return;
    }
    const auto found = replaced_.find(id);
    undo_.push_back({Undo::Kind::Replaced, id,
                     found == replaced_.end() ? std::nullopt : std::optional(found->second)});
    replaced_[id] = std::move(row);
}

void TableState::remove(std::int64_t id)
{
    checkWritable();
    if (id < 0) {
        const auto index = static_cast<std::size_t>(-id - 1);
        undo_.push_back({Undo::Kind::Appended, -id - 1, appended_.at(index)});
        appended_[index].reset();
        return;
    }
    const auto found = replaced_.find(id);
    undo_.push_back({Undo::Kind::Deleted, id,
                     found == replaced_.end() ? std::nullopt : std::optional(found->second)});
    if (found != replaced_.end())
        replaced_.erase(found);
    deleted_.insert(id);
}

void TableState::undoTo(std::size_t size)
{
    while (undo_.size() > size) {
        Undo& u = undo_.back();
        switch (u.kind) {
        case Undo::Kind::Inserted:
            appended_.pop_back();
            break;
        case Undo::Kind::Appended:
            appended_[static_cast<std::size_t>(u.id)] = std::move(u.before);
            break;
        case Undo::Kind::Deleted:
            deleted_.erase(u.id);
            [[fallthrough]];
        case Undo::Kind::Replaced:
            if (u.before)
                replaced_[u.id] = std::move(*u.before);
            else
                replaced_.erase(u.id);
            break;
        }
        undo_.pop_back();
    }
}

// Both names of a table share this state, so each call may come twice.
void TableState::savepoint(int level)
{
    savepoints_.emplace(level, undo_.size());
}

void TableState::release(int level)
{
    savepoints_.erase(savepoints_.lower_bound(level), savepoints_.end());
}

void TableState::rollbackTo(int level)
{
    const auto found = savepoints_.find(level);
    if (found != savepoints_.end())
        undoTo(found->second);
    savepoints_.erase(savepoints_.upper_bound(level), savepoints_.end());
}

Changes TableState::changes() const
{
    Changes c;
    c.deleted = deleted_;
    for (const auto& [id, row] : replaced_)
        c.replaced.emplace(id, row.encoded);
    for (const auto& row : appended_)
        if (row)
            c.appended.push_back(row->encoded);
    return c;
}

void TableState::prepareCommit()
{
    if (prepared_ || !hasChanges())
        return;
    const std::string doing = cannotWriteTable(fileName_);
    FileStamp now;
    try {
        now = stampOf(path_);
    } catch (const Error&) {
        now = {};
    }
    if (now != stamp_)
        throw Error(doing + "another program changed the file since Tarnwick read it; nothing "
                            "was written, so run the statement again on the file as it is now");
    const Changes c = changes();
    prepared_ = std::make_unique<FileCommit>(
        table_->files(),
        [&](const std::vector<std::filesystem::path>& targets) { table_->write(c, targets); },
        doing);
}

void TableState::commit()
{
    const std::unique_ptr<FileCommit> prepared = std::move(prepared_);
    clear();
    if (!prepared)
        return;
    try {
        prepared->complete();
    } catch (...) {
        open();
        throw;
    }
    open();
}

void TableState::rollback()
{
    prepared_.reset();
    clear();
}

void TableState::clear()
{
    replaced_.clear();
    deleted_.clear();
    appended_.clear();
    undo_.clear();
    savepoints_.clear();
}

} // namespace engine::files
