#pragma once
// Extracts an archive's entries into files on two threads side by side, the
// caller's and a worker's. Each thread takes the next entry in archive order
// and creates, inflates, writes and closes it on its own. Under Wine each
// create and close of a file is a round trip to the Wine server and a scan of
// its folder, and inflating keeps a processor busy: with every step of an
// entry on one thread, both processors stay busy to the last entry. A large
// entry packed in segments (see ZipEntry) is shared: each thread inflates the
// next segment and writes it at its place in the file. A thread holds one
// chunk of an entry at a time, so memory stays flat and no entry larger than a
// chunk is ever held whole.
#include <cstddef>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/output_file.h"
#include "platform/result.h"

namespace tessaly {

// The most either thread holds of an entry at a time. The packer's segments
// (128 KiB, tools/pack_payload.py) each fit in one.
inline constexpr std::size_t kExtractionChunkSize = 128 * 1024;

// Where the entries go. Either thread calls the first three, for different
// entries at the same time.
class ExtractionTarget {
public:
    // Puts in place the folder that entry `index` names. Fails with the whole message.
    virtual Status make_folder(std::size_t index) = 0;
    // Creates the file of entry `index` for writing, and the folders above it:
    // an earlier entry that names its folder may still be in the other
    // thread's hands. Fails with the whole message.
    virtual Result<OutputFile> create_file(std::size_t index) = 0;
    // The message for a copy of entry `index` that failed for `reason`
    // (reading, inflating, the checksum or writing), keeping its code.
    virtual Error copy_failed(std::size_t index, const Error& reason) = 0;
    // On the caller's thread only, once for each entry and in order: entry
    // `index` is in place, and so is every entry before it.
    virtual void in_place(std::size_t index) = 0;

protected:
    ~ExtractionTarget() = default;
};

// Extracts `entries` (of `archive`, in the order given) into `target`; an
// entry whose name ends with '/' names a folder. When no thread can be
// started, the caller's thread does it all. Fails with the message of the
// first entry in that order that failed, once every entry before it is in
// place; no entry after it is begun once the fault is known, but one that
// either thread had begun before then may be complete or partly written.
Status extract_in_parallel(const ZipArchive& archive, const std::vector<const ZipEntry*>& entries,
                           ExtractionTarget& target, std::size_t chunk_size = kExtractionChunkSize);

}  // namespace tessaly
