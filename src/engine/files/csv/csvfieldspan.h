#pragma once

#include <cstddef>
#include <string_view>

namespace engine::files {

// Where field `index` of a record without quotes, [begin, end) of data,
// starts and ends: between the index-th delimiter and the next (or the
// record's ends). False when the record has fewer fields. Delimiters are
// found 32 bytes at a time; the bytes read past `end` stay within data.
bool csvUnquotedField(std::string_view data, std::size_t begin, std::size_t end, char delimiter,
                      std::size_t index, std::size_t& fieldBegin, std::size_t& fieldEnd);

} // namespace engine::files
