#include "session/board_claims.h"

#include <map>
#include <mutex>

namespace session {
namespace {

std::mutex claimsLock;
// Guarded by claimsLock. Never destroyed: a stream may still stop at the interpreter's exit, after the
// statics have gone.
std::map<std::int64_t, TStream*>& Claims() {
    static auto* claims = new std::map<std::int64_t, TStream*>;
    return *claims;
}

}  // namespace

bool ClaimBoard(std::int64_t board, TStream& stream) {
    std::lock_guard lock(claimsLock);
    return Claims().emplace(board, &stream).second;
}

void ReleaseBoard(std::int64_t board) {
    std::lock_guard lock(claimsLock);
    Claims().erase(board);
}

bool BoardClaimed(std::int64_t board) {
    std::lock_guard lock(claimsLock);
    return Claims().count(board) != 0;
}

TStream* StreamOn(std::int64_t board) {
    std::lock_guard lock(claimsLock);
    const auto found = Claims().find(board);
    return found == Claims().end() ? nullptr : found->second;
}

}  // namespace session
