/*
 * Turns the 64-bit blocking keys of two sides into dense numbers shared by both, then inverts each
 * side's lists so that a key leads to its subjects. Numbering runs first, in one pass or in two
 * halves split by the keys' top bit; a second pass puts the halves' numbers into one range, and
 * only then can the counting sort use them as indexes. The threads share the output arrays but
 * write separate elements, so these are sized before the threads start.
 */
#include "unsupervised/key_lists.h"

#include <algorithm>
#include <array>

#include "base/hash_map.h"
#include "base/worker_threads.h"

namespace lodmatch {
namespace {

// The lists of one side from its subjects' key numbers: subjects come out ascending within each
// key (a counting sort by key number).
void gatherByKey(KeyLists& lists, std::size_t numbers) {
    lists.keyStart.assign(numbers + 1, 0);
    // Counts land one place to the right, so the running sum turns them into starts. With three
    // keys, subject 0 holding 0 and 2 and subject 1 holding 2, keyStart becomes 0, 1, 1, 3 and
    // keySubjects 0, 0, 1.
    for (int32_t number : lists.subjectKeys) ++lists.keyStart[static_cast<std::size_t>(number) + 1];
    for (std::size_t k = 1; k < lists.keyStart.size(); ++k)
        lists.keyStart[k] += lists.keyStart[k - 1];
    // A moving copy, so keyStart itself keeps the starts.
    LargeVector<int64_t> next(lists.keyStart.begin(), lists.keyStart.end() - 1);
    lists.keySubjects.resize(lists.subjectKeys.size());
    for (std::size_t subject = 0; subject + 1 < lists.subjectStart.size(); ++subject) {
        for (int64_t i = lists.subjectStart[subject]; i < lists.subjectStart[subject + 1]; ++i) {
            const auto number =
                static_cast<std::size_t>(lists.subjectKeys[static_cast<std::size_t>(i)]);
            lists.keySubjects[static_cast<std::size_t>(next[number]++)] =
                static_cast<int32_t>(subject);
        }
    }
}

}  // namespace

SubjectKeys SubjectKeys::join(std::vector<SubjectKeys>& parts) {
    if (parts.size() == 1) return std::move(parts[0]);
    SubjectKeys out;
    std::size_t keys = 0;
    std::size_t subjects = 0;
    for (const SubjectKeys& part : parts) {
        keys += part.keys.size();
        subjects += part.subjects();
    }
    out.keys.reserve(keys);
    out.start.reserve(subjects + 1);
    for (SubjectKeys& part : parts) {
        const auto offset = static_cast<int64_t>(out.keys.size());
        out.keys.insert(out.keys.end(), part.keys.begin(), part.keys.end());
        // Entry 0 is skipped because `out.start` already begins with 0: starts 0, 2, 5 and 0, 3
        // join to 0, 2, 5, 8.
        for (std::size_t i = 1; i < part.start.size(); ++i)
            out.start.push_back(offset + part.start[i]);
        part = SubjectKeys{};
    }
    return out;
}

NumberedKeys numberKeys(const SubjectKeys& sourceKeys, const SubjectKeys& targetKeys,
                        int32_t threads) {
    NumberedKeys out;
    const std::array<const SubjectKeys*, 2> keys = {&sourceKeys, &targetKeys};
    const std::array<KeyLists*, 2> lists = {&out.sources, &out.targets};
    for (std::size_t side = 0; side < 2; ++side) {
        KeyLists& list = *lists[side];
        list.subjectStart.assign(keys[side]->start.begin(), keys[side]->start.end());
        list.subjectKeys.resize(keys[side]->keys.size());
    }
    const bool halves = threads > 1;
    std::array<std::vector<uint64_t>, 2> halfKeys;  // each half's keys by local number
    const auto numberHalf = [&](std::size_t half, std::size_t side, std::size_t subject,
                                std::size_t nextSubject, LargeHashMap<uint64_t, int32_t>& numbers) {
        // The next subject's keys lie anywhere in the map: their slots are fetched while this
        // subject's are looked up.
        if (nextSubject < keys[side]->subjects()) {
            for (const uint64_t key : keys[side]->of(nextSubject)) {
                if (!halves || key >> 63 == half) numbers.prefetch(key);
            }
        }
        const std::span<const uint64_t> subjectKeys = keys[side]->of(subject);
        int32_t* written = lists[side]->subjectKeys.data() + lists[side]->subjectStart[subject];
        for (std::size_t k = 0; k < subjectKeys.size(); ++k) {
            const uint64_t key = subjectKeys[k];
            if (halves && key >> 63 != half) continue;
            const auto [found, added] =
                numbers.try_emplace(key, static_cast<int32_t>(halfKeys[half].size()));
            if (added) halfKeys[half].push_back(key);
            // Position k is kept, so numbers stay in the subject's key order whichever thread
            // writes them. The second half stores n as -n - 1, which keeps even 0 apart from the
            // first half's numbers.
            written[k] = half == 0 ? found->second : -found->second - 1;
        }
    };
    // On generated person data a fifth of the keys held are distinct: room for that many from
    // the start spares the maps most of their regrowth (too little room only costs regrowth).
    const auto held =
        static_cast<std::size_t>(out.sources.subjectStart.back() + out.targets.subjectStart.back());
    runOnThreads(halves ? 2 : 1, [&](int32_t half) {
        LargeHashMap<uint64_t, int32_t> numbers;
        numbers.reserve(held / 5 / (halves ? 2 : 1));
        if (half == 0) {
            for (std::size_t side = 0; side < 2; ++side) {
                for (std::size_t subject = 0; subject < keys[side]->subjects(); ++subject)
                    numberHalf(0, side, subject, subject + 1, numbers);
            }
        } else {
            for (std::size_t side = 2; side-- > 0;) {
                // At subject 0 the next index wraps to the largest value, which the range test in
                // numberHalf turns away, so nothing is fetched.
                for (std::size_t subject = keys[side]->subjects(); subject-- > 0;)
                    numberHalf(1, side, subject, subject - 1, numbers);
            }
        }
    });
    // Read before the move below empties the list.
    const auto firstHalf = static_cast<int32_t>(halfKeys[0].size());
    out.keyOfNumber = std::move(halfKeys[0]);
    out.keyOfNumber.insert(out.keyOfNumber.end(), halfKeys[1].begin(), halfKeys[1].end());
    // Swapped with an empty vector because clear would keep the memory.
    std::vector<uint64_t>().swap(halfKeys[1]);
    // Each side's lists on a thread of their own.
    runOnThreads(halves ? 2 : 1, [&](int32_t index) {
        for (std::size_t side = 0; side < 2; ++side) {
            if (halves && static_cast<std::size_t>(index) != side) continue;
            for (int32_t& number : lists[side]->subjectKeys) {
                // Undoes -n - 1 and shifts: with 10 keys in the first half, local number 3 was
                // stored as -4 and becomes 10 + 4 - 1 = 13.
                if (number < 0) number = firstHalf - number - 1;
            }
            gatherByKey(*lists[side], out.keyOfNumber.size());
        }
    });
    return out;
}

int64_t holders(const KeyLists& lists, std::size_t k) {
    // A number past the end, or lists never gathered, counts as held by nobody.
    return k + 1 < lists.keyStart.size() ? lists.keyStart[k + 1] - lists.keyStart[k] : 0;
}

}  // namespace lodmatch
