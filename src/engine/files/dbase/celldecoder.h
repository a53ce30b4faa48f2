#pragma once

#include "engine/files/dbase/dbaseheader.h"
#include "engine/rowbatch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine::files::dbase {

class MemoFile;
class TableText;

// Turns the bytes of one record's fields into values. Texts that need
// converting are kept in buffers of the decoder, one per field, so a value
// stays valid until the same field is decoded again.
class CellDecoder {
public:
    // memo may be null when the table has no memo file.
    CellDecoder(const DbaseHeader& header, const TableText& text, const MemoFile* memo,
                std::string fileName);

    // The value of field index `field` in record (recordLength bytes);
    // recordNumber (from 1) is for messages. Throws Error naming the file,
    // the record and the field when the bytes are not a value of the field.
    Value decode(std::size_t field, const char* record, std::uint64_t recordNumber);

private:
    [[noreturn]] void fail(const DbaseField& f, std::uint64_t recordNumber,
                           const std::string& what) const;
    [[noreturn]] void failUndefined(const DbaseField& f, std::uint64_t recordNumber, const char* what,
                                    std::string_view bytes) const;
    bool isNull(const DbaseField& f, const char* record) const;
    bool flagBit(const char* record, int bit) const;
    Value text(const DbaseField& f, std::string_view bytes, std::size_t field,
               std::uint64_t recordNumber);
    // bytes as UTF-8 text: themselves when ASCII, else converted into the
    // field's buffer.
    Value convertedText(const DbaseField& f, std::string_view bytes, std::size_t field,
                        std::uint64_t recordNumber);
    Value number(const DbaseField& f, std::string_view bytes, std::uint64_t recordNumber);
    Value date(const DbaseField& f, std::string_view bytes, std::size_t field,
               std::uint64_t recordNumber);
    Value dateTime(const DbaseField& f, const char* bytes, std::size_t field,
                   std::uint64_t recordNumber);
    Value logical(const DbaseField& f, char byte, std::uint64_t recordNumber);
    Value memo(const DbaseField& f, std::string_view bytes, std::size_t field,
               std::uint64_t recordNumber);
    Value variable(const DbaseField& f, const char* record, std::size_t field,
                   std::uint64_t recordNumber);

    const DbaseHeader& header_;
    const TableText& text_;
    const MemoFile* memo_;
    std::string fileName_;
    std::vector<std::string> buffers_;
    std::string memoBytes_;
};

} // namespace engine::files::dbase
