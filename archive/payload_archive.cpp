/*
 * Puts two archive readers behind one interface: opening parses the bytes with the matching
 * reader, wraps that reader in a Format, and copies out a plain list of names, sizes and
 * checksums. An index into the list is also the reader's own index, so extraction passes the
 * chosen numbers on unchanged. Copies of a PayloadArchive share one const Format.
 */
#include "archive/payload_archive.h"

#include "archive/solid_archive.h"
#include "archive/solid_extraction.h"
#include "archive/zip_reader.h"

namespace tessaly {
namespace {

class ZipFormat final : public PayloadArchive::Format {
public:
    explicit ZipFormat(ZipArchive archive) : archive_(std::move(archive)) {}
    const ZipArchive& archive() const { return archive_; }

    Status extract(const std::vector<std::size_t>& chosen, ExtractionTarget& target) const override {
        std::vector<const ZipEntry*> entries;
        entries.reserve(chosen.size());
        // The target is called with places in this vector: for chosen 2 and 5 it hears of 0 and 1.
        for (std::size_t index : chosen) entries.push_back(&archive_.entry(index));
        return extract_in_parallel(archive_, entries, target);
    }

private:
    ZipArchive archive_;
};

class SolidFormat final : public PayloadArchive::Format {
public:
    explicit SolidFormat(SolidArchive archive) : archive_(std::move(archive)) {}
    const SolidArchive& archive() const { return archive_; }

    Status extract(const std::vector<std::size_t>& chosen, ExtractionTarget& target) const override {
        return extract_solid_in_parallel(archive_, chosen, target);
    }

private:
    SolidArchive archive_;
};

template <class Archive>
std::vector<PayloadEntry> entries_of(const Archive& archive) {
    std::vector<PayloadEntry> entries;
    entries.reserve(archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const auto& entry = archive.entry(i);
        entries.push_back({entry.name, entry.uncompressed_size, entry.crc32});
    }
    return entries;
}

}  // namespace

Result<PayloadArchive> PayloadArchive::open_zip(std::string_view bytes) {
    auto zip = ZipArchive::open(bytes);
    if (!zip) return failure(zip.error());
    auto format = std::make_shared<const ZipFormat>(std::move(*zip));
    PayloadArchive archive;
    // Must come before `format` is moved from, which leaves it null.
    archive.entries_ = entries_of(format->archive());
    archive.format_ = std::move(format);
    return archive;
}

Result<PayloadArchive> PayloadArchive::open_solid(std::string_view bytes) {
    auto solid = SolidArchive::open(bytes);
    if (!solid) return failure(solid.error());
    auto format = std::make_shared<const SolidFormat>(std::move(*solid));
    PayloadArchive archive;
    archive.entries_ = entries_of(format->archive());
    archive.format_ = std::move(format);
    return archive;
}

Result<PayloadArchive> PayloadArchive::open(std::string_view bytes) {
    // Bytes without the solid magic, empty input included, go to the ZIP reader, so a failure is
    // then worded by that reader.
    return looks_solid(bytes) ? open_solid(bytes) : open_zip(bytes);
}

}  // namespace tessaly
