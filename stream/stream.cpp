/*
 * Builds a stream in one of two ways. The default constructor allocates a TOwned holding its own
 * state, margin, tap and post queue and points the accessors at them. The window's constructor
 * points them at the process-wide objects and owns nothing.
 */
#include "stream/stream.h"

#include "stream/drain_timer.h"

struct TStream::TOwned {
    TStreamState state;
    TStreamMargin margin;
    TWordTap tap;
    platform::TPostQueue posts;
};

TStream::TStream()
    : own_(std::make_unique<TOwned>()),
      state_(&own_->state),
      margin_(&own_->margin),
      tap_(&own_->tap),
      posts_(&own_->posts) {}

TStream::TStream(TWindowTag)
    : state_(&StreamState), margin_(&StreamMargin), tap_(&WordTap), posts_(&platform::MainWindowQueue()) {}

TStream::~TStream() = default;

TStream& TStream::Window() {
    // Never destroyed, so that it outlives every use at the end of the program.
    static TStream* window = new TStream(TWindowTag{});
    return *window;
}

TDrainTimer& TStream::DrainTimer() noexcept {
    return drainTimer_ != nullptr ? *drainTimer_ : ProcessDrainTimer();
}
