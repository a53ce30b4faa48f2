#include "engine/files/tablefilestatement.h"

#include "engine/files/filetablemodule.h"
#include "engine/files/foldertables.h"

#include "engine/error.h"
#include "engine/quotedvalue.h"
#include "engine/sqlidentifier.h"

#include <cctype>
#include <optional>
#include <set>
#include <vector>

namespace engine::files {

namespace {

// Reads the tokens of an SQL text that matter here: words, quoted names and
// single characters, past blanks and comments.
class Tokens {
public:
    explicit Tokens(const std::string& text) : text_(text) {}

    std::size_t at() { skip(); return at_; }

    // The next token, or an empty one at the end.
    std::string next()
    {
        skip();
        const std::size_t begin = at_;
        if (at_ >= text_.size())
            return {};
        const char c = text_[at_];
        if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++at_; at_ < text_.size(); ++at_)
                if (text_[at_] == close) {
                    if (close != ']' && at_ + 1 < text_.size() && text_[at_ + 1] == close) {
                        ++at_;
                        continue;
                    }
                    ++at_;
                    break;
                }
        } else if (isWordByte(c)) {
            while (at_ < text_.size() && isWordByte(text_[at_]))
                ++at_;
        } else {
            ++at_;
        }
        return text_.substr(begin, at_ - begin);
    }

private:
    static bool isWordByte(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'
            || static_cast<unsigned char>(c) >= 0x80;
    }

    void skip()
    {
        for (;;) {
            while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
                ++at_;
            if (text_.compare(at_, 2, "--") == 0) {
                const auto end = text_.find('\n', at_);
                at_ = end == std::string::npos ? text_.size() : end;
            } else if (text_.compare(at_, 2, "/*") == 0) {
                const auto end = text_.find("*/", at_ + 2);
                at_ = end == std::string::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

bool is(const std::string& token, const char* word)
{
    return lowerAscii(token) == word;
}

// The names of a text that may be tables: its quoted names and its words
// (SQLite takes most keywords as names too), each once.
std::vector<std::string> namesIn(const std::string& text)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    Tokens tokens(text);
    for (std::string token = tokens.next(); !token.empty(); token = tokens.next()) {
        const unsigned char first = static_cast<unsigned char>(token[0]);
        const bool quoted = first == '"' || first == '`' || first == '[';
        if (!quoted && !std::isalpha(first) && first != '_' && first < 0x80)
            continue;
        std::string name = quoted ? unquotedIdentifier(token) : token;
        if (seen.insert(lowerAscii(name)).second)
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace

bool isNewTableFileName(const std::string& name)
{
    const std::string lower = lowerAscii(name);
    for (const char* ext : {".csv", ".tsv", ".dbf"})
        if (lower.size() > 4 && lower.ends_with(ext))
            return true;
    return false;
}

// Whether name is a table of the folder (a virtual table of the module in temp).
bool isFolderTable(sqlite3* db, const std::string& name)
{
    sqlite3_stmt* raw = nullptr;
    const char* sql = "SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = ?1 "
                      "COLLATE NOCASE AND sql LIKE 'CREATE VIRTUAL TABLE % USING ' || ?2 || '(%'";
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, fileTableModule, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(raw) == SQLITE_ROW;
    sqlite3_finalize(raw);
    return found;
}

// Refuses DROP TABLE of a table of the folder: a mistyped statement must
// never delete a file.
void refuseDrop(sqlite3* db, Tokens& tokens)
{
    std::string name = tokens.next();
    if (is(name, "if") && is(tokens.next(), "exists"))
        name = tokens.next();
    if (is(name, "temp") || is(name, "main")) {
        const bool temp = is(name, "temp");
        if (tokens.next() != ".")
            return;
        name = tokens.next();
        if (!temp)
            return;
    }
    const std::string table = unquotedIdentifier(name);
    if (isFolderTable(db, table))
        throw Error("cannot drop table " + quotedValue(table) + ": it is a file of the "
                    "folder, and Tarnwick does not delete files; to drop the table, remove the "
                    "file itself");
}

std::string tableFileStatement(sqlite3* db, const std::string& text)
{
    if (!hasFileTableModule(db))
        return text;
    installFileTables(db, namesIn(text));
    Tokens tokens(text);
    const std::string verb = tokens.next();
    if (is(verb, "drop") && is(tokens.next(), "table")) {
        refuseDrop(db, tokens);
        return text;
    }
    if (!is(verb, "create") || !is(tokens.next(), "table"))
        return text;
    std::string ifNotExists;
    std::string name = tokens.next();
    if (is(name, "if")) {
        if (!is(tokens.next(), "not") || !is(tokens.next(), "exists"))
            return text;
        ifNotExists = "IF NOT EXISTS ";
        name = tokens.next();
    }
    const std::size_t afterName = tokens.at();
    if (text.compare(afterName, 1, ".") == 0 && is(name, "main")) {
        tokens.next();
        name = tokens.next();
    }
    if (!isNewTableFileName(unquotedIdentifier(name)))
        return text;
    const std::size_t bodyAt = tokens.at();
    const std::string body = tokens.next();
    const std::string head = "CREATE VIRTUAL TABLE " + ifNotExists + "temp." + name + " USING "
        + fileTableModule;
    if (body == "(")
        return head + "(new, " + text.substr(bodyAt + 1);
    if (is(body, "as")) {
        std::string select = text.substr(tokens.at());
        while (!select.empty() && (select.back() == ';' || std::isspace(static_cast<unsigned char>(select.back()))))
            select.pop_back();
        return head + "(new_as, " + select + "\n)";
    }
    return text;
}

} // namespace engine::files
