#include "install/inflate_ahead.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

// A piece of one entry's bytes as it passes from the reader to the writer.
struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool last = false;                 // the entry ends (or failed) with this chunk
    std::optional<std::string> fault;  // the reader's description, after `size` good bytes
};

// Inflates the entries one after another, a chunk at a time. Stops for good at
// the first fault.
class EntryReader {
public:
    EntryReader(const ZipArchive& archive, std::vector<const ZipEntry*> entries)
        : archive_(archive), entries_(std::move(entries)) {}

    bool done() const { return failed_ || (!stream_ && next_ == entries_.size()); }

    // Fills the chunk with the next bytes of the current entry, opening the next entry first when none is open.
    void fill(Chunk& chunk, std::size_t capacity) {
        chunk.size = 0;
        chunk.last = false;
        chunk.fault.reset();
        if (!stream_) {
            auto opened = ZipEntryStream::open(archive_, *entries_[next_++]);
            if (!opened) return end_entry(chunk, opened.error());
            stream_.emplace(std::move(*opened));
        }
        while (chunk.size < capacity) {
            auto count = stream_->read(chunk.bytes.get() + chunk.size, capacity - chunk.size);
            if (!count) return end_entry(chunk, count.error());
            if (*count == 0) return end_entry(chunk, std::nullopt);
            chunk.size += *count;
        }
    }

private:
    void end_entry(Chunk& chunk, std::optional<std::string> fault) {
        chunk.last = true;
        failed_ = fault.has_value();
        chunk.fault = std::move(fault);
        stream_.reset();
    }

    const ZipArchive& archive_;
    const std::vector<const ZipEntry*> entries_;
    std::size_t next_ = 0;
    std::optional<ZipEntryStream> stream_;
    bool failed_ = false;
};

}  // namespace

// A ring of chunks: the worker fills them in turn while the caller empties them
// in the same turn; and a queue of files the worker closes for the caller. Few
// hand-overs, under a lock that stays in user mode.
class InflateAhead::Pipeline {
public:
    Pipeline(const ZipArchive& archive, std::vector<const ZipEntry*> entries, std::size_t chunk_count,
             std::size_t chunk_size)
        : entries_left_(entries.size()), chunk_size_(chunk_size), ring_(chunk_count),
          reader_(archive, std::move(entries)) {
        for (Chunk& chunk : ring_) chunk.bytes.reset(new char[chunk_size_]);
        if (auto worker = JoinedThread::start([this] { inflate_ahead(); })) worker_.emplace(std::move(*worker));
    }

    ~Pipeline() {
        publish([&] { stopped_ = true; });
        worker_.reset();
    }

    void close_later(OutputFile file) {
        if (!worker_) return;  // closes here and now
        publish([&] { closing_.push_back(std::move(file)); });
    }

    Status copy_next_entry(const ChunkWriter& write) {
        if (entries_left_ == 0) return failure("no entry is left to copy");
        if (failed_) return failure("the copy stopped at an earlier fault");
        --entries_left_;
        for (;;) {
            const Chunk& chunk = next_full_chunk();
            if (chunk.size != 0) {
                if (auto written = write(std::string_view(chunk.bytes.get(), chunk.size)); !written) {
                    failed_ = true;
                    return written;
                }
            }
            if (chunk.fault) {
                failed_ = true;
                return failure(*chunk.fault);
            }
            const bool last = chunk.last;
            publish([&] { ++emptied_; });
            if (last) return {};
        }
    }

private:
    // The worker's side: closes what the caller hands over and fills chunk after
    // chunk until every entry is read or one fails, and ends when the caller
    // stops, once every file handed over is closed.
    void inflate_ahead() {
        for (;;) {
            std::vector<OutputFile> to_close;
            Chunk* chunk = nullptr;
            {
                std::lock_guard held(lock_);
                const auto room = [&] { return !reader_.done() && filled_ - emptied_ < ring_.size(); };
                changed_.wait(lock_, [&] { return stopped_ || !closing_.empty() || room(); });
                if (!closing_.empty()) {
                    to_close.swap(closing_);
                } else if (stopped_) {
                    return;  // with nothing left to close
                } else {
                    chunk = &ring_[filled_ % ring_.size()];
                }
            }
            if (chunk == nullptr) continue;  // the files closed as `to_close` went
            reader_.fill(*chunk, chunk_size_);
            publish([&] { ++filled_; });
        }
    }

    // The chunk the caller writes next; without a worker, the caller fills it itself.
    const Chunk& next_full_chunk() {
        Chunk& chunk = ring_[emptied_ % ring_.size()];
        if (!worker_) {
            reader_.fill(chunk, chunk_size_);
            ++filled_;
            return chunk;
        }
        std::lock_guard held(lock_);
        changed_.wait(lock_, [&] { return filled_ > emptied_; });
        return chunk;
    }

    template <class Change>
    void publish(Change change) {
        {
            std::lock_guard held(lock_);
            change();
        }
        changed_.notify_all();
    }

    // The caller's own state.
    std::size_t entries_left_;
    bool failed_ = false;

    const std::size_t chunk_size_;
    std::vector<Chunk> ring_;
    EntryReader reader_;  // the worker's alone while it runs
    // Under lock_: chunks filled and emptied so far, whether the caller has gone, and the files to close.
    std::uint64_t filled_ = 0;
    std::uint64_t emptied_ = 0;
    bool stopped_ = false;
    std::vector<OutputFile> closing_;
    SlimLock lock_;
    SlimCondition changed_;
    std::optional<JoinedThread> worker_;
};

InflateAhead::InflateAhead(const ZipArchive& archive, std::vector<const ZipEntry*> entries, std::size_t chunk_count,
                           std::size_t chunk_size)
    : pipeline_(std::make_unique<Pipeline>(archive, std::move(entries), chunk_count, chunk_size)) {}

InflateAhead::~InflateAhead() = default;

Status InflateAhead::copy_next_entry(const ChunkWriter& write) { return pipeline_->copy_next_entry(write); }

void InflateAhead::close_later(OutputFile file) { pipeline_->close_later(std::move(file)); }

}  // namespace tessaly
