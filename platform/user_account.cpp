/*
 * Identifies a process's account by the user SID in its token, compared with the well-known
 * service SIDs or with this process's own.
 */
#include "platform/user_account.h"

#include <windows.h>

#include <vector>

namespace tessaly {
namespace {

// The TOKEN_USER of a process's token; empty when it cannot be read.
std::vector<unsigned char> token_user(HANDLE process) {
    unique_handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) return {};
    DWORD size = 0;
    // Called without a buffer only to learn the size, which covers the structure and the SID
    // stored behind it.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    return buffer;
}

// The SID lies inside the buffer: `user` must not be empty and must outlive the returned pointer.
PSID user_sid(std::vector<unsigned char>& user) {
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

}  // namespace

ProcessAccount current_process_account() {
    auto user = token_user(GetCurrentProcess());
    if (user.empty()) return ProcessAccount::Person;
    const PSID sid = user_sid(user);
    if (IsWellKnownSid(sid, WinLocalSystemSid)) return ProcessAccount::LocalSystem;
    if (IsWellKnownSid(sid, WinLocalServiceSid)) return ProcessAccount::LocalService;
    if (IsWellKnownSid(sid, WinNetworkServiceSid)) return ProcessAccount::NetworkService;
    return ProcessAccount::Person;
}

bool runs_as_current_user(HANDLE process) {
    auto own = token_user(GetCurrentProcess());
    auto other = token_user(process);
    // The empty checks must come first, since user_sid() reads the buffer unchecked.
    return !own.empty() && !other.empty() && EqualSid(user_sid(own), user_sid(other));
}

}  // namespace tessaly
