/*
 * Claims a capture path for one run. claimCapturePath creates or opens the first file, takes an
 * exclusive non-blocking flock on it, then gathers the path itself and its numbered siblings as an
 * earlier run's files, all under that lock. Without replace, any such file refuses the claim; with
 * replace, the siblings are unlinked and the first file is truncated. releaseCapturePath gives the
 * claim up and deletes the first file only when told it is unused. Each refusal comes back as fd
 * -1 and a message that includes the system's reason.
 */
#include "virtual_board/capture_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "virtual_board/wav_capture.h"

namespace kvx {

namespace {

std::string quotedPath(const std::string& path) { return "\"" + path + "\""; }

std::string systemReason(int error) { return std::strerror(error); }

// The numbered siblings of path that exist in its folder.
std::vector<std::string> existingSiblings(const std::string& path) {
    // The folder keeps its trailing slash so that names from readdir can be appended to it; a path
    // with no slash is searched in "." and compared as bare names.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string candidate = slash == std::string::npos ? entry->d_name : folder + entry->d_name;
        // captureIndexOf gives 0 for anything but path with a number of 1 or more, so the path
        // itself, "." and ".." are left out.
        if (captureIndexOf(path, candidate) > 0) found.push_back(candidate);
    }
    closedir(dir);
    // Sorted so the message names the same first file every time; the order is lexical, so
    // "cap-10.wav" comes before "cap-2.wav".
    std::sort(found.begin(), found.end());
    return found;
}

std::string earlierRunText(const std::string& path, const std::vector<std::string>& files) {
    std::string text = "the capture " + quotedPath(path) + " would mix with an earlier run's files (" +
                       quotedPath(files.front());
    if (files.size() > 1) {
        char more[48];
        // For example, three files give " and 2 more".
        std::snprintf(more, sizeof more, " and %zu more", files.size() - 1);
        text += more;
    }
    return text + "): remove them, or set KORVEX_VIRTUAL_CAPTURE_REPLACE=1 to replace them";
}

}  // namespace

CaptureClaim claimCapturePath(const std::string& path, bool replace) {
    bool existed = false;
    // O_EXCL tells a file this call created apart from one left by an earlier run; existed later
    // decides whether a release may delete it.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        existed = true;
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) return {-1, "cannot write the capture " + quotedPath(path) + ": " + systemReason(errno)};
    // Taken before anything is looked at or removed, so that a second process neither mixes nor replaces.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close can overwrite it.
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return {-1, "another capture is writing to " + quotedPath(path)};
        return {-1, "cannot lock the capture " + quotedPath(path) + ": " + systemReason(error)};
    }
    std::vector<std::string> earlier = existingSiblings(path);
    // The path itself goes first, so the message names it before its siblings.
    if (existed) earlier.insert(earlier.begin(), path);
    if (!earlier.empty() && !replace) {
        // When the file did not exist before, the empty file this call created is removed again.
        releaseCapturePath(path, fd, !existed);
        return {-1, earlierRunText(path, earlier)};
    }
    for (const std::string& file : earlier) {
        // The first file is kept open and only truncated, so its lock stays held; ENOENT counts as
        // already removed.
        if (file != path && unlink(file.c_str()) != 0 && errno != ENOENT) {
            const std::string reason = systemReason(errno);
            releaseCapturePath(path, fd, false);
            return {-1, "cannot replace the capture " + quotedPath(file) + ": " + reason};
        }
    }
    // Emptying the first file means a replaced earlier capture leaves nothing behind in it.
    if (ftruncate(fd, 0) != 0) {
        const std::string reason = systemReason(errno);
        releaseCapturePath(path, fd, !existed);
        return {-1, "cannot write the capture " + quotedPath(path) + ": " + reason};
    }
    return {fd, {}};
}

void releaseCapturePath(const std::string& path, int fd, bool unused) {
    // fd -1, as a refused claim returns, makes this a no-op.
    if (fd < 0) return;
    // Still under the lock: no other process can have taken the file meanwhile.
    if (unused) unlink(path.c_str());
    // Closing the descriptor also drops the flock.
    close(fd);
}

}  // namespace kvx
