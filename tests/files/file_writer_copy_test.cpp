/*
 * Builds files from appended bytes and ranges of a source descriptor, then reads them back and
 * compares them with the same ranges cut from memory. The parameterized tests run over one
 * patterned source, kept either beside the target or in a memory file, with early disk writes on
 * or off. Two plain tests cover reserved space that stays unused and a source that cannot be read
 * at an offset.
 */
#include "filetesting.h"

#include "engine/error.h"
#include "engine/posix/filewriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine::files::FileDescriptor;
using engine::posix::FileWriter;

// Bytes that differ from their neighbours, so that a range copied from the
// wrong offset shows.
std::string patterned(std::size_t size)
{
    // Neighbours differ by 7, or by 8 where i / 251 steps up: bytes 250 and 251 are 214 and 222.
    // Without that term the pattern would repeat every 256 bytes, and a copy shifted by 256 would
    // pass.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

constexpr std::size_t megabyte = 1 << 20;

struct SourceCase {
    const char* name;
    bool sameFolder; // else a memory file, on a file system of its own: the kernel cannot copy
    bool early;      // the writer starts its disk writes as it goes
};

std::ostream& operator<<(std::ostream& out, const SourceCase& c)
{
    return out << c.name;
}

class FileWriterCopy : public testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override
    {
        // The odd 123 bytes keep the source's end off a megabyte boundary.
        source_ = patterned(5 * megabyte + 123);
        if (GetParam().sameFolder) {
            dir_.write("source.bin", source_);
            fd_ = FileDescriptor(::open((dir_ / "source.bin").c_str(), O_RDONLY | O_CLOEXEC));
        } else {
            fd_ = FileDescriptor(::memfd_create("source", MFD_CLOEXEC));
            // This leaves the descriptor's position at the end of the data, so the copies must
            // read at the offset they are given, not at the current position.
            ASSERT_EQ(::write(fd_.get(), source_.data(), source_.size()),
                      static_cast<ssize_t>(source_.size()));
        }
        ASSERT_TRUE(fd_.valid());
    }

    FileWriter writer()
    {
        FileWriter out = FileWriter::create(dir_ / "out.bin", "test: ");
        // Set before the first byte is appended, so it holds for the whole file.
        if (GetParam().early)
            out.startWritesEarly();
        return out;
    }

    // Syncs and finishes the writer before reading the file back by name, so it comes last in a
    // test.
    std::string written(FileWriter& out)
    {
        out.sync();
        out.finish();
        return fileBytes(dir_ / "out.bin");
    }

    // Declared first and so destroyed last, after fd_ has closed the source.
    TempDir dir_;
    std::string source_;
    FileDescriptor fd_;
};

TEST_P(FileWriterCopy, RangesLandBetweenAppendedBytesInOrder)
{
    FileWriter out = writer();
    out.append("head");
    EXPECT_EQ(out.copyFrom(fd_.get(), 10, 3 * megabyte), 3 * megabyte);
    EXPECT_EQ(out.lastByte(), source_[10 + 3 * megabyte - 1]);
    out.append("mid");
    EXPECT_EQ(out.copyFrom(fd_.get(), 5, 100), 100u) << "a short range, read through the buffer";
    EXPECT_EQ(out.lastByte(), source_[104]);
    out.copy(fd_.get(), 1000, std::string_view(source_).substr(1000, 2 * megabyte + 1));
    out.append("end");
    // The pieces add up to 5 MiB + 111 bytes.
    EXPECT_EQ(out.written(), 4 + 3 * megabyte + 3 + 100 + 2 * megabyte + 1 + 3);
    EXPECT_EQ(written(out), "head" + source_.substr(10, 3 * megabyte) + "mid" + source_.substr(5, 100)
                                + source_.substr(1000, 2 * megabyte + 1) + "end");
}

TEST_P(FileWriterCopy, ARangePastTheSourcesEndCopiesWhatThereIs)
{
    FileWriter out = writer();
    EXPECT_EQ(out.copyFrom(fd_.get(), source_.size() - 1000, 2 * megabyte), 1000u);
    EXPECT_EQ(out.copyFrom(fd_.get(), source_.size() - 2 * megabyte, 4 * megabyte), 2 * megabyte);
    // A start past the end is no error: it returns 0 and adds nothing to the target.
    EXPECT_EQ(out.copyFrom(fd_.get(), source_.size() + 5, 2 * megabyte), 0u);
    EXPECT_EQ(written(out), source_.substr(source_.size() - 1000) + source_.substr(source_.size() - 2 * megabyte));
}

// copy() has the bytes in memory: what the source no longer holds comes from there.
TEST_P(FileWriterCopy, BytesTheSourceLacksComeFromMemory)
{
    // Only the first 1000 bytes are in the source at that offset; the other 2 MiB - 3 exist in
    // memory alone.
    std::string memory = source_.substr(source_.size() - 1000) + patterned(2 * megabyte).substr(3);
    FileWriter out = writer();
    out.copy(fd_.get(), source_.size() - 1000, memory);
    EXPECT_EQ(out.lastByte(), memory.back());
    EXPECT_EQ(written(out), memory);
}

INSTANTIATE_TEST_SUITE_P(Sources, FileWriterCopy,
                         testing::Values(SourceCase{"same_folder", true, false},
                                         SourceCase{"same_folder_written_early", true, true},
                                         SourceCase{"other_file_system", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileWriterReserve, SpaceLeftPastTheEndGoesBackAtSync)
{
    TempDir dir;
    FileWriter out = FileWriter::create(dir / "out.bin", "test: ");
    out.reserve(16 * megabyte);
    out.append(patterned(megabyte));
    out.sync();
    struct stat st {};
    ASSERT_EQ(::fstat(out.descriptor(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(megabyte));
    // st_blocks counts units of 512 bytes. The megabyte written takes 2048 of them, and the limit
    // of 4096 leaves room for the file system's own rounding while still catching the 16 MiB
    // reserve.
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, 2 * megabyte) << "blocks kept past the end";
    out.finish();
}

TEST(FileWriterCopy, ASourceThatCannotBeReadFailsNamingTheTarget)
{
    TempDir dir;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const FileDescriptor read(ends[0]);
    const FileDescriptor write(ends[1]);
    // With bytes waiting in the pipe, a plain read would succeed; only reading at an offset fails,
    // with ESPIPE.
    ASSERT_EQ(::write(write.get(), "abc", 3), 3);
    // Tries both a short range and a large one, as they may be copied by different routes and must
    // fail with the same message.
    for (const std::uint64_t length : {std::uint64_t{3}, std::uint64_t{2 * megabyte}}) {
        FileWriter out = FileWriter::create(dir / ("out" + std::to_string(length)), "test: ");
        try {
            out.copyFrom(read.get(), 0, length);
            ADD_FAILURE() << "a pipe was copied at an offset";
        } catch (const engine::Error& e) {
            EXPECT_STREQ(e.what(), ("test: cannot copy into 'out" + std::to_string(length)
                                    + "': Illegal seek").c_str());
        }
    }
}

} // namespace
