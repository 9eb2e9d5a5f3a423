#pragma once
// Extracts entries of a solid payload into files on two threads side by side,
// the caller's and a worker's. Each thread takes the next block that holds a
// chosen entry, decodes it whole into its own buffer, and writes every chosen
// entry's part of it at its place in the entry's file: an entry is created by
// the thread whose block it starts in, and may be finished by the other. A
// thread holds one decoded block at a time, so memory stays at two blocks.
#include <cstddef>
#include <vector>

#include "archive/parallel_extraction.h"
#include "archive/solid_archive.h"
#include "platform/result.h"

namespace tessaly {

// Extracts the entries numbered `chosen` (ascending) into `target`, which
// knows each by its place in `chosen`; an entry whose name ends with '/' or
// '\' names a folder. Fails as extract_in_parallel() does: with the message
// of the first chosen entry that failed, once every entry before it is in
// place. A block that cannot be decoded fails the first chosen entry in it.
Status extract_solid_in_parallel(const SolidArchive& archive, const std::vector<std::size_t>& chosen,
                                 ExtractionTarget& target);

}  // namespace tessaly
