/*
 * Copies a table file into a new version on a background thread, ahead of its commit. start()
 * returns null when the file is unsuitable or the copy cannot be set up. The thread alone uses
 * writer_ and failed_ until take() has joined it.
 */
#include "engine/files/commit/headstart.h"

#include "engine/posix/filereader.h"

#include <algorithm>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

// What the copier does between two looks at whether it is to stop.
constexpr std::uint64_t stepSize = 4 << 20;

} // namespace

std::unique_ptr<HeadStart> HeadStart::start(const std::filesystem::path& file, const FileStamp& stamp,
                                            const std::string& doing)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, which S_ISREG then turns away.
    FileDescriptor source(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!source.valid() || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)
        || static_cast<std::uint64_t>(st.st_size) < smallestFile)
        return nullptr;
    // Read from the open descriptor, so it describes the very file to be copied; 5 s and 20 ns
    // give 5000000020.
    const FileStamp now{st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                        st.st_ino};
    if (now != stamp)
        return nullptr;
    try {
        return std::unique_ptr<HeadStart>(
            new HeadStart(file, std::move(source), static_cast<std::uint64_t>(st.st_size), doing));
    } catch (const std::exception&) {
        return nullptr;
    }
}

HeadStart::HeadStart(const std::filesystem::path& file, FileDescriptor source, std::uint64_t size,
                     const std::string& doing)
    : folder_(file.parent_path(), doing), version_(file, doing), source_(std::move(source)), size_(size)
{
    writer_.emplace(version_.takeDescriptor(), posix::quotedFileName(file), doing);
    writer_->reserve(size_);
    writer_->startWritesEarly();
    copier_ = std::jthread([this](std::stop_token stop) { copy(stop); });
}

void HeadStart::copy(const std::stop_token& stop)
{
    // An exception leaving the thread's function would end the process.
    try {
        for (std::uint64_t at = 0; at < size_ && !stop.stop_requested();) {
            // 10 MiB goes in steps of 4, 4 and 2 MiB; a stop waits for one step at most.
            const std::uint64_t step = std::min(stepSize, size_ - at);
            if (writer_->copyFrom(source_.get(), at, step) != step) {
                failed_ = true; // the file was shortened: the commit finds it changed
                return;
            }
            at += step;
        }
    } catch (const std::exception&) {
        failed_ = true;
    }
}

std::optional<HeadStart::Taken> HeadStart::take()
{
    copier_.request_stop();
    if (copier_.joinable())
        copier_.join();
    // A copy cut short by the stop is no failure and is still handed over.
    if (failed_ || !writer_)
        return std::nullopt;
    Taken taken{std::move(version_), std::move(*writer_)};
    // A moved-from optional still holds a value; the reset makes a second call return nothing.
    writer_.reset();
    return taken;
}

} // namespace engine::files
