#include "engine/files/csv/csvoverride.h"

#include "engine/files/codepage.h"
#include "engine/files/tablefileerror.h"

#include "engine/error.h"
#include "engine/quotedvalue.h"

#include <fstream>
#include <map>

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

class OverrideParser {
public:
    OverrideParser(const std::filesystem::path& file, const std::filesystem::path& path)
        : where_(cannotReadTable(file.filename().string()) + "its override "
                 + quotedValue(path.filename().string()) + ", line ")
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
                       "quote, escape, header, code page and decimal mark");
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

CsvOverride readCsvOverride(const std::filesystem::path& file)
{
    CsvOverride o;
    const std::filesystem::path path = csvOverridePath(file);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return o;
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
