// A child program for the log tests: serves the named pipe \\.\pipe\NAME to one
// client, prints "ready", and once its standard input ends prints
// {"connected":B,"bytes":N}: whether a client opened the pipe and how many
// bytes it wrote into it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct PipeServer {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    volatile LONG connected = 0;
    volatile LONG bytes = 0;
};

DWORD WINAPI serve(void* parameter) {
    auto* server = static_cast<PipeServer*>(parameter);
    if (!ConnectNamedPipe(server->pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 0;
    InterlockedExchange(&server->connected, 1);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(server->pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        InterlockedExchangeAdd(&server->bytes, static_cast<LONG>(read));
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::wstring name = L"\\\\.\\pipe\\" + std::wstring(argv[1]);
    PipeServer server;
    server.pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0,
                                   nullptr);
    if (server.pipe == INVALID_HANDLE_VALUE) return 1;
    HANDLE thread = CreateThread(nullptr, 0, serve, &server, 0, nullptr);
    if (!thread) return 1;
    std::puts("ready");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    // A client that has connected has had its time to write before the input ended.
    WaitForSingleObject(thread, 1000);
    std::printf("{\"connected\":%s,\"bytes\":%ld}\n", server.connected ? "true" : "false", server.bytes);
    std::fflush(stdout);
    // The serving thread may still wait for a client that never came.
    ExitProcess(0);
}
