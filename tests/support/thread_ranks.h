// Ranks that are threads of one process: what a stage sharing its work over MPI ranks does,
// tested without a launcher. Their exchange joins the ranks' bytes through shared memory.
#pragma once

#include <algorithm>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "base/rank_exchange.h"

namespace lodmatch::testing {

// Runs `body(ranks)` on `count` threads at once, thread r as rank r of `count`.
template <typename Body>
void runAsThreadRanks(int32_t count, Body body) {
    std::barrier meeting(count);
    std::vector<std::span<const std::byte>> posted(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    for (int32_t rank = 0; rank < count; ++rank) {
        threads.emplace_back([&, rank] {
            RankExchange ranks;
            ranks.rank = rank;
            ranks.size = count;
            ranks.join = [&, rank](std::span<const std::byte> mine, bool toAll,
                                   const RankExchange::Room& room) {
                posted[static_cast<std::size_t>(rank)] = mine;
                meeting.arrive_and_wait();
                if (toAll || rank == 0) {
                    int64_t total = 0;
                    for (const auto& bytes : posted) total += static_cast<int64_t>(bytes.size());
                    std::byte* at = room(total);
                    for (const auto& bytes : posted) {
                        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
                        at += bytes.size();
                    }
                }
                // No rank's bytes go away while another still copies them.
                meeting.arrive_and_wait();
            };
            ranks.raiseToHighest = [&, rank](std::span<float> values) {
                posted[static_cast<std::size_t>(rank)] = std::as_bytes(values);
                meeting.arrive_and_wait();
                std::vector<float> highest(values.begin(), values.end());
                for (const auto& bytes : posted) {
                    const auto* other = reinterpret_cast<const float*>(bytes.data());
                    for (std::size_t i = 0; i < highest.size(); ++i)
                        highest[i] = std::max(highest[i], other[i]);
                }
                meeting.arrive_and_wait();
                std::copy(highest.begin(), highest.end(), values.begin());
            };
            body(ranks);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace lodmatch::testing
