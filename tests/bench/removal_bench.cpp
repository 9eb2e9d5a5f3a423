// Times the uninstall's removal of one install directory and prints the figure:
// "removed {files} files in {ms} ms". Only the removal is timed, not Wine's start.
#include <windows.h>

#include <cstdio>

#include "platform/text.h"
#include "uninstall/install_dir_removal.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: removal_bench <install dir>\n", stderr);
        return 2;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const auto removed = tessaly::remove_install_dir(argv[1]);
    QueryPerformanceCounter(&end);
    if (!removed || !*removed) {
        std::fprintf(stderr, "not removed: %s\n", removed ? "folder remains" : removed.error().c_str());
        return 1;
    }
    std::printf("%.1f\n", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return 0;
}
