// A board raises its interrupt at the crossing. Where the system lets a timed sleep end late to save
// wake-ups (Linux's timer slack: 50 us by default, applied to the futex behind a condition variable's
// timed wait, whatever the thread's policy), a waiter sleeping to the predicted crossing would see the
// interrupt that much later than the board raises it. While one lives, the calling thread's timed sleeps
// end as close to their deadline as the system can manage.
#pragma once

namespace kvx {

class ExactTimeouts {
  public:
    ExactTimeouts() noexcept;
    ~ExactTimeouts();
    ExactTimeouts(const ExactTimeouts&) = delete;
    ExactTimeouts& operator=(const ExactTimeouts&) = delete;

  private:
    long kept_;  // the thread's own setting, given back at the end
};

}  // namespace kvx
