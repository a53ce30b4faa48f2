#pragma once

#include "engine/files/vtab/readycells.h"
#include "engine/files/vtab/sqltype.h"
#include "engine/layoutguess.h"
#include "engine/posix/filewriter.h"
#include "engine/rowbatch.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::files {

// A column of a table file.
struct Field {
    std::string name;
    SqlType type = SqlType::Text;
    // The type the table declares when it is not `type`: a CSV column of
    // Numeric values that its sample shows to be Integer or Real.
    std::optional<SqlType> declared = {};
};

// A value as a statement gives it to a table file: NULL, integer, real,
// UTF-8 text or a blob.
struct Blob {
    std::string bytes;
};
using CellValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using Record = std::vector<CellValue>;

class ScanFilter;

// Reads the records of one table file in file order. Values returned by
// cell() stay valid until the next call of next().
class RecordReader {
public:
    virtual ~RecordReader() = default;

    // Moves to the next record; false at the end. Throws Error naming the
    // file (and the line or record) when the file cannot be read.
    virtual bool next() = 0;

    // Identifies the current record within this version of the file (its
    // record number or byte offset); a write refers to records by it.
    virtual std::int64_t recordId() const = 0;

    // The value of one column of the current record, text in UTF-8.
    virtual Value cell(int column) = 0;

    // The cells of the current record decoded ahead, the values cell()
    // gives, kept up to date as the reader moves; null where the reader
    // decodes nothing ahead.
    virtual const ReadyRow* readyRow() { return nullptr; }

    // Lets next() pass over records the filter rules out where they were
    // decoded ahead (the reader keeps a copy); null stops it. A record the
    // reader is unsure of it still gives, and its caller decides.
    virtual void skipRuledOut(const ScanFilter* filter) { (void)filter; }
};

// The changes of one transaction, by record id of the version that was
// read, as a writer takes them (they may be held in a temporary file).
class ChangeSource {
public:
    virtual ~ChangeSource() = default;
    // Calls visit for each changed record of the version read, by increasing
    // id, with its new encoded bytes, or null for a deleted record.
    virtual void eachChanged(const std::function<void(std::int64_t, const std::string*)>& visit) const = 0;
    // Calls visit for the encoded bytes of each appended record, in order.
    virtual void eachAppended(const std::function<void(const std::string&)>& visit) const = 0;
    virtual std::uint64_t appendedCount() const = 0;
};

// One table file of one format (and the files that belong to it, such as a
// memo file). Opening one reads nothing; the header is read on first use.
class TableFile {
public:
    virtual ~TableFile() = default;

    // The files that make up the table, the main file first. A write
    // replaces each of them as a whole.
    virtual std::vector<std::filesystem::path> files() const = 0;

    // The columns, from the file's header. Throws Error naming the file.
    virtual const std::vector<Field>& fields() = 0;

    virtual std::unique_ptr<RecordReader> read() = 0;

    // The number of records read() gives, counted without reading their
    // values, where the format has a faster way to it than reading them;
    // none where it has not. Throws Error as read() and next() do.
    virtual std::optional<std::int64_t> countRecords() { return std::nullopt; }

    // What was guessed of the layout, once fields() has read the header.
    virtual LayoutGuess guess() { return {}; }

    // Whether another program changed the file in place while this version
    // was being read, so that it must be read afresh.
    virtual bool damaged() const { return false; }

    // Empty when the table can be written; else why not, as a whole message
    // ("table 'orders.db' is a Paradox table; Paradox tables are read-only").
    virtual std::string whyReadOnly() = 0;

    // The file-format bytes of one record holding these values (one per
    // field). Throws Error naming the file, the field and the limit when a
    // value cannot be held: too long, too wide, a character outside the code
    // page. Nothing is ever truncated or replaced.
    virtual std::string encode(const Record& values) = 0;
    // The bytes of record `id` of the version read changed to these values;
    // a format that can keep the text of unchanged fields does.
    virtual std::string encodeReplacing(std::int64_t id, const Record& values)
    {
        (void)id;
        return encode(values);
    }

    // Writes the table with the changes applied to targets (one new, empty
    // file per entry of files(), in that order). Records that the changes
    // do not name are copied byte for byte. The caller flushes and renames
    // the targets.
    virtual void write(const ChangeSource& changes, std::vector<posix::FileWriter>& targets) = 0;
};

// What a definition says about its table files.
struct FileOptions {
    // The code page of texts whose file does not name its own ("CP1251"), as
    // the definition's CODE PAGE says; empty when it says none, and then each
    // format takes its own default (CSV: CP1251, dBase: CP866).
    std::string codePage;
};

} // namespace engine::files
