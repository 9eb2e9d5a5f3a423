#pragma once
// A payload archive whatever its format: a ZIP archive whose entries are each
// deflated on their own, or a solid archive of zstd blocks. The install sees
// only the list of entries and extracts any chosen entries of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/parallel_extraction.h"
#include "platform/result.h"

namespace tessaly {

// What every format tells of an entry (the names are ZipEntry's).
struct PayloadEntry {
    std::string name;  // UTF-8
    std::uint64_t uncompressed_size = 0;
    std::uint32_t crc32 = 0;
};

class PayloadArchive {
public:
    // Each opens and checks an archive of its format only, so that a program
    // that uses one links only its reader.
    static Result<PayloadArchive> open_zip(std::string_view bytes);
    static Result<PayloadArchive> open_solid(std::string_view bytes);
    // Either, told apart by the first bytes.
    static Result<PayloadArchive> open(std::string_view bytes);

    std::size_t size() const { return entries_.size(); }
    const PayloadEntry& entry(std::size_t index) const { return entries_[index]; }

    // Extracts the entries numbered `chosen` (ascending) into `target`, which
    // knows each by its place in `chosen`; see extract_in_parallel().
    Status extract(const std::vector<std::size_t>& chosen, ExtractionTarget& target) const {
        return format_->extract(chosen, target);
    }

    class Format {
    public:
        virtual ~Format() = default;
        virtual Status extract(const std::vector<std::size_t>& chosen, ExtractionTarget& target) const = 0;
    };

private:
    std::shared_ptr<const Format> format_;
    std::vector<PayloadEntry> entries_;
};

}  // namespace tessaly
