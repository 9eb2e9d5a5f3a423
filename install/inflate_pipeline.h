#pragma once
// Copying one large entry with inflating and writing overlapped: a worker
// thread inflates (and checks) the next chunk while the caller writes the one
// before. Still one entry at a time, streamed, and never more than two chunks
// of it in memory.
//
// Not on the install path: under Wine on two cores it measured slower than the
// plain copy on the large benchmark product (2.39 s against 2.06 s for 310 MB)
// and only level on the small one. tools/bench keeps comparing both, so that it
// can be switched on where it measures faster.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "install/zip_reader.h"
#include "platform/result.h"

namespace tessaly {

// Takes each piece of the entry's bytes in order; fails with its own description.
using ChunkWriter = std::function<Status(std::string_view bytes)>;

// Each of the two chunks: large enough that the threads meet rarely, small
// enough to keep the installer's memory flat.
inline constexpr std::size_t kOverlapChunkSize = 1u << 20;

// Entries from this size on go through the overlapped copy; below it, starting
// a thread and handing over costs more than the overlap saves.
inline constexpr std::uint64_t kOverlapThreshold = 4u << 20;

// True when an entry of this size is worth the overlapped copy: it is large
// enough, and the machine has a second processor for the worker.
bool overlap_pays_off(std::uint64_t entry_size);

// Streams the rest of the entry into `write`. Fails with the reader's
// description (a CRC-32 mismatch too) or the writer's, once every byte before
// the fault has been written. The worker has ended when this returns; when no
// worker can be started, the caller's thread does the whole copy.
Status copy_overlapped(ZipEntryStream& stream, const ChunkWriter& write,
                       std::size_t chunk_size = kOverlapChunkSize);

}  // namespace tessaly
