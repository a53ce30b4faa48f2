#pragma once

#include "engine/connection.h"

#include <string>
#include <vector>

namespace engine {

// The statements of text as psql reads a script: a statement ends at a
// semicolon outside quotes ('...', E'...', "..."), dollar-quoted bodies
// ($$...$$, $tag$...$tag$), comments (-- to the line's end, nested
// /* ... */), parentheses, and a BEGIN ... END or CASE ... END after the
// statement's first word (a function body of BEGIN ATOMIC). Standard
// conforming strings are assumed, as servers have them by default.
std::vector<TextSpan> postgresStatements(const std::string& text);

} // namespace engine
