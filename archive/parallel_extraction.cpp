#include "archive/parallel_extraction.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "archive/checksum.h"
#include "archive/entry_stream.h"
#include "archive/piece_inflater.h"
#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The file of an entry packed in segments, which both threads write: the
// thread given segment 0 creates it, and the thread that writes the last
// segment joins the segments' checksums and closes it.
struct SharedFile {
    explicit SharedFile(std::size_t segments) : crcs(segments) {}
    // Under the extraction's lock.
    std::optional<OutputFile> file;
    bool settled = false;  // created, or failed to be
    std::vector<std::uint32_t> crcs;
    std::size_t written = 0;
};

// One thread's part of an entry: all of it, or one of its segments.
struct Job {
    enum class Kind { Folder, Whole, Streamed, Segment };
    std::size_t index = 0;
    Kind kind = Kind::Whole;
    std::size_t segment = 0;
    std::shared_ptr<SharedFile> shared;  // for a segment
};

// What each thread holds while it works: its inflater and its chunk.
struct ThreadState {
    explicit ThreadState(std::size_t chunk_size) : chunk(new char[chunk_size]) {}
    PieceInflater inflater;
    std::unique_ptr<char[]> chunk;
};

class Extraction {
public:
    Extraction(const ZipArchive& archive, const std::vector<const ZipEntry*>& entries, ExtractionTarget& target,
               std::size_t chunk_size)
        : archive_(archive), entries_(entries), target_(target), chunk_size_(chunk_size), whole_(entries.size()) {}

    Status run() {
        {
            std::optional<JoinedThread> worker;
            if (entries_.size() > 1) {
                if (auto started = JoinedThread::start([this] { work(false); })) worker.emplace(std::move(*started));
            }
            work(true);
        }  // the worker is joined
        tell_in_place();
        if (failed_at_ != kNone) return failure(fault_);
        return {};
    }

private:
    void work(bool callers) {
        ThreadState state(chunk_size_);
        while (const std::optional<Job> job = claim()) {
            const Result<bool> done = run_job(*job, state);
            publish([&] {
                if (!done) {
                    fail(job->index, done.error());
                } else if (*done) {
                    whole_[job->index] = true;
                }
            });
            if (callers) tell_in_place();
        }
    }

    // The next part of the entries, in order, unless none is left or an entry before it has failed.
    std::optional<Job> claim() {
        std::lock_guard held(lock_);
        if (segmented_) {
            if (segmented_index_ >= failed_at_) return std::nullopt;
            Job job{segmented_index_, Job::Kind::Segment, next_segment_, segmented_};
            if (++next_segment_ == segmented_->crcs.size()) segmented_.reset();
            return job;
        }
        if (next_ == entries_.size() || next_ >= failed_at_) return std::nullopt;
        const std::size_t index = next_++;
        const ZipEntry& entry = *entries_[index];
        if (names_a_folder(entry.name)) return Job{index, Job::Kind::Folder, 0, nullptr};
        if (in_segments(entry)) {
            auto shared = std::make_shared<SharedFile>(entry.segments.size());
            if (entry.segments.size() > 1) {
                segmented_ = shared;
                segmented_index_ = index;
                next_segment_ = 1;
            }
            return Job{index, Job::Kind::Segment, 0, std::move(shared)};
        }
        const auto kind = entry.uncompressed_size <= chunk_size_ ? Job::Kind::Whole : Job::Kind::Streamed;
        return Job{index, kind, 0, nullptr};
    }

    // A segment must fit in a chunk to be inflated on its own.
    bool in_segments(const ZipEntry& entry) const {
        return !entry.segments.empty() && entry.segment_size <= chunk_size_;
    }

    // Does the job; answers whether its entry is now whole.
    Result<bool> run_job(const Job& job, ThreadState& state) {
        switch (job.kind) {
            case Job::Kind::Folder: {
                if (auto made = target_.make_folder(job.index); !made) return failure(made.error());
                return true;
            }
            case Job::Kind::Whole:
                return write_whole(job.index, state);
            case Job::Kind::Streamed:
                return write_streamed(job.index, state);
            case Job::Kind::Segment:
                return write_segment(job, state);
        }
        return false;
    }

    Result<bool> write_whole(std::size_t index, ThreadState& state) {
        const ZipEntry& entry = *entries_[index];
        auto file = target_.create_file(index);
        if (!file) return failure(file.error());
        auto crc = state.inflater.read_whole(entry, entry_data(archive_, entry), state.chunk.get());
        if (!crc) return copy_failed(index, crc.error());
        const std::string_view bytes(state.chunk.get(), static_cast<std::size_t>(entry.uncompressed_size));
        if (auto written = file->write(bytes); !written) return copy_failed(index, written.error());
        if (auto checked = check_checksum(entry.crc32, *crc); !checked) return copy_failed(index, checked.error());
        return true;
    }

