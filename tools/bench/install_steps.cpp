// Where the rest of an install goes beside the extraction: times, in one
// process, the steps that the installer runs after it, each on its own, over
// an installed folder: ending the product's processes, placing the uninstaller,
// writing the uninstall entry and creating both shortcuts (twice: the second
// time shows what the first paid for loading COM and the shell). Prints one
// JSON line of seconds.
//
// usage: install_steps.exe INSTALL_DIR UNINSTALLER_EXE
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "install/product_processes.h"
#include "install/shortcuts.h"
#include "install/uninstaller.h"
#include "install/uninstaller_placement.h"
#include "platform/path_components.h"
#include "product/product.h"

namespace tessaly {
namespace {

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

template <class F>
double timed(F step) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    step();
    return seconds_since(start);
}

}  // namespace
}  // namespace tessaly

int wmain(int argc, wchar_t** argv) {
    using namespace tessaly;
    if (argc != 3) {
        std::fprintf(stderr, "usage: install_steps.exe INSTALL_DIR UNINSTALLER_EXE\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    std::ifstream file(argv[2], std::ios::binary);
    const std::string uninstaller((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (uninstaller.empty()) {
        std::fprintf(stderr, "cannot read the uninstaller\n");
        return 2;
    }
    const std::wstring main = join_path(dir, product::kMainExecutable);

    const double processes = timed([&] { stop_product_processes(dir); });
    const double placement = timed([&] { (void)place_uninstaller(dir, uninstaller); });
    const double registry = timed([&] {
        (void)register_uninstall_entry(dir);
        register_uninstall_details(0);
    });
    auto create_shortcuts = [&] {
        (void)create_desktop_shortcut(main, dir, join_path(dir, product::kDesktopIconFileName));
        (void)create_shortcut(start_menu_shortcut_path(), main, dir, std::nullopt);
    };
    const double shortcuts = timed(create_shortcuts);
    // Once more: what is left once COM and the shell's DLLs are loaded.
    const double shortcuts_again = timed(create_shortcuts);
    std::printf("{\"processes\": %.4f, \"uninstaller\": %.4f, \"registry\": %.4f, \"shortcuts\": %.4f, "
                "\"shortcuts again\": %.4f}\n",
                processes, placement, registry, shortcuts, shortcuts_again);
    return 0;
}
