/*
 * Guards the queue and the wake-up flag with one lock, so that a push either joins the batch that
 * take is about to collect or asks for a new wake-up.
 */
#include "shell/webview/page_outbox.h"

#include <algorithm>
#include <mutex>

namespace tessaly {

bool PageOutbox::push_entry(Entry entry) {
    std::lock_guard lock(lock_);
    if (!entry.name.empty()) {
        // Erasing before appending moves the event to the back: a, p1, b and then p2 leaves a, b,
        // p2.
        std::erase_if(pending_, [&](const Entry& queued) { return queued.name == entry.name; });
    }
    pending_.push_back(std::move(entry));
    const bool wake = !wake_posted_;
    wake_posted_ = true;
    return wake;
}

std::vector<std::string> PageOutbox::take() {
    std::lock_guard lock(lock_);
    std::vector<std::string> texts;
    texts.reserve(pending_.size());
    for (auto& entry : pending_) texts.push_back(std::move(entry.text));
    pending_.clear();
    wake_posted_ = false;
    return texts;
}

void PageOutbox::wake_failed() {
    std::lock_guard lock(lock_);
    wake_posted_ = false;
}

}  // namespace tessaly
