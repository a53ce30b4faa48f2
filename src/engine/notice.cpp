#include "engine/notice.h"

namespace engine {

void Notices::add(Notice notice)
{
    const std::size_t size = notice.severity.size() + notice.message.size();
    if (dropped_ > 0 || kept_.size() >= maxKept || bytes_ + size > maxBytes) {
        ++dropped_;
        return;
    }
    bytes_ += size;
    kept_.push_back(std::move(notice));
}

void Notices::append(Notices other)
{
    for (Notice& notice : other.kept_)
        add(std::move(notice));
    dropped_ += other.dropped_;
}

} // namespace engine
