// A child program for the unattended tests: holds the one-setup claim named by
// its argument, as a running setup does, writes "held" to standard output and
// keeps the claim until its standard input ends.
#include <windows.h>

#include <string>

#include "platform/single_instance.h"
#include "platform/text.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const auto claim = tessaly::SingleInstance::claim(tessaly::to_utf8(argv[1]));
    if (!claim) return 1;
    DWORD count = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &count, nullptr);
    char buffer[64];
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &count, nullptr) && count > 0) {
    }
    return 0;
}
