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

// A chosen entry's file or folder as the creating thread left it. Under the extraction's lock.
struct EntryFile {
    bool settled = false;  // created or made, or failed to be
    std::optional<Result<OutputFile>> created;  // a file's
    Status made;  // a folder's
};

// The blocks that hold an entry's bytes: [first, end), empty when it has none.
struct BlockSpan {
    std::size_t first = 0;
    std::size_t end = 0;
};

class SolidExtraction {
public:
    SolidExtraction(const SolidArchive& archive, const std::vector<std::size_t>& chosen, ExtractionTarget& target)
        : archive_(archive), chosen_(chosen), target_(target), files_(chosen.size()), whole_(chosen.size()) {
        plan();
    }

    Status run() {
        {
            std::optional<JoinedThread> decoder;
            if (blocks_needed_ > 0) {
                if (auto started = JoinedThread::start([this] { decode_all(); })) decoder.emplace(std::move(*started));
            }
            decoding_inline_ = !decoder;
            std::optional<JoinedThread> creator;
            if (!decoding_inline_ && chosen_.size() > 1) {
                if (auto started = JoinedThread::start([this] { create_ahead(); })) creator.emplace(std::move(*started));
            }
            creating_inline_ = !creator;
            std::vector<JoinedThread> writers;
            for (std::size_t i = 0; i < kSolidWriterThreads && !creating_inline_; ++i) {
                if (auto started = JoinedThread::start([this] { write_entries(false); })) {
                    writers.push_back(std::move(*started));
                }
            }
            write_entries(true);
        }  // the writers, the creator, then the decoder are joined
        tell_in_place();
        if (failed_at_ != kNone) return failure(fault_);
        return {};
    }

private:
    const SolidEntry& entry(std::size_t position) const { return archive_.entry(chosen_[position]); }

    BlockSpan blocks_of(std::size_t position) const {
        const SolidEntry& e = entry(position);
        if (e.uncompressed_size == 0) return {};
        const std::uint64_t block_size = archive_.block_size();
        return {static_cast<std::size_t>(e.position / block_size),
                static_cast<std::size_t>((e.position + e.uncompressed_size - 1) / block_size) + 1};
    }

    // How many parts each block holds, which chosen entry is the first with
    // bytes in a block or after it, and how many blocks must decode: every
    // block up to the last chosen byte, since each is the next one's prefix.
    void plan() {
        pending_.assign(archive_.block_count(), 0);
        first_from_.assign(archive_.block_count() + 1, kNone);
        for (std::size_t j = 0; j < chosen_.size(); ++j) {
            const BlockSpan span = blocks_of(j);
            for (std::size_t block = span.first; block < span.end; ++block) {
                ++pending_[block];
                first_from_[block] = std::min(first_from_[block], j);
            }
            blocks_needed_ = std::max(blocks_needed_, span.end);
        }
        for (std::size_t block = archive_.block_count(); block-- > 0;) {
            first_from_[block] = std::min(first_from_[block], first_from_[block + 1]);
        }
        ring_.resize(std::min(kSolidRingBlocks, blocks_needed_));
    }

    // ---- decoding, in block order, on one thread

    void decode_all() {
        while (decode_next()) {
        }
    }

    // Decodes the next block once its buffer is free; answers whether
    // another block is to come. Once it answers false, it is done for good.
    bool decode_next() {
        const std::size_t block = decoded_count();
        if (block == blocks_needed_ || !wait_for_buffer(block) || !decode_block(block)) {
            publish([&] { decoder_done_ = true; });
            return false;
        }
        publish([&] { decoded_ = block + 1; });
        return true;
    }

    std::size_t decoded_count() {
        std::lock_guard held(lock_);
        return decoded_;
    }

    // Whether a fault means that no chosen entry before it needs `block` or a later one.
    bool needless_from(std::size_t block) const { return failed_at_ <= first_from_[block]; }

