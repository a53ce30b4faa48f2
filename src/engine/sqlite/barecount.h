#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The table of a bare count of one table's rows: "SELECT count(*) FROM t",
// in any case and spacing, with comments, an alias of the count ("AS n", or
// a bare name that is no keyword) and a schema ("temp.t"), the statement
// alone in its text but for semicolons.
struct BareCount {
    std::optional<std::string> schema; // as written, unquoted
    std::string table;                 // unquoted
};

// The count `text` is, when it is one; none for any other text. Reads only
// the text: what its names reach is for the caller to tell.
std::optional<BareCount> bareCountOf(std::string_view text);

} // namespace engine
