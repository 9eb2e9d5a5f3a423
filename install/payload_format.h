#pragma once
// The format of the payload that an executable carries. Each executable links
// one of payload_format_zip.cpp and payload_format_solid.cpp, chosen by the
// build's TESSALY_PAYLOAD_FORMAT, so that it holds the reader of its own
// format only.
#include <string_view>

#include "archive/payload_archive.h"
#include "platform/result.h"

namespace tessaly {

// Opens the embedded payload's bytes with the reader of the executable's format.
Result<PayloadArchive> open_payload_format(std::string_view bytes);

}  // namespace tessaly
