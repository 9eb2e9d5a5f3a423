#include "archive/inflate_ahead.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "archive/checksum.h"
#include "archive/entry_stream.h"
#include "archive/piece_inflater.h"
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
    // For a piece inflated on its own: the CRC-32 of its bytes, which the
    // caller joins to check its entry.
    std::optional<std::uint32_t> piece_crc;
    const ZipEntry* entry = nullptr;
    bool full = false;  // under the pipeline's lock
};

// What a chunk is filled with: one segment of an entry with a segment list, a
// whole entry that fits in a chunk, or the next bytes of a larger entry read as
// one stream.
struct Piece {
    enum class Kind { Segment, Whole, Streamed };
    const ZipEntry* entry = nullptr;
    Kind kind = Kind::Whole;
    std::size_t segment = 0;
};

// Hands out the entries' pieces in archive order and fills chunks with them.
// Any thread may fill a segment or a small entry, so two threads inflate one
// large entry, or two small ones, at once; a larger entry without segments is
// read by one thread at a time, since each of its pieces starts where the one
// before ended. Stops for good at the first fault.
class PieceReader {
public:
    PieceReader(const ZipArchive& archive, std::vector<const ZipEntry*> entries, std::size_t chunk_size)
        : archive_(archive), entries_(std::move(entries)), chunk_size_(chunk_size) {}

    // Under the pipeline's lock: whether `next()` has a piece to give now.
    bool has_next() const { return !failed_ && next_ < entries_.size() && !stream_busy_; }

    // Under the pipeline's lock.
    Piece next() {
        const ZipEntry& entry = *entries_[next_];
        if (!in_segments(entry)) {
            if (entry.uncompressed_size <= chunk_size_) {
                ++next_;
                return {&entry, Piece::Kind::Whole};
            }
            stream_busy_ = true;
            return {&entry, Piece::Kind::Streamed};
        }
        const Piece piece{&entry, Piece::Kind::Segment, segment_};
        if (++segment_ == entry.segments.size()) {
            segment_ = 0;
            ++next_;
        }
        return piece;
    }

    // Outside the lock, by the thread that was given the piece, with its own inflater.
    void fill(const Piece& piece, Chunk& chunk, PieceInflater& inflater) {
        chunk.size = 0;
        chunk.last = false;
        chunk.fault.reset();
        chunk.piece_crc.reset();
        chunk.entry = piece.entry;
        if (piece.kind == Piece::Kind::Streamed) return fill_from_stream(*piece.entry, chunk);
        const bool whole = piece.kind == Piece::Kind::Whole;
        chunk.last = whole || piece.segment + 1 == piece.entry->segments.size();
        auto crc = whole ? inflater.read_whole(*piece.entry, entry_data(archive_, *piece.entry), chunk.bytes.get())
                         : inflater.read_segment(*piece.entry, piece.segment, chunk.bytes.get());
        if (!crc) return mark_faulty(chunk, crc.error());
        chunk.size = whole ? static_cast<std::size_t>(piece.entry->uncompressed_size)
                           : segment_output_size(*piece.entry, piece.segment);
        chunk.piece_crc = *crc;
    }

    // Under the pipeline's lock, once the piece is in its chunk.
    void filled(const Piece& piece, const Chunk& chunk) {
        if (chunk.fault) failed_ = true;
        if (piece.kind != Piece::Kind::Streamed) return;
        stream_busy_ = false;
        if (chunk.last) ++next_;
    }

private:
    // A segment must fit in a chunk to be filled on its own.
    bool in_segments(const ZipEntry& entry) const {
        return !entry.segments.empty() && entry.segment_size <= chunk_size_;
    }

    void fill_from_stream(const ZipEntry& entry, Chunk& chunk) {
        if (!stream_) {
            auto opened = ZipEntryStream::open(archive_, entry);
            if (!opened) return end_stream(chunk, opened.error());
            stream_.emplace(std::move(*opened));
        }
        while (chunk.size < chunk_size_) {
            auto count = stream_->read(chunk.bytes.get() + chunk.size, chunk_size_ - chunk.size);
            if (!count) return end_stream(chunk, count.error());
            if (*count == 0) return end_stream(chunk, std::nullopt);
            chunk.size += *count;
        }
    }

    // A fault ends the copy with its chunk. It leaves the stream alone: the
    // other thread may be reading it for the next entry at this moment.
    static void mark_faulty(Chunk& chunk, std::string fault) {
        chunk.last = true;
        chunk.fault = std::move(fault);
    }

