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

} // namespace testing_readahead
