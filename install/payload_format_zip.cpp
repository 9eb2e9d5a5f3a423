/*
 * Binds the payload opener to the zip reader at link time.
 */
#include "install/payload_format.h"

namespace tessaly {

Result<PayloadArchive> open_payload_format(std::string_view bytes) { return PayloadArchive::open_zip(bytes); }

}  // namespace tessaly
