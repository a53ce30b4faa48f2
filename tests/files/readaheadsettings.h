#pragma once

// The read-ahead settings of the process, as the read-ahead tests set them.

#include "engine/files/vtab/readahead.h"

namespace testing_readahead {

// The settings of the process while it lasts; the earlier ones after.
class SettingsScope {
public:
    explicit SettingsScope(const engine::files::ReadAheadSettings& s) : before_(engine::files::readAheadSettings())
    {
        engine::files::setReadAheadSettings(s);
    }
    ~SettingsScope() { engine::files::setReadAheadSettings(before_); }

private:
    engine::files::ReadAheadSettings before_;
};

// Reading on the statement's thread alone.
inline engine::files::ReadAheadSettings off()
{
    engine::files::ReadAheadSettings s;
    s.enabled = false;
    return s;
}

// Ranges of `bytes` in a file of any size; with `readerWaits`, the reader
// waits for the workers, which so decode every range they can.
inline engine::files::ReadAheadSettings ranges(std::size_t bytes, int workers, bool readerWaits = true)
{
    engine::files::ReadAheadSettings s;
    s.rangeBytes = bytes;
    s.anySize = true;
    s.workers = workers;
    s.readerWaits = readerWaits;
    return s;
}

} // namespace testing_readahead
