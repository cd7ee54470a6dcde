// A wake-up that any thread gives and one thread takes, either by blocking on it or through an event loop
// that watches its handle (an eventfd on Linux, an event object on Windows). Giving it is one system call,
// with no lock and no allocation in our code, so the streaming thread may give it.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

class TWakeSignal {
  public:
    // Throws std::system_error if the system has no handle to give.
    TWakeSignal();
    ~TWakeSignal();
    TWakeSignal(const TWakeSignal&) = delete;
    TWakeSignal& operator=(const TWakeSignal&) = delete;

    // Makes the handle ready; several signals before a Clear count as one. Safe from any thread.
    void Signal() noexcept;
    // Takes every signal given so far: the handle is not ready until the next Signal.
    void Clear() noexcept;
    // Blocks until the handle is ready or timeout has passed; answers whether it is ready. It stays ready.
    bool Wait(std::chrono::milliseconds timeout) noexcept;

    // What an event loop watches: the file descriptor on Linux, the event's HANDLE on Windows.
    std::intptr_t NativeHandle() const noexcept { return handle_; }

  private:
    std::intptr_t handle_;
};

}  // namespace platform
