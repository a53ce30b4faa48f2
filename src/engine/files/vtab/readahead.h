#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::files {

// How table files are read ahead, for the whole process. Taken at first use
// from TARNWICK_READ_AHEAD: "off" reads on the statement's thread alone; a
// number reads ahead in ranges of that many bytes, however small the file
// (tests give a few bytes, so that ranges end inside records), with the
// reader waiting for the workers rather than decoding ranges itself; and from
// TARNWICK_READ_AHEAD_WORKERS, the threads of one reading.
struct ReadAheadSettings {
    bool enabled = true;
    std::size_t rangeBytes = 256u << 10;
    bool anySize = false;     // also a file of fewer than two ranges
    int workers = 0;          // 0: the cores less one, up to 4
    bool readerWaits = false; // for the workers, so that they decode every range they can
};

ReadAheadSettings readAheadSettings();
void setReadAheadSettings(const ReadAheadSettings& settings);

// The threads one reading of a table of `bytes` uses (0 where it reads
// alone), the size of its ranges and how many it holds ahead of the reader.
struct ReadAheadPlan {
    int workers = 0;
    std::size_t rangeBytes = 0;
    std::size_t ahead = 0;
    bool readerWaits = false;
};
ReadAheadPlan planReadAhead(std::size_t bytes);

// What a format made of one range of a table: its records and what of
// them was decoded.
class ReadAheadRange {
public:
    virtual ~ReadAheadRange() = default;
};

// Tells a decoding range to give up: the reading was closed, or the
// statement it reads for was interrupted.
class ReadAheadStop {
public:
    ReadAheadStop(const std::atomic<bool>* closing, const std::atomic<bool>* interrupt)
        : closing_(closing), interrupt_(interrupt)
    {
    }
    bool requested() const
    {
        return (closing_ && closing_->load(std::memory_order_relaxed))
            || (interrupt_ && interrupt_->load(std::memory_order_relaxed));
    }

private:
    const std::atomic<bool>* closing_;
    const std::atomic<bool>* interrupt_;
};

// Decodes the ranges of one reading of a table on worker threads and hands
// them to the reader in order. A range is a stretch of positions (bytes of
// a file, or record numbers) whose records the format's decoder finds; at
// most `ahead` ranges past the one the reader takes are held, so memory
// stays bounded however large the table. The workers see the interrupt of
// the call that made the reading and stop at it; closing the reading stops
// them at once.
class ReadAhead {
public:
    // Decodes [begin, end) into `into` (a range given back, or null) and
    // returns it; null when the stop was requested before it was done.
    // Called on several threads at once. A failure it throws is not the
    // reader's: the reader decodes that range itself and meets it there.
    using Decode = std::function<std::unique_ptr<ReadAheadRange>(
        std::size_t begin, std::size_t end, std::unique_ptr<ReadAheadRange> into, const ReadAheadStop& stop)>;

    // Range i is [bounds[i], bounds[i + 1]). Only the first `allowed` are
    // decoded until allow() lets more; with none, the workers start when it
    // first does. `readerWaits`: take() waits for the workers rather than
    // leave a range to the reader.
    ReadAhead(std::vector<std::size_t> bounds, Decode decode, int workers, std::size_t ahead,
              std::size_t allowed, bool readerWaits = false);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Range `index`, the one after the last taken, as a worker decoded it;
    // null where the reader is to decode it itself (no worker has it yet,
    // or one still decodes it; its decoding failed; the workers stopped).
    std::unique_ptr<ReadAheadRange> take(std::size_t index);
    // A range the reader is done with, for the workers to decode into again.
    void giveBack(std::unique_ptr<ReadAheadRange> range);
    // Lets ranges before `count` be decoded.
    void allow(std::size_t count);

    // The worker threads of every reading that are running now.
    static int running();

private:
    struct Slot {
        enum class State : std::uint8_t { Free, Working, Done, Abandoned };
        std::unique_ptr<ReadAheadRange> range;
        State state = State::Free;
    };
    void start();
    void work();
    bool claimable() const;

    std::vector<std::size_t> bounds_;
    Decode decode_;
    std::size_t ahead_;
    bool readerWaits_;
    const std::atomic<bool>* interrupt_;
    std::atomic<bool> closing_{false};
    std::mutex mutex_;
    std::condition_variable wakeWorkers_;
    std::condition_variable wakeReader_;
    std::vector<Slot> slots_; // range i in slot i % ahead_
    int workers_;
    std::vector<std::unique_ptr<ReadAheadRange>> spare_;
    std::size_t claimed_ = 0; // ranges before it are being decoded or done
    std::size_t taken_ = 0;   // the reader waits for the range before it
    std::size_t freed_ = 0;   // the slots of ranges before it are free
    std::size_t allowed_;
    int alive_ = 0; // workers not ended
    std::vector<std::thread> threads_;
};

} // namespace engine::files
