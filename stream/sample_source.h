// Where the sample player's frames come from: a decoded file, a raw stream, or a test's table. Read only
// by the player's reader thread, never by the streaming thread.
#pragma once

#include <cstddef>

#include "stream/sample_codes.h"

class TSampleSource {
  public:
    virtual ~TSampleSource() = default;

    virtual samples::TSampleKind Kind() const = 0;
    // 1 to 4.
    virtual int Channels() const = 0;

    struct TRead {
        std::size_t frames = 0;  // whole frames now in the buffer
        bool end = false;        // the input has no more frames after these
    };
    // Reads up to frames interleaved frames of Kind() into samples. A source that has nothing yet returns
    // no frames and no end after a short wait (some tens of milliseconds), so the reader can see a stop.
    // Throws on a read error, with the text the user sees.
    virtual TRead Read(void* samples, std::size_t frames) = 0;

    // Back to the first frame for another pass; false if the source cannot go back (a stream).
    virtual bool Rewind() = 0;
};
