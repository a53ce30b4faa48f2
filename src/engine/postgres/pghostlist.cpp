#include "engine/postgres/pghostlist.h"

#include <pg_config.h>

namespace engine {

namespace {

// libpq's comma list: entries may be empty; no value is no list at all.
std::vector<std::string> entriesOf(const char* value)
{
    std::vector<std::string> entries;
    if (!value || !*value)
        return entries;
    const std::string_view text(value);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        entries.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return entries;
        start = comma + 1;
    }
}

template <typename T>
void eraseAt(std::vector<T>& entries, std::size_t i)
{
    if (i < entries.size())
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace

PgHostList::PgHostList(const char* host, const char* hostaddr, const char* port)
    : hosts_(entriesOf(host)), hostaddrs_(entriesOf(hostaddr)), ports_(entriesOf(port))
{
    size_ = !hostaddrs_.empty() ? hostaddrs_.size() : !hosts_.empty() ? hosts_.size() : 1;
}

bool PgHostList::names(std::size_t entry, std::string_view host, std::string_view port) const
{
    const std::string_view name = entry < hosts_.size() && !hosts_[entry].empty() ? std::string_view(hosts_[entry])
        : entry < hostaddrs_.size()                                                ? std::string_view(hostaddrs_[entry])
                                                                                    : std::string_view();
    const std::string_view own = ports_.size() == 1 ? std::string_view(ports_[0])
        : entry < ports_.size()                     ? std::string_view(ports_[entry])
                                                    : std::string_view();
    const bool samePort = own.empty() ? port.empty() || port == DEF_PGPORT_STR : own == port;
    return !name.empty() && name == host && samePort;
}

std::size_t PgHostList::remove(std::string_view host, std::string_view port)
{
    std::size_t removed = 0;
    for (std::size_t i = size_; i-- > 0;) {
        if (!names(i, host, port))
            continue;
        eraseAt(hosts_, i);
        eraseAt(hostaddrs_, i);
        if (ports_.size() > 1)
            eraseAt(ports_, i);
        --size_;
        ++removed;
    }
    return removed;
}

std::string PgHostList::joined(const std::vector<std::string>& entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text;
}

} // namespace engine
