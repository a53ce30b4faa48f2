#include "engine/files/csv/csvoverride.h"

#include "engine/files/text/codepage.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"
#include "engine/posix/filedescriptor.h"
#include "engine/sql/quotedvalue.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The value's meaning among `choices`, or a single character when
// `anyCharacter`; false when it has none.
template <typename T>
bool choose(const std::string& value, const std::map<std::string, T>& choices, T& out)
{
    const auto found = choices.find(lower(value));
    if (found == choices.end())
        return false;
    out = found->second;
    return true;
}

std::string overrideOf(const std::filesystem::path& file, const std::filesystem::path& path)
{
    return cannotReadTable(file.filename().string()) + "its override "
        + quotedValue(path.filename().string());
}

class OverrideParser {
public:
    OverrideParser(const std::filesystem::path& file, const std::filesystem::path& path)
        : where_(overrideOf(file, path) + ", line ")
    {
    }

    void take(int line, const std::string& name, const std::string& value, CsvOverride& o) const
    {
        const std::string key = lower(name);
        bool ok = true;
        if (key == "delimiter") {
            char c = 0;
            ok = choose<char>(value, {{"comma", ','}, {"semicolon", ';'}, {"tab", '\t'},
                                      {"pipe", '|'}, {"space", ' '}},
                              c)
                || (value.size() == 1 && value[0] != '"' && value[0] != '\n' && (c = value[0]));
            o.delimiter = c;
        } else if (key == "quote") {
            char c = 0;
            ok = choose<char>(value, {{"double", '"'}, {"single", '\''}, {"none", 0},
                                      {"\"", '"'}, {"'", '\''}},
                              c);
            o.quote = c;
        } else if (key == "escape") {
            bool b = false;
            ok = choose<bool>(value, {{"doubled", false}, {"backslash", true}}, b);
            o.backslashEscape = b;
        } else if (key == "header") {
            bool b = false;
            ok = choose<bool>(value, {{"yes", true}, {"no", false}}, b);
            o.header = b;
        } else if (key == "decimal mark") {
            char c = 0;
            ok = choose<char>(value, {{"point", '.'}, {"comma", ','}, {".", '.'}, {",", ','}}, c);
            o.decimalMark = c;
        } else if (key == "thousands") {
            char c = 0;
            ok = choose<char>(value, {{"space", ' '}, {"nbsp", csvNoBreakSpace}, {"apostrophe", '\''},
                                      {"comma", ','}, {"point", '.'}, {"none", 0}},
                              c);
            o.thousands = c;
        } else if (key == "footer") {
            int n = -1;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            ok = ec == std::errc() && end == value.data() + value.size() && n >= 0 && n <= 100;
            o.footer = n;
        } else if (key == "code page") {
            try {
                if (lower(value) != "utf-8" && lower(value) != "utf8")
                    CodePage check(value);
            } catch (const Error& e) {
                fail(line, e.what());
            }
            o.codePage = value;
        } else {
            fail(line, "unknown setting " + quotedValue(name) + "; the settings are delimiter, "
                       "quote, escape, header, code page, decimal mark, thousands and footer");
        }
        if (!ok)
            fail(line, quotedValue(value) + " is no value of " + quotedValue(name));
    }

    [[noreturn]] void fail(int line, const std::string& what) const
    {
        throw Error(where_ + std::to_string(line) + ": " + what);
    }

private:
    std::string where_;
};

} // namespace

std::filesystem::path csvOverridePath(const std::filesystem::path& file)
{
    std::filesystem::path path = file;
    path += ".ini";
    return path;
}

namespace {

// The override's text; empty when there is none. Only a regular file of at
// most csvOverrideLimit bytes is read, and opening it never waits (a FIFO
// would wait for a writer for ever; /dev/zero never ends).
std::string overrideText(const std::filesystem::path& file, const std::filesystem::path& path)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A table file's name of 252 bytes or more leaves no room for an override's.
    if (!fd.valid() && (errno == ENOENT || errno == ENAMETOOLONG))
        return {};
    const auto fail = [&](const std::string& why) {
        throw Error(overrideOf(file, path) + " " + why);
    };
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        fail(std::string("cannot be opened: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        fail("is not a regular file (an override is a short text of name = value lines)");
    const auto tooLarge = [&] {
        fail("is larger than " + std::to_string(csvOverrideLimit / 1024)
             + " KB, which no override is (an override is a short text of name = value lines)");
    };
    if (static_cast<std::uintmax_t>(st.st_size) > csvOverrideLimit)
        tooLarge();
    // The file may grow while it is read; one byte past the limit says so.
    std::string text(csvOverrideLimit + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + size, text.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    if (size > csvOverrideLimit)
        tooLarge();
    text.resize(size);
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        fail("is written in UTF-16; save it as UTF-8");
    if (text.find('\0') != std::string::npos)
        fail("holds binary data (NUL bytes), not name = value lines");
    return text;
}

} // namespace

CsvOverride readCsvOverride(const std::filesystem::path& file)
{
    CsvOverride o;
    const std::filesystem::path path = csvOverridePath(file);
    std::istringstream in(overrideText(file, path));
    const OverrideParser parser(file, path);
    int line = 0;
    for (std::string text; std::getline(in, text);) {
        ++line;
        if (line == 1 && text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        const std::string t = trimmed(text);
        if (t.empty() || t[0] == '#' || t[0] == ';')
            continue;
        const auto equals = t.find('=');
        if (equals == std::string::npos)
            parser.fail(line, "expected name = value");
        parser.take(line, trimmed(t.substr(0, equals)), trimmed(t.substr(equals + 1)), o);
    }
    return o;
}

} // namespace engine::files
