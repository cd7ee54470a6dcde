// The segments a player plays one after another: appended and replaced by the control side, taken by the
// player's reader thread. The streaming thread never touches it, so its lock is shared by threads that may
// wait (the control side and the reader) and no one else.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "stream/sample_source.h"

// One source played `repeat` times in a row (none: for ever, until a replace ends it).
struct TSegment {
    TSampleSource* Source = nullptr;
    std::optional<std::uint64_t> Repeat;
};

class TSegmentQueue {
  public:
    // The number each segment is known by: 0 for the first one appended, then 1, 2, ... in the order of
    // Append and Replace.
    using TId = std::uint64_t;

    // Control side. Both throw std::logic_error, with nothing changed, once the queue is closed.
    TId Append(const TSegment& segment);
    // The segment being read ends at the end of its current pass; the segments still waiting are dropped
    // and this one follows. With none being read it is simply appended.
    TId Replace(const TSegment& segment);
    // No segment comes after those queued: the input ends with the last of them.
    void Close();
    bool Closed() const;

    // Reader thread: the next segment, waiting while the queue is open and empty (idle() is called once
    // before such a wait); none once the queue is closed and empty, or after Wake(stop).
    struct TTaken {
        TSegment Segment;
        TId Id = 0;
    };
    std::optional<TTaken> Take(const std::function<void()>& idle);
    // Reader thread, at the end of a pass of segment id: a replace has asked it to end.
    bool EndRequested(TId id) const;
    // Releases a Take that waits, for good: the reader is stopping.
    void Stop();

  private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<TTaken> waiting_;
    TId next_ = 0;
    std::optional<TId> reading_;  // the segment the reader took last, until it takes another
    std::optional<TId> ending_;   // the one a replace asked to end
    bool closed_ = false;
    bool stopped_ = false;
};
