// Sorting a vector on several threads: each sorts a contiguous chunk, then chunks are merged
// pairwise, the merges of one round side by side. For a strict total order the result is what
// std::sort gives, on any number of threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/worker_threads.h"

namespace lodmatch {

template <typename T, typename Less>
void sortOnThreads(std::vector<T>& items, Less less, int32_t threads) {
    // Below this many items a chunk a thread does not pay for the merges.
    constexpr std::size_t leastPerChunk = std::size_t{1} << 16;
    std::size_t chunks = 1;
    while (chunks * 2 <= static_cast<std::size_t>(std::max(threads, 1)) &&
           items.size() / (chunks * 2) >= leastPerChunk) {
        chunks *= 2;
    }
    if (chunks == 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t c = 0; c <= chunks; ++c) bounds[c] = items.size() * c / chunks;
    const auto at = [&](std::vector<T>& in, std::size_t c) {
        return in.begin() + static_cast<std::ptrdiff_t>(bounds[c]);
    };
    runOnThreads(static_cast<int32_t>(chunks), [&](int32_t c) {
        const auto k = static_cast<std::size_t>(c);
        std::sort(at(items, k), at(items, k + 1), less);
    });
    std::vector<T> other(items.size());
    std::vector<T>* from = &items;
    std::vector<T>* to = &other;
    for (std::size_t width = 1; width < chunks; width *= 2) {
        runOnThreads(static_cast<int32_t>(chunks / (2 * width)), [&](int32_t pair) {
            const std::size_t first = static_cast<std::size_t>(pair) * 2 * width;
            std::merge(at(*from, first), at(*from, first + width), at(*from, first + width),
                       at(*from, first + 2 * width), at(*to, first), less);
        });
        std::swap(from, to);
    }
    if (from != &items) items.swap(*from);
}

}  // namespace lodmatch
