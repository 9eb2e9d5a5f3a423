#pragma once
// Messages on their way to the page from any thread, delivered together on the
// window's thread. A thread's message queue holds a bounded number of posted
// messages and a failed post is lost, so the window is woken once for a batch
// instead of once a message, and of a stream of events of one name only the
// newest pending one is kept: a long run of progress can never push an answer
// or the final event out.
#include <deque>
#include <string>
#include <vector>

#include "platform/slim_lock.h"

namespace tessaly {

class PageOutbox {
public:
    // Queues a message that is always delivered. True when the window's thread
    // must be woken for it (no wake-up is on its way yet).
    bool push(std::string text) { return push_entry({std::string(), std::move(text)}); }

    // Queues an event that supersedes a pending event of the same name; the
    // newest is delivered after everything queued before it.
    bool push_latest(std::string name, std::string text) { return push_entry({std::move(name), std::move(text)}); }

    // Everything queued, oldest first; the next push wakes the window again.
    std::vector<std::string> take();

    // The wake-up could not be posted: the next push tries again.
    void wake_failed();

private:
    struct Entry {
        std::string name;  // empty: never superseded
        std::string text;
    };
    bool push_entry(Entry entry);

    SlimLock lock_;
    std::deque<Entry> pending_;
    bool wake_posted_ = false;
};

}  // namespace tessaly
