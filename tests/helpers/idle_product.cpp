// A stand-in for a running copy of the product: waits until it is ended.
#include <windows.h>

int wmain() {
    Sleep(INFINITE);
    return 0;
}
