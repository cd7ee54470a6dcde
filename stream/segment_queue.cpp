/*
 * Holds the segments behind one mutex that guards every field, with one condition variable
 * notified after each change once the lock is released. Append and Replace number segments from
 * next_ in call order. Take moves the front segment into reading_, and Replace copies reading_
 * into ending_, so EndRequested matches only the segment that was being read when the replace
 * came.
 */
#include "stream/segment_queue.h"

#include <stdexcept>

TSegmentQueue::TId TSegmentQueue::Append(const TSegment& segment) {
    TId id;
    {
        std::lock_guard lock(lock_);
        if (closed_) throw std::logic_error("the stream takes no more segments: its input is closed");
        id = next_++;
        waiting_.push_back({segment, id});
    }
    changed_.notify_all();
    return id;
}

TSegmentQueue::TId TSegmentQueue::Replace(const TSegment& segment) {
    TId id;
    {
        std::lock_guard lock(lock_);
        if (closed_) throw std::logic_error("the stream takes no more segments: its input is closed");
        id = next_++;
        waiting_.clear();
        waiting_.push_back({segment, id});
        // With no segment being read, ending_ becomes empty, and EndRequested then matches no id,
        // so the new segment simply follows.
        ending_ = reading_;
    }
    changed_.notify_all();
    return id;
}

void TSegmentQueue::Close() {
    {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool TSegmentQueue::Closed() const {
    std::lock_guard lock(lock_);
    return closed_;
}

std::optional<TSegmentQueue::TTaken> TSegmentQueue::Take(const std::function<void()>& idle) {
    std::unique_lock lock(lock_);
    // idle runs with the lock released, so a call from it back into the queue does not deadlock;
    // the wait below checks its condition again, so a segment appended meanwhile is not missed.
    if (waiting_.empty() && !closed_ && !stopped_) {
        lock.unlock();
        idle();
        lock.lock();
    }
    changed_.wait(lock, [this] { return !waiting_.empty() || closed_ || stopped_; });
    if (stopped_ || waiting_.empty()) {
        reading_.reset();
        return std::nullopt;
    }
    TTaken taken = waiting_.front();
    waiting_.pop_front();
    reading_ = taken.Id;
    return taken;
}

bool TSegmentQueue::EndRequested(TId id) const {
    std::lock_guard lock(lock_);
    return ending_ == id;
}

void TSegmentQueue::Stop() {
    {
        std::lock_guard lock(lock_);
        stopped_ = true;
    }
    changed_.notify_all();
}
