#pragma once
// What a failure means, read from its system error code: the message is in the
// system's language and decides nothing.
#include "platform/result.h"

namespace tessaly {

// Another program holds the entry for a moment (an antivirus scanner, the
// search indexer, a program that is just closing, a delete still pending):
// the same step may succeed a little later.
bool is_passing_hold(const Error& error);

// The drive has no room left.
bool is_disk_full(const Error& error);

// Nothing is at the path, or a folder on the way is not there.
bool is_missing(const Error& error);

// Waits before the given retry (1 for the first); the waits of all retries add up to about a second.
void wait_before_retry(int retry);

// How many times a step held by another program is tried in all.
inline constexpr int kHeldAttempts = 8;

// Runs the step until it succeeds, fails for another reason than a passing
// hold, or has been tried kHeldAttempts times; answers its last outcome.
template <class Step>
auto retry_while_held(Step step) -> decltype(step()) {
    auto outcome = step();
    for (int retry = 1; !outcome && retry < kHeldAttempts && is_passing_hold(outcome.error()); ++retry) {
        wait_before_retry(retry);
        outcome = step();
    }
    return outcome;
}

}  // namespace tessaly
