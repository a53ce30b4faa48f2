// Feeds arbitrary text to the engine configuration parser, looks up a few
// definitions and merges parameter lines over what it finds. Checks that a
// lookup either gives a sound definition or fails with a message naming the
// file, and that merging keeps the definition's shape. A broken invariant
// aborts, which libFuzzer reports as a crash.

#include "engine/config.h"
#include "engine/error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string origin = "fuzz.conf";

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// The input is the configuration text (which may itself hold NUL bytes),
// then optionally a last NUL byte and name=value lines to merge over each
// definition found.
struct Input {
    std::string text;
    engine::Parameters overrides;
};

Input inputOf(const uint8_t* data, size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.rfind('\0');
    Input input{std::string(all.substr(0, nul)), {}};
    if (nul == std::string_view::npos)
        return input;
    std::string_view rest = all.substr(nul + 1);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        if (const std::size_t eq = line.find('='); eq != std::string_view::npos)
            input.overrides.set(line.substr(0, eq), line.substr(eq + 1));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return input;
}

// The name between the first '[' and the next ']', so that lookups reach the
// definitions that the fuzzer invents.
std::string firstHeading(const std::string& text)
{
    const std::size_t open = text.find('[');
    if (open == std::string::npos)
        return "DATA1";
    const std::size_t close = text.find(']', open);
    if (close == std::string::npos)
        return "DATA1";
    std::string_view name = std::string_view(text).substr(open + 1, close - open - 1);
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    return std::string(name);
}

void checkDefinition(const engine::Definition& d, const std::string& asked,
                     const std::string& text)
{
    require(engine::Parameters::sameName(d.name, asked), "found a definition of another name");
    require(d.driver == "SQLITE" || d.driver == "POSTGRESQL", "a definition without a known driver");
    require(d.origin.rfind(origin + ":", 0) == 0, "the origin does not name the file");
    const engine::Parameters defaults = engine::driverDefaults(d.driver);
    for (const auto& [name, value] : defaults.entries())
        require(d.parameters.has(name), "a parameter of the driver is missing");
    const auto& entries = d.parameters.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, value] = entries[i];
        require(!name.empty(), "a parameter without a name");
        require(!engine::Parameters::sameName(name, "DRIVER"), "DRIVER kept as a parameter");
        require(!engine::Parameters::sameName(name, "PASSWORD"), "a password was accepted");
        require(!blank(name.front()) && !blank(name.back()), "blanks around a parameter name");
        require(value.empty() || (!blank(value.front()) && !blank(value.back())),
                "blanks around a value");
        // A parameter the text does not configure has the driver's default.
        const bool byDefault = defaults.get(name) == value;
        require(byDefault || text.find(name) != std::string::npos, "a parameter name not in the text");
        require(byDefault || text.find(value) != std::string::npos, "a value not taken verbatim");
        for (std::size_t k = 0; k < i; ++k)
            require(!engine::Parameters::sameName(entries[k].first, name), "a parameter twice");
    }
}

void checkFailure(const engine::Error& e, const std::string& asked)
{
    const std::string message = e.what();
    require(!message.empty(), "a failure without a message");
    require(message.find(origin) != std::string::npos || message.find(asked) != std::string::npos,
            "a failure that names neither the file nor the definition");
    // A few quoted values of at most 200 characters each, and the words around them.
    require(message.size() <= 4096, "a message that repeats a long value whole");
}

// Writing the definition out and reading it back gives the same definition.
void checkRoundTrip(const engine::Definition& d)
{
    std::string text = "[" + d.name + "]\nDRIVER = " + d.driver + "\n";
    for (const auto& [name, value] : d.parameters.entries())
        text += name + " = " + value + "\n";
    const engine::Config again = engine::Config::fromText(text, origin);
    const engine::Definition* found = nullptr;
    try {
        found = &again.find(d.name);
    } catch (const engine::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        require(false, "the definition written out does not read back");
    }
    const engine::Definition& read = *found;
    require(read.name == d.name && read.driver == d.driver, "the heading does not read back");
    require(read.parameters.entries() == d.parameters.entries(), "the parameters do not read back");
}

void checkMerge(const engine::Definition& d, const engine::Parameters& overrides)
{
    const engine::Definition merged = d.mergedWith(overrides);
    require(merged.name == d.name && merged.driver == d.driver && merged.origin == d.origin,
            "merging changes more than parameter values");
    const auto& before = d.parameters.entries();
    const auto& after = merged.parameters.entries();
    require(before.size() == after.size(), "merging adds or drops a parameter");
    for (std::size_t i = 0; i < before.size(); ++i) {
        require(before[i].first == after[i].first, "merging renames or reorders a parameter");
        const auto override = overrides.get(before[i].first);
        require(after[i].second == override.value_or(before[i].second),
                "a merged value is neither the override nor the original");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input input = inputOf(data, size);
    const engine::Config config = engine::Config::fromText(input.text, origin);
    const std::vector<std::string> names{"DATA1", "data1", firstHeading(input.text)};
    for (const std::string& name : names) {
        try {
            const engine::Definition& d = config.find(name);
            checkDefinition(d, name, input.text);
            checkRoundTrip(d);
            checkMerge(d, input.overrides);
        } catch (const engine::Error& e) {
            checkFailure(e, name);
        }
    }
    return 0;
}
