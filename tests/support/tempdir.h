#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef QT_CORE_LIB
#include <QFile>
#include <QString>
#endif

// A fresh folder of the test's own under parent (the system's temporary
// folder unless told otherwise), removed with everything in it when the
// object goes, whatever permissions the test left on its folders.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "tarnwick-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder in " + parent.string());
        path_ = pattern;
    }
    ~TempDir()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const auto allowOwner = [&ec](const fs::path& folder) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        };
        allowOwner(path_);
        fs::recursive_directory_iterator it(path_, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->symlink_status(ec).type() == fs::file_type::directory)
                allowOwner(it->path());
        }
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The folder with a trailing slash, as the program passes it.
    std::string slashed() const { return path_.string() + "/"; }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

#ifdef QT_CORE_LIB
    // The folder and a file in it as Qt names them, for the tests of the
    // window and its components.
    QString folder() const { return QFile::decodeName(path_.c_str()); }
    QString filePath(const QString& name) const { return folder() + u'/' + name; }
#endif

private:
    std::filesystem::path path_;
};
