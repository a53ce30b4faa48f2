#include "engine/config.h"

#include "engine/drivers.h"
#include "engine/error.h"
#include "engine/posix/filedescriptor.h"
#include "engine/sql/quotedvalue.h"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

std::string_view trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return u;
}

// Gives parameters each of the driver's parameters it does not configure,
// at the driver's default, after the configured ones.
void addDefaults(Parameters& parameters, const Driver& driver)
{
    for (const DriverParameter& p : driver.parameters)
        if (p.defaultValue && !parameters.has(p.name))
            parameters.set(p.name, p.defaultValue);
}

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return ".";
}

std::string sizeLimitText()
{
    return "it is larger than " + std::to_string(Config::sizeLimit / (1024 * 1024)) + " MB";
}

// Reads the whole file; nullopt with errorText set when it cannot. Only a
// regular file of at most Config::sizeLimit bytes is read: opening does not
// block (a FIFO would wait for a writer for ever), and a device such as
// /dev/zero never ends.
std::optional<std::string> readFile(const std::string& path, std::string& errorText)
{
    const files::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        errorText = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        errorText = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > Config::sizeLimit) {
        errorText = sizeLimitText();
        return std::nullopt;
    }
    // The file may grow while it is read; one byte past the limit says so.
    std::string text(Config::sizeLimit + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + size, text.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            errorText = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    if (size > Config::sizeLimit) {
        errorText = sizeLimitText();
        return std::nullopt;
    }
    text.resize(size);
    return text;
}

} // namespace

// One pass of inih over a configuration text. inih reports pairs without
// their line numbers and says nothing about sections without pairs, so the
// line reader given to inih counts lines and notes the section headings.
class ConfigParser {
public:
    ConfigParser(const std::string& text, const std::string& origin)
        : text_(text), origin_(origin)
    {
    }

    Config run();

private:
    struct Pending {
        Definition definition;
        int line = 0;
        std::optional<std::string> driver;
        int driverLine = 0;
        std::vector<int> parameterLines;
        std::string problem;
    };

    static char* readLine(char* buffer, int size, void* self);
    static int takePair(void* self, const char* section, const char* name, const char* value);

    void startLine();
    void pair(std::string_view name, std::string_view value);
    void noteProblem(Pending& p, int line, const std::string& what);
    void fail(int line, const std::string& what);
    std::string at(int line) const;
    void check(Pending& p) const;

    const std::string& text_;
    const std::string& origin_;
    std::size_t pos_ = 0;
    int line_ = 0;
    bool atLineStart_ = true;
    int current_ = -1; // index into pending_ of the section being read
    std::vector<Pending> pending_;
    std::string error_;
    int errorLine_ = 0;
};

std::string ConfigParser::at(int line) const
{
    return "error in the engine configuration " + quotedValue(origin_) + ", line "
        + std::to_string(line) + ": ";
}

// Keeps the failure on the earliest line: inih reports its own after the
// handler has seen the lines that follow.
void ConfigParser::fail(int line, const std::string& what)
{
    if (error_.empty() || line < errorLine_) {
        error_ = at(line) + what;
        errorLine_ = line;
    }
}

void ConfigParser::noteProblem(Pending& p, int line, const std::string& what)
{
    if (p.problem.empty())
        p.problem = at(line) + what;
}

// Called by inih like fgets; a long line may come in several pieces.
char* ConfigParser::readLine(char* buffer, int size, void* self)
{
    auto& parser = *static_cast<ConfigParser*>(self);
    const std::string& text = parser.text_;
    if (parser.pos_ >= text.size() || size < 2)
        return nullptr;
    if (parser.atLineStart_)
        parser.startLine();
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t n = 0;
    while (n < room && parser.pos_ < text.size()) {
        const char c = text[parser.pos_++];
        buffer[n++] = c;
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    parser.atLineStart_ = buffer[n - 1] == '\n';
    return buffer;
}

// A new line begins at pos_: count it, and open a definition at a heading.
void ConfigParser::startLine()
{
    ++line_;
    const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
    const std::string_view line = trimmed(std::string_view(text_).substr(pos_, end - pos_));
    if (line.empty() || line.front() != '[')
        return;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return; // inih reports the malformed heading
    const std::string_view name = trimmed(line.substr(1, close - 1));
    if (name.empty()) {
        fail(line_, "a definition needs a name between [ and ]");
        current_ = -1;
        return;
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (Parameters::sameName(pending_[i].definition.name, name)) {
            noteProblem(pending_[i], line_,
                        "definition " + quotedValue(name) + " is given again (first on line "
                            + std::to_string(pending_[i].line) + ")");
            current_ = static_cast<int>(i);
            return;
        }
    }
    Pending p;
    p.definition.name = std::string(name);
    p.definition.origin = origin_ + ":" + std::to_string(line_);
    p.line = line_;
    pending_.push_back(std::move(p));
    current_ = static_cast<int>(pending_.size()) - 1;
}

int ConfigParser::takePair(void* self, const char*, const char* name, const char* value)
{
    static_cast<ConfigParser*>(self)->pair(name, value ? value : "");
    return 1;
}

void ConfigParser::pair(std::string_view name, std::string_view value)
{
    if (current_ < 0) {
        fail(line_, quotedValue(name) + " stands before any [definition] heading");
        return;
    }
    Pending& p = pending_[current_];
    if (Parameters::sameName(name, "DRIVER")) {
        if (p.driver)
            noteProblem(p, line_, "DRIVER of definition " + quotedValue(p.definition.name)
                                      + " is given again (first on line "
                                      + std::to_string(p.driverLine) + ")");
        p.driver = std::string(value);
        p.driverLine = line_;
        return;
    }
    if (Parameters::sameName(name, "PASSWORD")) {
        noteProblem(p, line_, "definition " + quotedValue(p.definition.name)
                                  + " holds a PASSWORD; passwords never go in the "
                                    "configuration, the program asks for them when it connects");
        return;
    }
    const auto& entries = p.definition.parameters.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (Parameters::sameName(entries[i].first, name)) {
            noteProblem(p, line_, quotedValue(name) + " of definition "
                                      + quotedValue(p.definition.name) + " is given again (first on line "
                                      + std::to_string(p.parameterLines[i]) + ")");
            return;
        }
    }
    p.definition.parameters.set(name, value);
    p.parameterLines.push_back(line_);
}

