#include "platform/entry_handle.h"

#include <algorithm>

#include <windows.h>
#include <winternl.h>

#include <vector>

#include "platform/comparison_key.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/long_path.h"
#include "platform/path_components.h"

namespace tessaly {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The answers of a query whose buffer is too small (from ntstatus.h, which
// clashes with windows.h).
constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
// FileRenameInformation of NtSetInformationFile, which winternl.h does not name.
constexpr auto kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);
// FileDispositionInfoEx, which the headers offer only to later Windows versions.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

constexpr std::string_view kLinkNotFollowed =
    "a link to another location is in the way, and nothing is changed through a link";

// Enough to inspect and delete the entry, and to list a folder (one that is a
// reparse point but no link, such as a cloud folder, is emptied like any other);
// the right to write attributes only where the read-only bit may have to go.
ACCESS_MASK access_for_deletion(const FileAttributes& attributes) {
    ACCESS_MASK access = DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
    if (attributes.is_readonly()) access |= FILE_WRITE_ATTRIBUTES;
    if (attributes.is_directory()) access |= FILE_LIST_DIRECTORY | FILE_TRAVERSE;
    return access;
}

// Without the read-only bit (all others kept); failures are ignored, the delete
// that follows reports what matters. Only a file with a single name: the bit
// belongs to the file, and a hard link elsewhere would lose it too.
void clear_readonly_of_single_name(HANDLE handle) {
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof(info))) return;
    if ((info.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard))) return;
    if (!standard.Directory && standard.NumberOfLinks != 1) return;
    info.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // Times of zero leave the entry's times as they are.
    info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
    SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof(info));
}

Result<unique_file> create_file(std::wstring_view path, ACCESS_MASK access, DWORD flags, DWORD share = kShareAll) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    unique_file file(CreateFileW(extended_length_path(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    if (!file) return failure(last_error_text());
    return file;
}

// Appends the entries of one answer of the directory query, without "." and "..".
void append_entries(const std::byte* buffer, DirectoryListing& listing) {
    for (;;) {
        const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer);
        const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
            listing.entries.push_back({std::wstring(name), FileAttributes{info->FileAttributes},
                                       static_cast<std::uint64_t>(info->EndOfFile.QuadPart),
                                       static_cast<std::uint64_t>(info->LastWriteTime.QuadPart)});
        }
        if (info->NextEntryOffset == 0) return;
        buffer += info->NextEntryOffset;
    }
}

}  // namespace

Result<EntryHandle> EntryHandle::open_folder(std::wstring_view path) {
    auto file = create_file(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0);
    if (!file) return failure(file.error());
    return EntryHandle(std::move(*file));
}

Result<EntryHandle> EntryHandle::open_folder_held(std::wstring_view path) {
    // Without FILE_SHARE_DELETE no one else may open the folder to rename or delete it.
    auto file = create_file(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!file) return failure(file.error());
    return EntryHandle(std::move(*file));
}

Result<EntryHandle> EntryHandle::open_to_locate(std::wstring_view path) {
    auto file = create_file(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0);
    if (!file) return failure(file.error());
    return EntryHandle(std::move(*file));
}

Result<EntryHandle> EntryHandle::open(std::wstring_view path, const FileAttributes& attributes) {
    auto file = create_file(path, access_for_deletion(attributes), FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) return failure(file.error());
    return EntryHandle(std::move(*file));
}

Result<EntryHandle> EntryHandle::open_itself(std::wstring_view path, Purpose purpose) {
    // A link that leads nowhere may have no attributes to show, and is opened all the same.
    const FileAttributes attributes = file_attributes(extended_length_path(path)).value_or(FileAttributes{});
    const ACCESS_MASK access = purpose == Purpose::Read ? FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
                                                        : access_for_deletion(attributes);
    auto file = create_file(path, access, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) return failure(file.error());
    Result<EntryHandle> entry = EntryHandle(std::move(*file));
    const std::wstring_view name = path.substr(path.find_last_of(L"\\/") + 1);
    auto parent = open_to_locate(parent_directory(path));
    if (!parent) return failure(parent.error());
    // When the system cannot tell where the handle leads, nothing is done through it.
    auto location = entry->location();
    if (!location) return failure(location.error());
    const auto folder = parent->location();
    if (!folder) return failure(folder.error());
    if (!same_comparison_key(*location, join_path(*folder, name))) {
        return failure(Error(kLinkNotFollowed, kLinkNotFollowedCode));
    }
    return entry;
}

Result<std::string> EntryHandle::read_up_to(std::size_t limit) const {
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        DWORD count = 0;
        if (!ReadFile(handle_.get(), bytes.data() + filled, static_cast<DWORD>(limit - filled), &count, nullptr)) {
            return failure(last_error_text());
        }
        if (count == 0) break;
        filled += count;
    }
    bytes.resize(filled);
    return bytes;
}

Result<std::size_t> EntryHandle::read_some(char* buffer, std::size_t size) const {
    DWORD count = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handle_.get(), buffer, asked, &count, nullptr)) return failure(last_error_text());
    return count;
}

