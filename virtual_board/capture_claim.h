// One capture path, one run: a capture takes its path for itself before it writes, so that the files of
// two runs never read as one and two processes never write into the same files. Not for Windows: the
// lock is a POSIX one (the cross builds have no capture).
#pragma once

#include <string>

namespace kvx {

// The first capture file, created (or kept, when replacing) and locked for this process.
struct CaptureClaim {
    int fd = -1;        // open for writing the first file; holds the lock while open
    std::string error;  // why the path was refused, when fd is -1
};

// Takes path for a new capture. Refused while another process holds it, or when path or one of its
// numbered siblings (path-1, path-2 …) exists, unless replace: then they are removed first. The lock
// goes with the open file, so a second capture to the path in the same process is refused too.
CaptureClaim claimCapturePath(const std::string& path, bool replace);

// Gives the path up; unused (its first file never begun), the empty file the claim made goes too.
void releaseCapturePath(const std::string& path, int fd, bool unused);

}  // namespace kvx
