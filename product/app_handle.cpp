/*
 * Packs a percentage and a copy of the text into one JSON event.
 */
#include "product/app_handle.h"

namespace tessaly {

void emit_progress(AppHandle& app, std::uint8_t percent, std::string_view text) {
    app.emit("installer:progress", to_json(ProgressPayload{percent, std::string(text)}));
}

}  // namespace tessaly