// Sets p.problem when the definition's driver or parameters are wrong.
void ConfigParser::check(Pending& p) const
{
    if (!p.problem.empty())
        return;
    if (!p.driver) {
        p.problem = at(p.line) + "definition " + quotedValue(p.definition.name)
            + " has no DRIVER (" + driverNames("or") + ")";
        return;
    }
    const Driver* driver = findDriver(upper(trimmed(*p.driver)));
    if (!driver) {
        p.problem = at(p.driverLine) + "definition " + quotedValue(p.definition.name) + " has DRIVER "
            + quotedValue(*p.driver) + "; the drivers are " + driverNames("and");
        return;
    }
    p.definition.driver = driver->name;
    const auto& entries = p.definition.parameters.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].first;
        if (!driver->knows(name)) {
            p.problem = at(p.parameterLines[i]) + "the " + driver->name + " driver has no parameter "
                + quotedValue(name) + " (it knows " + driver->parameterList() + ")";
            return;
        }
    }
    addDefaults(p.definition.parameters, *driver);
}

Config ConfigParser::run()
{
    Config config;
    config.path_ = origin_;
    if (const std::size_t nul = text_.find('\0'); nul != std::string::npos) {
        const auto line = 1 + std::count(text_.begin(), text_.begin() + nul, '\n');
        config.error_ = at(static_cast<int>(line)) + "the line holds a NUL byte";
        return config;
    }

    // Debian's inih takes its options at run time. Values are taken whole:
    // no inline comments (so "a;b" survives), no continuation lines, and a
    // line buffer that grows to any length.
    ini_allow_multiline = false;
    ini_allow_inline_comments = false;
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = 1 << 30;
    ini_stop_on_first_error = false;

    // A UTF-8 byte order mark, as some editors write, is no part of line 1.
    if (text_.starts_with("\xEF\xBB\xBF"))
        pos_ = 3;
    const int result = ini_parse_stream(&ConfigParser::readLine, this, &ConfigParser::takePair,
                                        this);
    if (result == -2)
        fail(line_, "out of memory while reading the file");
    else if (result > 0)
        fail(result, "expected [NAME], NAME = value, or a comment starting with ; or #");
    if (!error_.empty()) {
        config.error_ = error_;
        return config;
    }
    for (Pending& p : pending_) {
        check(p);
        config.definitions_.push_back(std::move(p.definition));
        config.problems_.push_back(std::move(p.problem));
    }
    return config;
}

Parameters driverDefaults(const std::string& driver)
{
    Parameters defaults;
    if (const Driver* known = findDriver(driver))
        addDefaults(defaults, *known);
    return defaults;
}

std::string Config::defaultPath()
{
    if (const char* path = std::getenv("TARNWICK_ENGINE_CONFIG"); path && *path)
        return path;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string base = (xdg && *xdg) ? std::string(xdg) : homeDirectory() + "/.config";
    return base + "/tarnwick/engine.conf";
}

Config Config::load(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        Config config = builtIn();
        config.path_ = path;
        return config;
    }
    std::string why;
    const std::optional<std::string> text = readFile(path, why);
    if (!text) {
        Config config;
        config.path_ = path;
        config.error_ = "cannot read the engine configuration " + quotedValue(path) + ": " + why;
        return config;
    }
    return fromText(*text, path);
}

Config Config::fromText(const std::string& text, const std::string& origin)
{
    return ConfigParser(text, origin).run();
}

Config Config::builtIn()
{
    Config config;
    Definition data1;
    data1.name = "DATA1";
    data1.driver = "SQLITE";
    addDefaults(data1.parameters, *findDriver(data1.driver));
    data1.origin = "built-in";
    config.definitions_.push_back(std::move(data1));
    config.problems_.emplace_back();
    return config;
}

const Definition& Config::find(const std::string& name) const
{
    if (!error_.empty())
        throw Error(error_);
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        if (!Parameters::sameName(definitions_[i].name, name))
            continue;
        if (!problems_[i].empty())
            throw Error(problems_[i]);
        return definitions_[i];
    }
    if (definitions_.size() == 1 && definitions_[0].origin == "built-in") {
        const std::string where = path_.empty() ? "" : " (none at " + quotedValue(path_) + ")";
        throw Error("there is no database definition " + quotedValue(name) + ": without an engine "
                    "configuration" + where + " only DATA1 is defined");
    }
    throw Error("there is no database definition " + quotedValue(name)
                + " in the engine configuration " + quotedValue(path_));
}

} // namespace engine
