#pragma once

#include "engine/files/text/codepage.h"
#include "engine/files/text/tablefileerror.h"
#include "engine/files/csv/csvdialect.h"
#include "engine/files/csv/csvnumber.h"
#include "engine/files/csv/csvscanner.h"
#include "engine/files/mapping/mappedfile.h"
#include "engine/files/vtab/tablefile.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// One version of a CSV file as read: the mapped bytes, where its table is
// and how it is written, its columns and what its texts are encoded in.
// Shared by the table and its readers, so a reader keeps the version it
// started on.
class CsvContent {
public:
    // Maps the file, decides its dialect (with what `fixed` says taken as
    // given) and reads its header. `codePage` is the one of texts that are
    // not UTF-8 when `fixed` names none; `fallbackDelimiter` that of a table
    // of one column. Throws Error naming the file.
    CsvContent(const std::filesystem::path& path, const CsvOverride& fixed, char fallbackDelimiter,
               const std::string& codePage);

    const std::string& fileName() const { return fileName_; }
    const std::filesystem::path& path() const { return path_; }
    const CsvScanner& scanner() const { return scanner_; }
    const FileStamp& stamp() const { return map_.stamp(); }
    const std::vector<Field>& fields() const { return fields_; }
    const CsvDialect& dialect() const { return dialect_; }
    // Whether every value of the column is TEXT (a column of codes such as
    // "007", or of texts), rather than numbers where they are numbers.
    bool isCodeColumn(std::size_t column) const { return codeColumns_[column]; }
    // How the column writes its numbers.
    const CsvNumberStyle& numberStyle(std::size_t column) const { return styles_[column]; }
    // What the sniffer left out of the table: a line describing it above,
    // a totals line below.
    bool descriptionSkipped() const { return descriptionSkipped_; }
    bool totalsSkipped() const { return totalsSkipped_; }
    // The lines of the header: 0 (none) to 3.
    std::size_t headerLines() const { return headerLines_; }
    // Where the data records start (after the header, if any) and end (where
    // lines below the table start, or the end of the file).
    std::size_t dataStart() const { return dataStart_; }
    std::size_t dataEnd() const { return dataEnd_; }
    std::int64_t dataStartLine() const { return dataStartLine_; }
    const std::string& lineEnd() const { return lineEnd_; }

    // The UTF-8 text of one field of the record on `line`, in buffer when it
    // had to be unquoted or converted. Throws Error naming the file, the line
    // and the column when the text is not in the file's encoding.
    std::string_view text(const CsvField& field, std::int64_t line, int column,
                          std::string& buffer);
    // The same text where it can be had on any thread without deciding
    // anything or failing: null where text() has to decide the encoding or
    // would throw.
    std::optional<std::string_view> textAhead(const CsvField& field, std::string& buffer) const;

    // Whether texts are UTF-8 (else the code page), decided by the file's
    // first non-ASCII bytes; a file of ASCII only is UTF-8.
    bool isUtf8();
    // The code page of a file that is not UTF-8.
    const CodePage& codePage() const { return codePage_; }

    // Whether another program shortened the file while it was mapped: what
    // was read of it since is not the file.
    bool damaged() const { return map_.damaged(); }
    // Throws Error naming the file when damaged(); cheap otherwise.
    void checkIntact() const
    {
        if (map_.damaged())
            failChanged();
    }
    // Throws as checkIntact() does, and also when the file (the same file,
    // not one renamed over it) is now shorter than mapped, which the pages
    // read so far need not show: the bytes after the end in its last page
    // read as zeros. Asks the file system, so once per scan.
    void checkComplete() const;

    // "cannot read table 'name': " and "cannot write table 'name': ".
    std::string cannotRead() const { return cannotReadTable(fileName_); }
    std::string cannotWrite() const { return cannotWriteTable(fileName_); }

private:
    enum class Encoding { Undecided, Utf8, CodePage };
    void decideBefore(std::size_t end);
    void readHeader(const CsvOverride& fixed, char fallbackDelimiter);
    void nameFrom(const CsvRecord& names, std::int64_t line, bool last);
    [[noreturn]] void failChanged() const;

    std::filesystem::path path_;
    std::string fileName_;
    CsvDialect dialect_;
    MappedFile map_;
    CsvScanner scanner_;
    CodePage codePage_;
    std::atomic<Encoding> encoding_{Encoding::Undecided}; // read by threads reading ahead
    std::size_t undecidedFrom_ = 0; // bytes before it are ASCII
    std::vector<Field> fields_;
    std::vector<bool> codeColumns_;
    std::vector<CsvNumberStyle> styles_;
    bool descriptionSkipped_ = false;
    bool totalsSkipped_ = false;
    std::size_t headerLines_ = 0;
    std::size_t dataStart_ = 0;
    std::size_t dataEnd_ = 0;
    std::int64_t dataStartLine_ = 2;
    std::string lineEnd_ = "\n";
};

// Whether text holds a byte outside ASCII.
bool hasHighByte(std::string_view text);

// Whether a code page's name names UTF-8 ("UTF-8", "utf8").
bool isUtf8Name(const std::string& codePage);

} // namespace engine::files
