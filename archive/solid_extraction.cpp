#include "archive/solid_extraction.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "archive/checksum.h"
#include "archive/zip_reader.h"  // names_a_folder
#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// A chosen entry as the extraction sees it: the blocks it spans and, while it
// is written, its file, shared by the threads that write its parts.
struct EntryState {
    std::size_t home = 0;  // the block whose job creates it
    std::size_t last = 0;  // the last block that holds a byte of it (home when it has none)
    // Under the extraction's lock.
    std::optional<OutputFile> file;
    bool settled = false;  // created, or never will be
    std::vector<std::uint32_t> crcs;  // of its part in each block from home on
    std::size_t written = 0;
};

// One block, and the chosen entries that start or lie in it.
struct Job {
    std::size_t block = 0;
    std::size_t first = 0;  // chosen positions [first, end)
    std::size_t end = 0;
    bool decode = false;  // whether any of them has bytes in it
};

class SolidExtraction {
public:
    SolidExtraction(const SolidArchive& archive, const std::vector<std::size_t>& chosen, ExtractionTarget& target)
        : archive_(archive), chosen_(chosen), target_(target), states_(chosen.size()), whole_(chosen.size()) {
        plan();
    }

    Status run() {
        {
            std::optional<JoinedThread> worker;
            if (jobs_.size() > 1) {
                if (auto started = JoinedThread::start([this] { work(false); })) worker.emplace(std::move(*started));
            }
            work(true);
        }  // the worker is joined
        tell_in_place();
        if (failed_at_ != kNone) return failure(fault_);
        return {};
    }

private:
    const SolidEntry& entry(std::size_t position) const { return archive_.entry(chosen_[position]); }

    // The jobs in block order: entries lie one after another, so the blocks
    // of the chosen entries never go back.
    void plan() {
        const std::uint64_t block_size = archive_.block_size();
        const std::size_t blocks = archive_.block_count();
        for (std::size_t j = 0; j < chosen_.size(); ++j) {
            const SolidEntry& e = entry(j);
            EntryState& state = states_[j];
            const auto start_block = static_cast<std::size_t>(e.position / block_size);
            state.home = blocks == 0 ? 0 : std::min(start_block, blocks - 1);
            state.last = e.uncompressed_size == 0
                             ? state.home
                             : static_cast<std::size_t>((e.position + e.uncompressed_size - 1) / block_size);
            state.crcs.resize(e.uncompressed_size == 0 ? 0 : state.last - state.home + 1);
            for (std::size_t block = state.home; block <= state.last; ++block) {
                if (jobs_.empty() || jobs_.back().block != block) jobs_.push_back({block, j, j, false});
                jobs_.back().end = j + 1;
                jobs_.back().decode = jobs_.back().decode || e.uncompressed_size != 0;
            }
        }
    }

    void work(bool callers) {
        std::unique_ptr<char[]> buffer;
        BlockDecoder decoder;
        while (const Job* job = claim()) {
            if (job->decode && !buffer) buffer.reset(new char[archive_.block_size()]);
            run_job(*job, decoder, buffer.get());
            settle_homed(*job);
            if (callers) tell_in_place();
        }
    }

    // The next block, in order, unless none is left or it holds nothing before a fault.
    const Job* claim() {
        std::lock_guard held(lock_);
        if (next_ == jobs_.size() || jobs_[next_].first >= failed_at_) return nullptr;
        return &jobs_[next_++];
    }

    void run_job(const Job& job, BlockDecoder& decoder, char* buffer) {
        if (job.decode) {
            if (auto decoded = decoder.decode(archive_, job.block, buffer); !decoded) {
                for (std::size_t j = job.first; j < job.end; ++j) {
                    if (entry(j).uncompressed_size != 0) return fail(j, target_.copy_failed(j, decoded.error()));
                }
            }
        }
        // The thread given the next block waits for the file of the entry
        // that continues into it: that file is made first. The entry that
        // began in an earlier block is written last, so that its file, made
        // by the other thread, is most likely there by then.
        const std::size_t continuing = job.end - 1;
        if (states_[continuing].home == job.block && states_[continuing].last > job.block &&
            !failed_at_or_before(continuing)) {
            if (auto created = create_entry(continuing); !created) fail(continuing, created.error());
        }
        const bool began_before = states_[job.first].home != job.block;
        for (std::size_t j = began_before ? job.first + 1 : job.first; j < job.end; ++j) {
            if (failed_at_or_before(j)) return;
            if (auto placed = place_part(j, job.block, buffer); !placed) return fail(j, placed.error());
        }
        if (began_before && !failed_at_or_before(job.first)) {
            if (auto placed = place_part(job.first, job.block, buffer); !placed) fail(job.first, placed.error());
        }
    }

