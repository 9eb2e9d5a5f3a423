/*
 * Completes the default AppConfig with the page's files and the window icon from the executable's
 * resources, and fails as a whole when one of them cannot be found.
 */
#include "app/app_config.h"

#include "app/resource_ids.h"
#include "platform/resources.h"

namespace tessaly {
namespace {

struct AssetSource {
    const char* path;
    int resource_id;
    std::string_view mime;
};

// The paths become the keys under which the page asks for its files, so a renamed script or style
// has to change here too.
constexpr AssetSource kAssets[] = {
    {"/index.html", IDR_ASSET_INDEX_HTML, "text/html"},
    {"/assets/index-CgnLk3Gz.js", IDR_ASSET_SCRIPT, "text/javascript"},
    {"/assets/index-CRYBusP6.css", IDR_ASSET_STYLE, "text/css"},
};

}  // namespace

Result<AppConfig> build_app_config() {
    AppConfig config;
    for (const auto& asset : kAssets) {
        auto bytes = embedded_data(asset.resource_id);
        if (!bytes) return failure(std::string("page asset missing from the executable: ") + asset.path);
        config.assets.emplace(asset.path, PageAsset{asset.mime, *bytes});
    }
    const auto icon = embedded_data(IDR_WINDOW_ICON);
    // Four bytes for each RGBA pixel: 32 x 32 x 4 = 4096 bytes, and an icon of another size is
    // refused.
    const auto icon_bytes = static_cast<std::size_t>(config.window.icon_size) * config.window.icon_size * 4;
    if (!icon || icon->size() != icon_bytes) return failure("window icon missing from the executable");
    config.window.icon_rgba = *icon;
    return config;
}

}  // namespace tessaly
