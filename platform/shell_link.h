#pragma once
// Windows shell shortcuts (.lnk files) through the Shell Link object.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

struct ShellLinkFields {
    std::wstring target;
    std::wstring working_directory;
    std::wstring icon_file;
    int icon_index = 0;
};

// Saves a shortcut at `link` (overwriting any file there) with these fields and
// the Shell Link object's defaults for everything else. COM is initialised for
// the call alone. A failure is the COM failure's text: the system's description
// and the result code in parentheses.
Status save_shell_link(std::wstring_view link, const ShellLinkFields& fields);

// The fields of an existing shortcut, read back the same way.
Result<ShellLinkFields> load_shell_link(std::wstring_view link);

// The file that an Internet shortcut (.url) opens: the path of its URL value when
// that is a file: URL; nothing for any other address or an unreadable file.
std::optional<std::wstring> internet_shortcut_file(std::wstring_view shortcut);

}  // namespace tessaly