    // Creates the file of entry j and hands it to the threads that write its parts.
    Status create_entry(std::size_t j) {
        EntryState& state = states_[j];
        auto created = target_.create_file(j);
        publish([&] {
            if (created) state.file.emplace(std::move(*created));
            state.settled = true;
        });
        if (!created) return failure(created.error());
        return {};
    }

    bool settled(const EntryState& state) {
        std::lock_guard held(lock_);
        return state.settled;
    }

    // Creates entry j when `block` is its home, and writes its part of the block.
    Status place_part(std::size_t j, std::size_t block, const char* buffer) {
        const SolidEntry& e = entry(j);
        EntryState& state = states_[j];
        if (block == state.home && !settled(state)) {
            if (names_a_folder(e.name)) {
                if (auto made = target_.make_folder(j); !made) return made;
                return mark_whole(j);
            }
            if (auto created = create_entry(j); !created) return created;
            if (e.uncompressed_size == 0) {
                std::lock_guard held(lock_);
                state.file.reset();
                whole_[j] = true;
                return {};
            }
        }
        const std::uint64_t block_start = std::uint64_t{block} * archive_.block_size();
        const std::uint64_t from = std::max(e.position, block_start);
        const std::uint64_t to = std::min(e.position + e.uncompressed_size, block_start + archive_.block_output_size(block));
        const std::string_view part(buffer + (from - block_start), static_cast<std::size_t>(to - from));
        OutputFile* file = created_file(state);
        if (!file) return {};  // the thread that failed to create it says so
        if (auto written = file->write_at(from - e.position, part); !written) {
            return failure(target_.copy_failed(j, written.error()));
        }
        const std::uint32_t crc = crc32_update(0, part.data(), part.size());
        std::optional<OutputFile> last;
        {
            std::lock_guard held(lock_);
            state.crcs[block - state.home] = crc;
            if (++state.written == state.crcs.size()) last = std::move(state.file);
        }
        if (!last) return {};
        return check_whole(j);
    }

    // Every part of entry j is written, so no thread changes its checksums any more.
    Status check_whole(std::size_t j) {
        const SolidEntry& e = entry(j);
        const EntryState& state = states_[j];
        const std::uint64_t block_size = archive_.block_size();
        std::uint32_t joined = 0;
        for (std::size_t i = 0; i < state.crcs.size(); ++i) {
            const std::uint64_t block_start = (state.home + i) * block_size;
            const std::uint64_t from = std::max(e.position, block_start);
            const std::uint64_t to = std::min(e.position + e.uncompressed_size, block_start + block_size);
            joined = crc32_append(joined, state.crcs[i], static_cast<std::uint32_t>(to - from));
        }
        if (auto checked = check_checksum(e.crc32, joined); !checked) {
            return failure(target_.copy_failed(j, checked.error()));
        }
        return mark_whole(j);
    }

    Status mark_whole(std::size_t j) {
        std::lock_guard held(lock_);
        whole_[j] = true;
        return {};
    }

    // The entry's file once the job of its home block has created it, or
    // nullptr when that failed or never happened.
    OutputFile* created_file(EntryState& state) {
        std::lock_guard held(lock_);
        changed_.wait(lock_, [&] { return state.settled; });
        return state.file ? &*state.file : nullptr;
    }

    // Whatever the job should have created and did not (it failed first) will not be.
    void settle_homed(const Job& job) {
        publish([&] {
            for (std::size_t j = job.first; j < job.end; ++j) {
                if (states_[j].home == job.block) states_[j].settled = true;
            }
        });
    }

    // Keeps the fault of the earliest entry.
    void fail(std::size_t j, Error message) {
        std::lock_guard held(lock_);
        if (j >= failed_at_) return;
        failed_at_ = j;
        fault_ = std::move(message);
    }

    bool failed_at_or_before(std::size_t j) {
        std::lock_guard held(lock_);
        return failed_at_ <= j;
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

    const SolidArchive& archive_;
    const std::vector<std::size_t>& chosen_;
    ExtractionTarget& target_;
    std::vector<Job> jobs_;
    std::size_t told_ = 0;  // the caller's own

    SlimLock lock_;
    SlimCondition changed_;
    // Under lock_ (the entries' states too): the next job, which entries are whole, and the earliest fault.
    std::vector<EntryState> states_;
    std::size_t next_ = 0;
    std::vector<bool> whole_;
    std::size_t failed_at_ = kNone;
    Error fault_;
};

}  // namespace

Status extract_solid_in_parallel(const SolidArchive& archive, const std::vector<std::size_t>& chosen,
                                 ExtractionTarget& target) {
    return SolidExtraction(archive, chosen, target).run();
}

}  // namespace tessaly