    // An entry too large for a chunk, without segments: one stream, which
    // checks its own size and checksum at its end.
    Result<bool> write_streamed(std::size_t index, ThreadState& state) {
        auto file = target_.create_file(index);
        if (!file) return failure(file.error());
        auto stream = ZipEntryStream::open(archive_, *entries_[index]);
        if (!stream) return copy_failed(index, stream.error());
        for (;;) {
            if (failed_before(index)) return false;
            auto count = stream->read(state.chunk.get(), chunk_size_);
            if (!count) return copy_failed(index, count.error());
            if (*count == 0) return true;
            if (auto written = file->write({state.chunk.get(), *count}); !written) {
                return copy_failed(index, written.error());
            }
        }
    }

    Result<bool> write_segment(const Job& job, ThreadState& state) {
        const ZipEntry& entry = *entries_[job.index];
        SharedFile& shared = *job.shared;
        if (job.segment == 0) {
            auto created = target_.create_file(job.index);
            publish([&] {
                if (created) shared.file.emplace(std::move(*created));
                shared.settled = true;
            });
            if (!created) return failure(created.error());
        }
        auto crc = state.inflater.read_segment(entry, job.segment, state.chunk.get());
        if (!crc) return copy_failed(job.index, crc.error());
        OutputFile* file = created_file(shared);
        if (!file) return false;  // the thread that failed to create it says so
        const std::size_t size = segment_output_size(entry, job.segment);
        const std::uint64_t offset = std::uint64_t{job.segment} * entry.segment_size;
        if (auto written = file->write_at(offset, {state.chunk.get(), size}); !written) {
            return copy_failed(job.index, written.error());
        }
        std::optional<OutputFile> last;
        {
            std::lock_guard held(lock_);
            shared.crcs[job.segment] = *crc;
            if (++shared.written == shared.crcs.size()) last = std::move(shared.file);
        }
        if (!last) return false;
        // Every segment is written, so no thread changes the checksums any more.
        std::uint32_t joined = 0;
        for (std::size_t i = 0; i < shared.crcs.size(); ++i) {
            joined = crc32_append(joined, shared.crcs[i], static_cast<std::uint32_t>(segment_output_size(entry, i)));
        }
        if (auto checked = check_checksum(entry.crc32, joined); !checked) return copy_failed(job.index, checked.error());
        return true;
    }

    // The segmented entry's file once the thread given its first segment has
    // created it, or nullptr when that failed.
    OutputFile* created_file(SharedFile& shared) {
        std::lock_guard held(lock_);
        changed_.wait(lock_, [&] { return shared.settled; });
        return shared.file ? &*shared.file : nullptr;
    }

    Result<bool> copy_failed(std::size_t index, const Error& reason) {
        return failure(target_.copy_failed(index, reason));
    }

    // Under lock_: keeps the fault of the earliest entry.
    void fail(std::size_t index, Error message) {
        if (index >= failed_at_) return;
        failed_at_ = index;
        fault_ = std::move(message);
    }

    bool failed_before(std::size_t index) {
        std::lock_guard held(lock_);
        return failed_at_ < index;
    }

    // On the caller's thread: tells the target of the entries in place since it was last told.
    void tell_in_place() {
        std::size_t ready = told_;
        {
            std::lock_guard held(lock_);
            while (ready < whole_.size() && whole_[ready]) ++ready;
        }
        for (; told_ < ready; ++told_) target_.in_place(told_);
    }

    template <class Change>
    void publish(Change change) {
        {
            std::lock_guard held(lock_);
            change();
        }
        changed_.notify_all();
    }

    const ZipArchive& archive_;
    const std::vector<const ZipEntry*>& entries_;
    ExtractionTarget& target_;
    const std::size_t chunk_size_;
    std::size_t told_ = 0;  // the caller's own

    SlimLock lock_;
    SlimCondition changed_;
    // Under lock_: the next entry to begin, the segmented entry whose segments
    // are being handed out, which entries are whole, and the earliest fault.
    std::size_t next_ = 0;
    std::shared_ptr<SharedFile> segmented_;
    std::size_t segmented_index_ = 0;
    std::size_t next_segment_ = 0;
    std::vector<bool> whole_;
    std::size_t failed_at_ = kNone;
    Error fault_;
};

}  // namespace

Status extract_in_parallel(const ZipArchive& archive, const std::vector<const ZipEntry*>& entries,
                           ExtractionTarget& target, std::size_t chunk_size) {
    return Extraction(archive, entries, target, chunk_size).run();
}

}  // namespace tessaly
