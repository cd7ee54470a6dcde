#include "session/board_claims.h"

#include <mutex>
#include <set>

namespace session {
namespace {

std::mutex claimsLock;
std::set<std::int64_t>& Claims() {
    // Never destroyed: a stream may still stop at the interpreter's exit, after the statics go.
    static auto* claims = new std::set<std::int64_t>;
    return *claims;
}

}  // namespace

bool ClaimBoard(std::int64_t board) {
    std::lock_guard lock(claimsLock);
    return Claims().insert(board).second;
}

void ReleaseBoard(std::int64_t board) {
    std::lock_guard lock(claimsLock);
    Claims().erase(board);
}

bool BoardClaimed(std::int64_t board) {
    std::lock_guard lock(claimsLock);
    return Claims().count(board) != 0;
}

}  // namespace session
