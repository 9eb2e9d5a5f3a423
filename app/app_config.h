#pragma once
// The fixed configuration from which the shell is built.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "product/product.h"

namespace tessaly {

struct PageAsset {
    std::string_view mime;
    std::string_view bytes;  // embedded in the executable, valid for the life of the process
};

struct WindowConfig {
    std::string label = "main";
    std::wstring title = L"Tessaly\u5B89\u88C5\u5668";  // Tessaly安装器
    int inner_width = 920;  // logical pixels
    int inner_height = 600;
    bool resizable = false;
    bool decorations = false;
    bool shadow = true;
    // The page's own background colour (0xRRGGBB), shown until the page has drawn.
    std::uint32_t background_rgb = 0x101419;
    // The window and taskbar icon: icon_size x icon_size pixels of raw RGBA, rows top to bottom.
    int icon_size = 32;
    std::string_view icon_rgba;  // embedded in the executable, valid for the life of the process
};

struct AppConfig {
    std::string product_name = "Tessaly\u5B89\u88C5\u5668";
    std::string version = "1.0.0";
    std::string identifier = std::string(product::kSetupIdentifier);
    std::string start_page = "/index.html";
    WindowConfig window;
    // A web-view runtime folder shipped beside the executable; none: the installed runtime is used.
    std::optional<std::wstring> fixed_runtime_folder;
    // The page's files by the path under which the page asks for them.
    std::map<std::string, PageAsset, std::less<>> assets;
};

// Builds the configuration with the page's assets from the executable's resources.
Result<AppConfig> build_app_config();

}  // namespace tessaly