    // Waits until every part written from the buffer that `block` goes into is
    // written; answers false when the block is not needed any more.
    bool wait_for_buffer(std::size_t block) {
        std::lock_guard held(lock_);
        changed_.wait(lock_, [&] {
            return needless_from(block) || block < ring_.size() || pending_[block - ring_.size()] == 0;
        });
        return !needless_from(block);
    }

    bool decode_block(std::size_t block) {
        std::unique_ptr<char[]>& buffer = ring_[block % ring_.size()];
        // A buffer's first block is the largest it holds: only the last block is short.
        if (!buffer) buffer.reset(new char[archive_.block_output_size(block)]);
        const std::string_view prefix =
            block == 0 ? std::string_view() : std::string_view(ring_[(block - 1) % ring_.size()].get(),
                                                               archive_.block_output_size(block - 1));
        if (auto decoded = decoder_.decode(archive_, block, prefix, buffer.get()); !decoded) {
            publish([&] { decode_fault_ = decoded.error(); });
            return false;
        }
        return true;
    }

    // ---- creating files and folders in entry order, ahead of the writers, on one thread

    // Creates each entry's file or folder, up to kSolidCreatedAhead entries
    // past the one the writers took last, so that files are made while the
    // writers wait for blocks. One thread, in order, so that an entry never
    // meets a file or folder that a later entry made first. It stops at the
    // first entry it cannot create.
    void create_ahead() {
        for (std::size_t j = 0; j < chosen_.size(); ++j) {
            {
                std::lock_guard held(lock_);
                changed_.wait(lock_, [&] { return j < next_ + kSolidCreatedAhead || j >= failed_at_; });
                if (j >= failed_at_) break;
            }
            if (!create(j)) break;
        }
        publish([&] { creator_done_ = true; });
    }

    // Creates entry j's file or makes its folder, and hands the outcome to its writer.
    bool create(std::size_t j) {
        if (names_a_folder(entry(j).name)) {
            Status made = target_.make_folder(j);
            const bool ok = made.has_value();
            publish([&] {
                files_[j].made = std::move(made);
                files_[j].settled = true;
            });
            return ok;
        }
        auto created = target_.create_file(j);
        const bool ok = created.has_value();
        publish([&] {
            files_[j].created.emplace(std::move(created));
            files_[j].settled = true;
        });
        return ok;
    }

    // Waits until entry j's file or folder is created (made here when no
    // thread creates ahead); fails when it will not be.
    Status settled(std::size_t j) {
        if (creating_inline_) create(j);
        std::lock_guard held(lock_);
        changed_.wait(lock_, [&] { return files_[j].settled || creator_done_; });
        if (!files_[j].settled) return failure("an earlier file could not be created");
        if (!files_[j].made) return failure(files_[j].made.error());
        if (files_[j].created && !*files_[j].created) return failure(files_[j].created->error());
        return {};
    }

    // ---- writing, an entry at a time, on the caller's thread and the writers'

    void write_entries(bool callers) {
        while (const std::optional<std::size_t> j = claim()) {
            if (auto placed = place_entry(*j, callers); !placed) fail(*j, placed.error());
            if (callers) tell_in_place();
        }
    }

    // The next chosen entry, in order, unless none is left before a fault.
    std::optional<std::size_t> claim() {
        std::optional<std::size_t> claimed;
        publish([&] {
            if (next_ < chosen_.size() && next_ < failed_at_) claimed = next_++;
        });
        return claimed;
    }