    // Only the thread reading the stream ends it.
    void end_stream(Chunk& chunk, std::optional<std::string> fault) {
        chunk.last = true;
        chunk.fault = std::move(fault);
        stream_.reset();
    }

    const ZipArchive& archive_;
    const std::vector<const ZipEntry*> entries_;
    const std::size_t chunk_size_;
    // Under the pipeline's lock: the next piece, and whether a thread is reading the stream.
    std::size_t next_ = 0;
    std::size_t segment_ = 0;
    bool stream_busy_ = false;
    bool failed_ = false;
    // The stream of the entry being read whole, used by one thread at a time.
    std::optional<ZipEntryStream> stream_;
};

}  // namespace

// A ring of chunks that the worker (and the caller, while it would wait) fill
// in turn, each with the next piece, while the caller empties them in the same
// turn; and a queue of files the worker closes for the caller. Few hand-overs,
// under a lock that stays in user mode.
class InflateAhead::Pipeline {
public:
    Pipeline(const ZipArchive& archive, std::vector<const ZipEntry*> entries, std::size_t chunk_count,
             std::size_t chunk_size)
        : entries_left_(entries.size()), ring_(chunk_count), reader_(archive, std::move(entries), chunk_size) {
        for (Chunk& chunk : ring_) chunk.bytes.reset(new char[chunk_size]);
        if (auto worker = JoinedThread::start([this] { work(); })) worker_.emplace(std::move(*worker));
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
        std::uint32_t crc = 0;
        for (;;) {
            Chunk& chunk = next_full_chunk();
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
            const bool piece = chunk.piece_crc.has_value();
            if (piece) crc = crc32_append(crc, *chunk.piece_crc, static_cast<std::uint32_t>(chunk.size));
            const bool last = chunk.last;
            const std::uint32_t recorded_crc = chunk.entry->crc32;
            publish([&] {
                chunk.full = false;
                ++emptied_;
            });
            if (!last) continue;
            // A stream checks its own entry; pieces are checked once joined.
            if (auto checked = piece ? check_checksum(recorded_crc, crc) : Status{}; !checked) {
                failed_ = true;
                return checked;
            }
            return {};
        }
    }

private:
    struct Claim {
        Piece piece;
        Chunk* chunk = nullptr;
    };

    // The worker's side: closes what the caller hands over and fills chunk
    // after chunk until every entry is read or one fails, and ends when the
    // caller stops, once every file handed over is closed.
    void work() {
        PieceInflater inflater;
        for (;;) {
            std::vector<OutputFile> to_close;
            std::optional<Claim> claim;
            {
                std::lock_guard held(lock_);
                changed_.wait(lock_, [&] { return stopped_ || !closing_.empty() || can_claim(); });
                if (!closing_.empty()) {
                    to_close.swap(closing_);
                } else if (stopped_) {
                    return;  // with nothing left to close
                } else {
                    claim = claim_next();
                }
            }
            if (claim) fill(*claim, inflater);  // else the files close as `to_close` goes
        }
    }

    // The chunk the caller writes next. Rather than wait for it, the caller
    // fills the next piece itself (this one, when no thread has taken it).
    Chunk& next_full_chunk() {
        Chunk& wanted = ring_[emptied_ % ring_.size()];
        for (;;) {
            Claim claim;
            {
                std::lock_guard held(lock_);
                changed_.wait(lock_, [&] { return wanted.full || can_claim(); });
                if (wanted.full) return wanted;
                claim = claim_next();
            }
            fill(claim, callers_inflater_);
        }
    }

    // Under lock_.
    bool can_claim() const { return claimed_ - emptied_ < ring_.size() && reader_.has_next(); }
    Claim claim_next() {
        Chunk* chunk = &ring_[claimed_++ % ring_.size()];
        return {reader_.next(), chunk};
    }

    void fill(const Claim& claim, PieceInflater& inflater) {
        reader_.fill(claim.piece, *claim.chunk, inflater);
        publish([&] {
            claim.chunk->full = true;
            reader_.filled(claim.piece, *claim.chunk);
        });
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
    PieceInflater callers_inflater_;

    std::vector<Chunk> ring_;
    PieceReader reader_;
    // Under lock_: chunks claimed and emptied so far, whether the caller has gone, and the files to close.
    std::uint64_t claimed_ = 0;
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
