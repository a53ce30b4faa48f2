#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::files {

// A value a reader decoded ahead of the statement, in the form SQLite takes
// it: NULL, a number, or a text that a NUL follows and that holds none.
// Later: the reader gives the value through cell() only (it decodes it
// there, where the decoding can fail).
struct ReadyCell {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Later };
    Kind kind = Kind::Later;
    std::uint32_t size = 0; // of a text, without its NUL
    union {
        std::int64_t integer = 0;
        double real;
        std::size_t offset; // of a text, in the row's texts
    };
};

// The ready cells of a reader's current record, which the reader keeps up
// to date as it moves: column i's is cells[places[i]] where cells is not
// null and places[i] >= 0. Whoever takes a cell so counts it in asked[i], as
// cell() counts the cells it gives (the reader decodes ahead the columns
// asked for most).
struct ReadyRow {
    const ReadyCell* cells = nullptr;
    const int* places = nullptr; // per column
    const char* texts = nullptr;
    std::uint32_t* asked = nullptr;
};

} // namespace engine::files
