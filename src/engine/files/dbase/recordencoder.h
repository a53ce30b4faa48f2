#pragma once

#include "engine/files/dbase/dbaseheader.h"
#include "engine/files/dbase/memofile.h"

#include "engine/files/vtab/tablefile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files::dbase {

class TableText;

// A value that an encoded record leaves to the writer: a memo value for the
// memo file, or the next number of an autoincrement field.
struct PendingValue {
    enum class Kind : char { TextMemo, BinaryMemo, NextNumber };
    std::size_t field = 0; // index into the header's fields
    Kind kind = Kind::TextMemo;
    std::string_view bytes; // a memo value
};

// Makes the bytes of a record from values, one per visible field. An
// encoded record is the record's bytes with memo references blank, followed
// by its pending values, which the writer places and refers to: memo values
// go to the memo file, and a NULL in an autoincrement field takes the
// field's next number.
class RecordEncoder {
public:
    // memoFormat is empty when the table has no memo file.
    RecordEncoder(const DbaseHeader& header, const TableText& text,
                  std::optional<MemoFormat> memoFormat, std::string fileName);

    // Throws Error naming the file, the field and the limit when a value
    // cannot be held.
    std::string encode(const Record& values) const;

private:
    struct Target;
    void put(const DbaseField& f, const CellValue& value, Target& t) const;
    void putText(const DbaseField& f, const CellValue& value, Target& t) const;
    void putNumber(const DbaseField& f, const CellValue& value, Target& t) const;
    void putInteger(const DbaseField& f, const CellValue& value, Target& t) const;
    void putDouble(const DbaseField& f, const CellValue& value, Target& t) const;
    void putCurrency(const DbaseField& f, const CellValue& value, Target& t) const;
    void putDate(const DbaseField& f, const CellValue& value, Target& t) const;
    void putDateTime(const DbaseField& f, const CellValue& value, Target& t) const;
    void putLogical(const DbaseField& f, const CellValue& value, Target& t) const;
    void putMemo(const DbaseField& f, const CellValue& value, Target& t) const;
    void putVariable(const DbaseField& f, const CellValue& value, Target& t) const;
    void addPending(const DbaseField& f, PendingValue::Kind kind, std::string_view bytes,
                    Target& t) const;

    [[noreturn]] void fail(const DbaseField& f, const std::string& what) const;
    std::string describe(const DbaseField& f) const;
    std::string encodedText(const DbaseField& f, const CellValue& value) const;
    std::string rawBytes(const DbaseField& f, const CellValue& value) const;
    double numberOf(const DbaseField& f, const CellValue& value, bool& integral,
                    std::int64_t& integer) const;

    const DbaseHeader& header_;
    const TableText& text_;
    std::optional<MemoFormat> memoFormat_;
    std::string fileName_;
};

// The record's own bytes of an encoded record, and its pending values in
// field order (a NULL memo has none).
std::string_view recordPart(std::string_view encoded, std::size_t recordLength);
std::vector<PendingValue> pendingValues(std::string_view encoded, std::size_t recordLength);

} // namespace engine::files::dbase
