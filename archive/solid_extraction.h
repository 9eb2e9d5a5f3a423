#pragma once
// Extracts entries of a solid payload into files. The blocks decode in order
// on a thread of their own, each beside the block before it (its prefix),
// into a ring of a few block buffers. Another thread creates the entries'
// files and folders in order, ahead of the writers, and the caller's thread
// and a few writers each take the next entry and write its part of each
// block from the ring as that block is ready. Under Wine each create and
// close of a file is a round trip to the Wine server: with files made ahead
// while the decoder works on large files, the writers seldom hold up the
// decoder where small files crowd. A buffer is decoded into again once every
// part in it is written, so memory stays at the ring's blocks whatever the
// product's size.
#include <cstddef>
#include <vector>

#include "archive/parallel_extraction.h"
#include "archive/solid_archive.h"
#include "platform/result.h"

namespace tessaly {

// Decoded blocks held at once: the one being decoded, its prefix, and those
// the writers may still be writing, so that the decoder can run ahead of them.
inline constexpr std::size_t kSolidRingBlocks = 5;
// Threads that write files beside the caller's.
inline constexpr std::size_t kSolidWriterThreads = 2;
// Entries created ahead of the one the writers took last: each file stays
// open until its entry is written.
inline constexpr std::size_t kSolidCreatedAhead = 512;

// Extracts the entries numbered `chosen` (ascending) into `target`, which
// knows each by its place in `chosen`; an entry whose name ends with '/' or
// '\' names a folder. Fails as extract_in_parallel() does: with the message
// of the first chosen entry that failed, once every entry before it is in
// place. A block that cannot be decoded fails the first chosen entry with
// bytes in it or after it (no later block decodes without it). When no thread
// can be started, the caller's thread does it all. Every block up to the last
// chosen byte is decoded, chosen or not: each is the next one's prefix.
Status extract_solid_in_parallel(const SolidArchive& archive, const std::vector<std::size_t>& chosen,
                                 ExtractionTarget& target);

}  // namespace tessaly