Result<EntryHandle> EntryHandle::open_entry(const DirectoryEntry& entry, Purpose purpose) const {
    UNICODE_STRING name;
    name.Buffer = const_cast<wchar_t*>(entry.name.c_str());
    name.Length = name.MaximumLength = static_cast<USHORT>(entry.name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &name, 0, handle_.get(), nullptr);
    const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT |
                          (entry.attributes.is_directory() ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    IO_STATUS_BLOCK io;
    HANDLE opened = INVALID_HANDLE_VALUE;
    const ACCESS_MASK access = purpose == Purpose::Read && !entry.attributes.is_directory()
                                   ? FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
                                   : access_for_deletion(entry.attributes);
    const NTSTATUS status = NtCreateFile(&opened, access, &object, &io, nullptr, 0,
                                         kShareAll, FILE_OPEN, options, nullptr, 0);
    if (!NT_SUCCESS(status)) return failure(system_error_text(RtlNtStatusToDosError(status)));
    return EntryHandle(unique_file(opened));
}

Result<DirectoryListing> EntryHandle::list() const {
    // 64 KiB, aligned for the records inside.
    std::vector<std::uint64_t> buffer(8 * 1024);
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(buffer[0]));
    DirectoryListing listing;
    for (FILE_INFO_BY_HANDLE_CLASS query = FileFullDirectoryRestartInfo;; query = FileFullDirectoryInfo) {
        if (!GetFileInformationByHandleEx(handle_.get(), query, buffer.data(), size)) {
            const DWORD error = GetLastError();
            // A drive root lists no "." and "..": an empty one answers "not found".
            if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) return listing;
            if (query == FileFullDirectoryRestartInfo) return failure(system_error_text(error));
            listing.entry_error = system_error_text(error);
            return listing;
        }
        append_entries(reinterpret_cast<const std::byte*>(buffer.data()), listing);
    }
}

Result<std::wstring> EntryHandle::location() const {
    // A name and the record that points to it; the system answers the size it needs.
    std::vector<std::uint64_t> buffer(1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto size = static_cast<ULONG>(buffer.size() * sizeof(buffer[0]));
        ULONG needed = 0;
        const NTSTATUS status = NtQueryObject(handle_.get(), ObjectNameInformation, buffer.data(), size, &needed);
        if (NT_SUCCESS(status)) {
            const auto* name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
            return std::wstring(name->Name.Buffer, name->Name.Length / sizeof(wchar_t));
        }
        if (status != kInfoLengthMismatch && status != kBufferOverflow && status != kBufferTooSmall) {
            return failure(system_error_text(RtlNtStatusToDosError(status)));
        }
        buffer.resize(needed / sizeof(buffer[0]) + 64);
    }
    return failure(system_error_text(ERROR_MORE_DATA));
}

Result<FileAttributes> EntryHandle::attributes() const {
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle_.get(), FileBasicInfo, &info, sizeof(info))) return failure(last_error_text());
    return FileAttributes{info.FileAttributes};
}

Status EntryHandle::rename_within_folder(std::wstring_view new_name) const {
    // A name alone renames the entry within its own folder.
    return rename(nullptr, new_name, false);
}

Status EntryHandle::move_into(const EntryHandle& folder, std::wstring_view name) const {
    return rename(folder.handle_.get(), name, true);
}

Status EntryHandle::rename(void* folder, std::wstring_view name, bool replace) const {
    // The name is taken relative to the folder's handle, as the system's own
    // rename call takes it; the buffer holds the record and the name after it.
    std::vector<std::uint64_t> buffer((sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t)) / 8 + 1);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace;
    info->RootDirectory = folder;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    IO_STATUS_BLOCK io;
    const NTSTATUS status = NtSetInformationFile(handle_.get(), &io, info, static_cast<ULONG>(buffer.size() * 8),
                                                 kFileRenameInformation);
    if (!NT_SUCCESS(status)) return failure(system_error_text(RtlNtStatusToDosError(status)));
    return {};
}

bool EntryHandle::is_link(const FileAttributes& listed) const { return tessaly::is_link(handle_.get(), listed); }

Status EntryHandle::delete_itself(bool& posix_semantics) const {
    // POSIX semantics take the name away at once, even while another program
    // still holds the file open, so that its folder can go right after it; the
    // read-only bit is ignored rather than cleared, for every name of the file.
    // Windows 10 before 1809 offers the one but not the other: it takes the
    // classic way below.
    if (posix_semantics) {
        FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                       FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
        if (SetFileInformationByHandle(handle_.get(), kFileDispositionInfoEx, &posix, sizeof(posix))) return {};
        DWORD error = GetLastError();
        // A system that knows the semantics but not the flag for the read-only bit.
        if (error == ERROR_ACCESS_DENIED) {
            clear_readonly_of_single_name(handle_.get());
            posix.Flags &= ~FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
            if (SetFileInformationByHandle(handle_.get(), kFileDispositionInfoEx, &posix, sizeof(posix))) return {};
            error = GetLastError();
        }
        // Windows before 10 1709, file systems without these semantics, and Wine.
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
            return failure(system_error_text(error));
        }
        posix_semantics = false;
    }
    // Most entries are not read-only: the bit is looked at only when the delete is refused.
    FILE_DISPOSITION_INFO classic{TRUE};
    if (SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &classic, sizeof(classic))) return {};
    if (GetLastError() != ERROR_ACCESS_DENIED) return failure(last_error_text());
    clear_readonly_of_single_name(handle_.get());
    if (!SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &classic, sizeof(classic))) {
        return failure(last_error_text());
    }
    return {};
}

}  // namespace tessaly
