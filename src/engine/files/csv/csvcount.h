#pragma once

#include <cstdint>
#include <memory>

namespace engine::files {

class CsvContent;

// The number of data records of one version of a CSV file: the rows a
// CsvReader gives, found as it finds them (quote-aware, empty lines passed
// over) but never split into fields. Where the file is large enough the
// ranges are counted on the read-ahead's worker threads (readahead.h): each
// guesses where its first record starts, and the guess is checked against
// where the range before stopped, the range counted again from there where a
// quoted line break fooled it. The pages counted are given back as they go.
// Throws Error as the reader does when another program shortened the file
// under the count, and Interrupted at an interrupt of the call.
std::int64_t csvCountRecords(const std::shared_ptr<CsvContent>& content);

} // namespace engine::files
