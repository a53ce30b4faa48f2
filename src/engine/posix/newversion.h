#pragma once

#include "engine/posix/filedescriptor.h"
#include "engine/posix/filewriter.h"

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace engine::posix {

// How the names of new versions end (also those of earlier versions of
// Tarnwick, ".<file>.XXXXXX.tarnwick-new").
inline constexpr std::string_view newVersionSuffix = ".tarnwick-new";

// A new version of a file, written beside it under a short hidden name of
// its own (".tarnwick-XXXXXXXX.tarnwick-new", whatever the file's name),
// flushed, and then renamed over the file or linked in as a new one.
// Destroyed before it was put in place (or handed on), it removes what it
// wrote, so a failure leaves the directory as it was.
class NewVersion {
public:
    // Creates the hidden file in the directory of `file`, with the mode a
    // new file gets (0666 less the umask). Throws Error starting with doing.
    NewVersion(const std::filesystem::path& file, std::string doing);
    ~NewVersion();
    NewVersion(NewVersion&&) noexcept;
    NewVersion& operator=(NewVersion&&) = delete;
    NewVersion(const NewVersion&) = delete;
    NewVersion& operator=(const NewVersion&) = delete;

    // The new version's descriptor, once, for a FileWriter; flushed and
    // closed by its owner before the version is put in place.
    files::FileDescriptor takeDescriptor() { return std::move(fd_); }
    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& hidden() const { return hidden_; }

    // Renames the new version over the file, once sure that the hidden name
    // still holds what was written. Throws Error; the file is unchanged then.
    void renameOver();
    // Links the new version in as the file and removes the hidden name;
    // false, changing nothing, when a file of that name exists. Throws Error.
    bool linkAsNew();
    // From now on the hidden name is another's to remove (a journal's).
    void handOver() { placed_ = true; }

    // Whether name is one that a NewVersion hides under.
    static bool isHiddenName(std::string_view name);
    // Whether path names the file (device, inode) itself, not through a link.
    static bool stillNames(const std::filesystem::path& path, dev_t device, ino_t inode);
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

private:
    std::filesystem::path file_;
    std::filesystem::path hidden_;
    std::string doing_;
    files::FileDescriptor fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool placed_ = false;
};

// Creates a file under a hidden name ".tarnwick-XXXXXXXX<suffix>" of
// directory that no file has yet, with the mode a new file gets. Returns
// its descriptor and sets made; throws Error "<doing>cannot create <what>: ...".
files::FileDescriptor createHidden(const std::filesystem::path& directory,
                                   std::string_view suffix, std::filesystem::path& made,
                                   const std::string& doing, const std::string& what);

// Gives the file open as fd the mode of `old`, its group and its owner
// where the process may set them (an ordinary user keeps a group it belongs
// to; another user's file then becomes the writer's). name is how messages
// call the file. Throws Error starting with doing.
void keepModeAndOwner(int fd, const struct stat& old, const std::string& name,
                      const std::string& doing);

// A hidden name ".tarnwick-XXXXXXXX<suffix>" in directory, not yet made.
std::filesystem::path hiddenName(const std::filesystem::path& directory, std::string_view suffix);

// Flushes the directory's entries to disk. Throws Error starting with doing.
void flushDirectory(const std::filesystem::path& directory, const std::string& doing);
void flushDirectory(int fd, const std::filesystem::path& directory, const std::string& doing);

} // namespace engine::posix
