#pragma once

#include "engine/files/commit/newtablefile.h"
#include "engine/posix/filewriter.h"

#include <filesystem>
#include <string>

namespace engine::files {

// Writes a new dBase III table to out, its fields chosen from the
// values: a column of integers is N with the width of its widest value and
// no decimals; one with reals is N with as many decimals as its values
// need (at most 19 characters in all); any other is C as wide as its
// longest text (at most 254). A column without values takes its declared
// type: integers N 18, reals N 19.6, dates D, anything else C 254. Texts are
// in the definition's CODE PAGE (CP866 when it names none), which the
// header's language driver names. Throws Error naming `fileName` and the
// column for what dBase cannot hold: a name longer than 10 bytes, a BLOB,
// a wider value, a character outside the code page.
void writeNewDbase(posix::FileWriter& out, const std::string& fileName, const NewTable& table,
                   const FileOptions& options);

} // namespace engine::files
