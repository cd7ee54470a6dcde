/*
 * Records each message handed to the platform's message sink in a list guarded by a mutex. Every
 * reader first calls platform::DeliverPosted, so that messages still queued reach Post before the
 * list is copied, counted or emptied.
 */
#include "tests/support/recording_window.h"

#include <mutex>

namespace {

// A namespace-scope object, so its constructor registers it with the platform before any test
// runs.
class RecordingSink final : public platform::MessageSink {
  public:
    RecordingSink() { platform::SetMessageSink(this); }

    void Post(const platform::TMessage& message) noexcept override {
        std::lock_guard guard(lock);
        posted.push_back(message);
    }

    std::mutex lock;
    std::vector<platform::TMessage> posted;  // guarded by lock
};

// Installed for the whole test program, from before the first test.
RecordingSink sink;

}  // namespace

std::vector<platform::TMessage> recording_window::Posted() {
    platform::DeliverPosted();
    std::lock_guard guard(sink.lock);
    // Returns a copy made under the lock, so the caller can keep reading it while other threads
    // post.
    return sink.posted;
}

void recording_window::Clear() {
    platform::DeliverPosted();
    std::lock_guard guard(sink.lock);
    sink.posted.clear();
}

std::size_t recording_window::Count() {
    platform::DeliverPosted();
    std::lock_guard guard(sink.lock);
    return sink.posted.size();
}
