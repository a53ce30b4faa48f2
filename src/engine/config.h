#pragma once

#include "engine/definition.h"

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// The engine's configuration: the named database definitions.
// Loading never throws; a file that cannot be read or parsed is remembered
// and reported by find(), so the failure surfaces at connect time.
class Config {
public:
    // TARNWICK_ENGINE_CONFIG, else $XDG_CONFIG_HOME/tarnwick/engine.conf,
    // else ~/.config/tarnwick/engine.conf.
    static std::string defaultPath();

    // The largest configuration file read; a larger one is refused.
    static constexpr std::size_t sizeLimit = 1024 * 1024;

    // The file at path; when no file exists there, the built-in definition
    // DATA1 with the SQLite driver.
    static Config load(const std::string& path);
    static Config load() { return load(defaultPath()); }
    static Config fromText(const std::string& text, const std::string& origin);
    static Config builtIn();

    // The definition called name (case-insensitive). Throws Error naming the
    // file and line of a broken configuration, or the missing definition.
    const Definition& find(const std::string& name) const;

    const std::string& path() const { return path_; }

private:
    friend class ConfigParser;

    std::string path_;
    std::string error_;                  // why the whole file cannot be used
    std::vector<Definition> definitions_;
    std::vector<std::string> problems_;  // per definition: why it cannot be used
};

// The parameters a definition of driver ("SQLITE", "POSTGRESQL") has when it
// configures none: each of the driver's parameters at its default, but for
// USER NAME, which a definition has only when it configures it.
Parameters driverDefaults(const std::string& driver);

} // namespace engine
