#include "install/inflate_pipeline.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

// One chunk as it passes between the threads: the worker owns it while it is
// not full, the writer while it is.
struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool full = false;
    bool last = false;                 // the entry ends (or failed) with this chunk
    std::optional<std::string> fault;  // the reader's description, after `size` good bytes
};

// Fills the chunk from the stream as far as it goes.
void fill(ZipEntryStream& stream, Chunk& chunk, std::size_t capacity) {
    chunk.size = 0;
    while (chunk.size < capacity) {
        auto count = stream.read(chunk.bytes.get() + chunk.size, capacity - chunk.size);
        if (!count) {
            chunk.fault = count.error();
            chunk.last = true;
            return;
        }
        if (*count == 0) {
            chunk.last = true;
            return;
        }
        chunk.size += *count;
    }
}

// Two chunks that take turns: the worker fills one while the writer empties
// the other. Few, large hand-overs, under a lock that stays in user mode.
class Handoff {
public:
    explicit Handoff(std::size_t chunk_size) : chunk_size_(chunk_size) {
        for (Chunk& chunk : chunks_) chunk.bytes.reset(new char[chunk_size]);
    }

    // The worker's side: inflates chunk after chunk until the entry ends, fails
    // or the writer stops.
    void inflate_from(ZipEntryStream& stream) {
        for (std::size_t turn = 0;; turn ^= 1) {
            Chunk& chunk = chunks_[turn];
            if (!wait_until_empty(chunk)) return;
            fill(stream, chunk, chunk_size_);
            publish([&] { chunk.full = true; });
            if (chunk.last) return;
        }
    }

    // The caller's side: writes chunk after chunk until the entry ends or either side fails.
    Status write_to(const ChunkWriter& write) {
        for (std::size_t turn = 0;; turn ^= 1) {
            Chunk& chunk = chunks_[turn];
            wait_until_full(chunk);
            if (chunk.size != 0) {
                if (auto written = write(std::string_view(chunk.bytes.get(), chunk.size)); !written) return written;
            }
            if (chunk.fault) return failure(*chunk.fault);
            if (chunk.last) return {};
            publish([&] { chunk.full = false; });
        }
    }

    // Lets a worker that waits for an empty chunk give up.
    void stop() {
        publish([&] { stopped_ = true; });
    }

private:
    // False when the writer stopped instead.
    bool wait_until_empty(const Chunk& chunk) {
        std::lock_guard held(lock_);
        changed_.wait(lock_, [&] { return stopped_ || !chunk.full; });
        return !stopped_;
    }
    void wait_until_full(const Chunk& chunk) {
        std::lock_guard held(lock_);
        changed_.wait(lock_, [&] { return chunk.full; });
    }
    template <class Change>
    void publish(Change change) {
        {
            std::lock_guard held(lock_);
            change();
        }
        changed_.notify_all();
    }

    const std::size_t chunk_size_;
    std::array<Chunk, 2> chunks_;
    bool stopped_ = false;
    SlimLock lock_;
    SlimCondition changed_;
};

// Stops the handoff when the writer leaves, before the worker is joined.
class StopOnExit {
public:
    explicit StopOnExit(Handoff& handoff) : handoff_(handoff) {}
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;
    ~StopOnExit() { handoff_.stop(); }

private:
    Handoff& handoff_;
};

Status copy_on_this_thread(ZipEntryStream& stream, const ChunkWriter& write, std::size_t chunk_size) {
    Chunk chunk;
    chunk.bytes.reset(new char[chunk_size]);
    do {
        fill(stream, chunk, chunk_size);
        if (chunk.size != 0) {
            if (auto written = write(std::string_view(chunk.bytes.get(), chunk.size)); !written) return written;
        }
        if (chunk.fault) return failure(*chunk.fault);
    } while (!chunk.last);
    return {};
}

}  // namespace

bool overlap_pays_off(std::uint64_t entry_size) {
    return entry_size >= kOverlapThreshold && std::thread::hardware_concurrency() > 1;
}

Status copy_overlapped(ZipEntryStream& stream, const ChunkWriter& write, std::size_t chunk_size) {
    Handoff handoff(chunk_size);
    auto worker = JoinedThread::start([&] { handoff.inflate_from(stream); });
    if (!worker) return copy_on_this_thread(stream, write, chunk_size);
    // Destroyed in reverse order: the handoff stops, then the worker is joined.
    const StopOnExit stop_worker(handoff);
    return handoff.write_to(write);
}

}  // namespace tessaly
