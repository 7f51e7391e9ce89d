// Running work on several threads at once, safely: every thread that starts is joined, an
// exception thrown on a worker reaches the caller, and a thread the system cannot start is a
// data failure (exit 1) rather than an abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lodmatch {

// Runs body(0) .. body(count - 1), each on its own thread (on the calling thread when count is
// 1), and returns when all have ended. Rethrows the first worker's exception, in index order.
void runOnThreads(int32_t count, const std::function<void(int32_t index)>& body);

// Runs body(begin, end, share) over items [0, count) cut into contiguous shares, one a thread,
// at most `threads` of them and each at least `grain` items (one share for a small count).
void runOverShares(
    std::size_t count, int32_t threads,
    const std::function<void(std::size_t begin, std::size_t end, int32_t share)>& body,
    std::size_t grain = 4096);

// Runs body(begin, end, thread) over items [0, count) in contiguous pieces of `piece` items
// (the last may be shorter), on `threads` threads that each take the next piece left as they
// finish one: work whose cost varies from item to item keeps every thread busy to the end.
// `thread` names the thread running the piece, 0 .. threads - 1. With one thread, or items
// that fit one piece, the whole range is one call on the calling thread.
void runInPieces(
    std::size_t count, int32_t threads, std::size_t piece,
    const std::function<void(std::size_t begin, std::size_t end, int32_t thread)>& body);

}  // namespace lodmatch
