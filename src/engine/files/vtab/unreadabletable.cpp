#include "engine/files/vtab/unreadabletable.h"

#include "engine/error.h"

namespace engine::files {

void UnreadableTable::fail() const
{
    throw Error(message_);
}

} // namespace engine::files
