#pragma once

#include "engine/files/paradox/memofile.h"
#include "engine/files/paradox/paradoxheader.h"
#include "engine/files/paradox/pxdocument.h"

#include "engine/files/text/codepage.h"
#include "engine/rowbatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::files::paradox {

// Turns the bytes of a Paradox record's fields into values: numbers as
// pxlib reads them (BCD numbers by pxlib itself), dates and times as text, texts in UTF-8 from the table's code
// page, memos and BLOBs from the record's leader or the memo file. A blank
// field is NULL.
class FieldDecoder {
public:
    FieldDecoder(const PxDocument& doc, const ParadoxHeader& header, CodePage codePage,
                 MemoFile& memo, std::string fileName);

    // The value of one field of a record (recordSize bytes). Text and blob
    // values stay valid until the same field is decoded again and while
    // the record's bytes do (ASCII text is not copied). Throws Error
    // naming the file, the record (counted from 1) and the field when the
    // bytes hold no value of the field's type.
    Value decode(int column, const char* record, std::int64_t recordNumber);

private:
    Value decodeAlpha(int column, const char* data);
    Value decodeDate(int column, const char* data);
    Value decodeTime(int column, const char* data);
    Value decodeTimestamp(int column, const char* data);
    Value decodeLogical(int column, const char* data);
    Value decodeBcd(int column, char* data);
    Value decodeBlob(int column, const char* data);
    Value text(int column, std::string_view bytes);
    Value bytes(int column, std::string_view bytes);
    [[noreturn]] void fail(int column, const std::string& what) const;

    const PxDocument& doc_;
    const ParadoxHeader& header_;
    CodePage codePage_;
    MemoFile& memo_;
    std::string fileName_;
    std::vector<int> offsets_;
    std::vector<std::string> values_; // per column: text or blob bytes of its last value
    std::string scratch_;
    std::int64_t recordNumber_ = 0;
};

} // namespace engine::files::paradox
