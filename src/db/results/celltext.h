#pragma once

#include "engine/rowbatch.h"

#include <QString>

// How a result value reads as text: whole, for copying, and as the grid
// draws it, where a long text is cut to its start and a BLOB is summed up.
namespace celltext {

// Bytes of a text value that the grid draws at most: the start of a long
// value is enough to recognise it, and text layout breaks down on huge ones.
inline constexpr std::size_t shownBytes = 4096;

// Numbers are right-aligned and cut at their start when too wide.
bool isNumber(engine::ValueType type);

// The value as the grid draws it: NULL as nothing, a BLOB as its size, a
// text longer than shownBytes as its start followed by an ellipsis.
QString shown(const engine::Value& value);

// The whole value: NULL as an empty text, a BLOB as its bytes in hex.
QString whole(const engine::Value& value);

} // namespace celltext
