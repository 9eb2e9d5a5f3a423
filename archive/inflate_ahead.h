#pragma once
// The extraction's second thread. It inflates (and checks) the entries in
// archive order into a few chunks, ahead of the caller, which creates and
// writes one entry's file after another; and it closes each file the caller
// hands back, behind it. Under Wine, creating and closing a file costs a round
// trip to the Wine server each, and inflating a large entry keeps one
// processor busy: with the worker, the second processor does the one while the
// first does the other. The pieces that inflate on their own, the segments of
// a large entry packed in segments (see ZipEntry) and entries that fit in a
// chunk, keep both busy: rather than wait for its next chunk, the caller
// inflates the next piece itself. Files are still created and written one at a
// time and in order, and no entry larger than a chunk is ever held whole.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/output_file.h"
#include "platform/result.h"

namespace tessaly {

// Takes each piece of an entry's bytes in order; fails with its own description.
using ChunkWriter = std::function<Status(std::string_view bytes)>;

// How far the worker may run ahead: this many chunks of this size. Enough
// chunks that it inflates a run of small files while the caller creates the
// first of them; small enough to keep the installer's memory flat. The
// packer's segments (128 KiB, tools/pack_payload.py) each fit in a chunk.
inline constexpr std::size_t kAheadChunkCount = 8;
inline constexpr std::size_t kAheadChunkSize = 128 * 1024;

class InflateAhead {
public:
    // Starts inflating `entries` (all of `archive`, in the order the caller will
    // copy them). When no second processor or no thread is available, each
    // entry is inflated on the caller's thread as it is copied.
    InflateAhead(const ZipArchive& archive, std::vector<const ZipEntry*> entries,
                 std::size_t chunk_count = kAheadChunkCount, std::size_t chunk_size = kAheadChunkSize);
    // Stops the worker and waits for it, once it has closed every file handed to
    // it: no thread and no open file outlives the extraction.
    ~InflateAhead();
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    // Streams the next entry's bytes into `write`. Fails with the reader's
    // description (a CRC-32 mismatch too) once every byte before the fault has
    // been written, or with the writer's. After a failure, nothing more is copied.
    Status copy_next_entry(const ChunkWriter& write);

    // Closes a written file on the worker, in the order given (at once when there is no worker).
    void close_later(OutputFile file);

private:
    class Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace tessaly
