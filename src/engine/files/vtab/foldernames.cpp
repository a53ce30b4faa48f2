/*
 * Looks up a folder's table files by name, with one probe, slotOf(), behind add(), find(), erase()
 * and rehash(). A slot holds a hash tag and an index into entries_, and the text to compare is
 * read from files_ each time, so that object must outlive this one. add() grows the table before
 * it probes, which leaves an empty slot for the probe to stop at.
 */
#include "engine/files/vtab/foldernames.h"

#include "engine/sql/sqlidentifier.h"

#include <algorithm>

namespace engine::files {

namespace {

// FNV-1a of the name in lower case.
std::uint64_t hashOf(std::string_view name)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (char c : name) {
        // Folded as in equalInAsciiCase(), since names that compare equal must hash alike.
        hash ^= static_cast<unsigned char>(lowerAscii(c));
        hash *= 0x100000001b3u;
    }
    return hash;
}

bool equalInAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// The slot comes from the hash's low bits, the tag from its high ones.
std::uint32_t tagOf(std::uint64_t hash)
{
    return static_cast<std::uint32_t>(hash >> 32);
}

} // namespace

std::string_view stemOf(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    // "a.b.csv" gives "a.b" and ".csv" stays whole; ".." is tested apart, as its last dot would
    // leave ".".
    return dot == std::string_view::npos || dot == 0 || fileName == ".." ? fileName : fileName.substr(0, dot);
}

std::string_view FolderNames::spelling(FolderName named) const
{
    const std::string& file = files_->fileName(named.table);
    return named.stem ? stemOf(file) : std::string_view(file);
}

std::size_t FolderNames::slotOf(std::string_view name, std::uint64_t hash, bool& found) const
{
    const std::size_t mask = slots_.size() - 1;
    // The table's size stands for no erased slot met yet.
    std::size_t free = slots_.size();
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == empty) {
            found = false;
            return free < slots_.size() ? free : i;
        }
        // An erased slot can be reused but must not end the probe: a name added while it was taken
        // may lie further on.
        if (slot.entry == erased) {
            if (free == slots_.size())
                free = i;
        } else if (slot.tag == tagOf(hash) && equalInAsciiCase(spelling(entries_[slot.entry]), name)) {
            found = true;
            return i;
        }
    }
}

void FolderNames::rehash(std::size_t size)
{
    std::vector<Slot> old(size);
    old.swap(slots_);
    used_ = 0;
    for (const Slot& slot : old)
        if (slot.entry != empty && slot.entry != erased) {
            const std::string_view name = spelling(entries_[slot.entry]);
            bool found = false;
            // The tag and entry index don't depend on the table's size, so the slot is copied as
            // it is.
            slots_[slotOf(name, hashOf(name), found)] = slot;
            ++used_;
        }
}

void FolderNames::reserve(std::size_t names)
{
    std::size_t size = 16;
    // For 100 names in an empty table this stops at 256, the first power of two not below 150.
    while (size < (used_ + names) * 3 / 2)
        size *= 2;
    if (size <= slots_.size())
        return;
    entries_.reserve(entries_.size() + names);
    rehash(size);
}

const FolderName* FolderNames::add(FolderName named)
{
    // With 16 slots the thirteenth used one triggers the doubling, as 52 > 48.
    if (4 * (used_ + 1) > 3 * slots_.size())
        rehash(std::max<std::size_t>(16, 2 * slots_.size()));
    const std::string_view name = spelling(named);
    const std::uint64_t hash = hashOf(name);
    bool found = false;
    Slot& slot = slots_[slotOf(name, hash, found)];
    if (found)
        return &entries_[slot.entry];
    // A reused erased slot is counted already.
    used_ += slot.entry == empty;
    slot = {tagOf(hash), static_cast<std::uint32_t>(entries_.size())};
    entries_.push_back(named);
    return nullptr;
}

void FolderNames::prefetch(FolderName named) const
{
    if (!slots_.empty())
        __builtin_prefetch(&slots_[hashOf(spelling(named)) & (slots_.size() - 1)]);
}

const FolderName* FolderNames::find(std::string_view name) const
{
    if (slots_.empty())
        return nullptr;
    bool found = false;
    const Slot& slot = slots_[slotOf(name, hashOf(name), found)];
    return found ? &entries_[slot.entry] : nullptr;
}

void FolderNames::erase(std::string_view name)
{
    if (slots_.empty())
        return;
    bool found = false;
    Slot& slot = slots_[slotOf(name, hashOf(name), found)];
    // used_ stays, so erased slots still bring on the rehash that clears them.
    if (found)
        slot.entry = erased;
}

} // namespace engine::files
