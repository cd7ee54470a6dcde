// The machine's own wake-up beside a stream: a thread that sleeps to an absolute deadline every millisecond
// and records how late it woke, at the streaming thread's priority where the system grants it (a normal
// thread on Windows, or where the real-time policy is refused). Its late wake-ups bound what any thread of
// this machine can promise: a FIFO's almost-empty level over them is the highest rate it can keep fed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/thread.h"
#include "platform/thread_priority.h"

namespace platform {

// What the probe found between its start and its end.
struct WakeupFigures {
    std::uint64_t wakeups = 0;  // one at least, once the thread has run
    // The lateness that 99.9 % of the wake-ups kept to, to the microsecond above; none without a wake-up.
    std::optional<double> p999Us;
    double maxUs = 0;
    PriorityGrant priority;  // what the thread was granted
    bool realTime = false;   // it ran under the real-time policy
};

class TWakeupProbe {
  public:
    static constexpr std::chrono::nanoseconds kInterval = std::chrono::milliseconds(1);

    // Starts the thread; throws std::system_error if none can be started.
    TWakeupProbe();
    // Ends the thread, should Finish not have done so.
    ~TWakeupProbe();
    TWakeupProbe(const TWakeupProbe&) = delete;
    TWakeupProbe& operator=(const TWakeupProbe&) = delete;

    // Ends the thread and returns its figures.
    WakeupFigures Finish();

  private:
    class TSleeper;
    TThread::Owner<TSleeper> sleeper_;
};

// The calls of the sleeper that differ between the systems.
namespace wakeup_sleep {
// Nanoseconds on the clock that SleepUntil sleeps on.
std::int64_t NowNs() noexcept;
// Sleeps until the clock reads deadline (at once if it has passed).
void SleepUntil(std::int64_t deadlineNs) noexcept;
// Gives the calling thread the priority the sleeper runs at, as far as the system allows.
PriorityGrant RaisePriority() noexcept;
}  // namespace wakeup_sleep

}  // namespace platform