    // Writes entry j's part of each block, once it is created, as the block is
    // ready. A block that does not decode fails each entry that waits for it
    // or a later one: the first of them is the one the fault is told of.
    Status place_entry(std::size_t j, bool callers) {
        const SolidEntry& e = entry(j);
        const BlockSpan span = blocks_of(j);
        if (auto ready = settled(j); !ready) {
            release_parts(span.first, span.end);
            return ready;
        }
        if (names_a_folder(e.name)) return mark_whole(j);
        std::optional<OutputFile> file;
        {
            std::lock_guard held(lock_);
            file.emplace(std::move(**files_[j].created));
            files_[j].created.reset();
        }
        std::uint32_t crc = 0;
        for (std::size_t block = span.first; block < span.end; ++block) {
            if (auto ready = wait_for_block(block, callers); !ready) {
                release_parts(block, span.end);
                return failure(target_.copy_failed(j, ready.error()));
            }
            const std::string_view part = part_of(e, block);
            const Status written = file->write(part);
            crc = crc32_update(crc, part.data(), part.size());
            release_parts(block, block + 1);
            if (!written) {
                release_parts(block + 1, span.end);
                return failure(target_.copy_failed(j, written.error()));
            }
        }
        file.reset();
        if (auto checked = check_checksum(e.crc32, crc); !checked) return failure(target_.copy_failed(j, checked.error()));
        return mark_whole(j);
    }

    // The bytes of entry `e` in decoded block `block`, as its buffer holds them.
    std::string_view part_of(const SolidEntry& e, std::size_t block) const {
        const std::uint64_t block_start = std::uint64_t{block} * archive_.block_size();
        const std::uint64_t from = std::max(e.position, block_start);
        const std::uint64_t to = std::min(e.position + e.uncompressed_size, block_start + archive_.block_output_size(block));
        return {ring_[block % ring_.size()].get() + (from - block_start), static_cast<std::size_t>(to - from)};
    }

    // Waits until `block` is decoded (the caller's thread telling what is in
    // place meanwhile). Fails when it never will be: with the block's fault,
    // or, when an earlier entry's fault stopped the decoding, with a message
    // that fail() drops for that earlier one.
    Status wait_for_block(std::size_t block, bool callers) {
        if (decoding_inline_) {
            while (decoded_count() <= block && decode_next()) {
            }
        }
        for (;;) {
            {
                std::lock_guard held(lock_);
                changed_.wait(lock_, [&] {
                    return decoded_ > block || decoder_done_ || (callers && told_ < whole_.size() && whole_[told_]);
                });
                if (decoded_ > block) return {};
                if (decoder_done_) return failure(decode_fault_.empty() ? Error("not decoded") : decode_fault_);
            }
            tell_in_place();
        }
    }

    void release_parts(std::size_t first, std::size_t end) {
        if (first == end) return;
        publish([&] {
            for (std::size_t block = first; block < end; ++block) --pending_[block];
        });
    }

    Status mark_whole(std::size_t j) {
        publish([&] { whole_[j] = true; });
        return {};
    }

    // Keeps the fault of the earliest entry.
    void fail(std::size_t j, Error message) {
        publish([&] {
            if (j >= failed_at_) return;
            failed_at_ = j;
            fault_ = std::move(message);
        });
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
    std::size_t blocks_needed_ = 0;
    std::vector<std::size_t> first_from_;  // by block; kNone past the last chosen byte
    bool decoding_inline_ = false;  // no decoder thread: the caller decodes as it needs blocks
    bool creating_inline_ = false;  // no creating thread: the caller creates each entry as it comes to it
    BlockDecoder decoder_;  // the decoding thread's own
    // Each decoded block lies in buffer block % size; a buffer is written
    // only by the decoding thread, while no part in it is still to be written.
    std::vector<std::unique_ptr<char[]>> ring_;

    SlimLock lock_;
    SlimCondition changed_;
    // Under lock_, except told_, which the caller's thread reads there and alone changes.
    std::vector<std::size_t> pending_;  // by block: parts still to be written from it
    std::vector<EntryFile> files_;
    bool creator_done_ = false;
    std::size_t decoded_ = 0;  // blocks decoded so far
    bool decoder_done_ = false;
    Error decode_fault_;  // of the block that did not decode
    std::size_t next_ = 0;
    std::vector<bool> whole_;
    std::size_t told_ = 0;
    std::size_t failed_at_ = kNone;
    Error fault_;
};

}  // namespace

Status extract_solid_in_parallel(const SolidArchive& archive, const std::vector<std::size_t>& chosen,
                                 ExtractionTarget& target) {
    return SolidExtraction(archive, chosen, target).run();
}

}  // namespace tessaly
