#include "unsupervised/key_lists.h"

#include <algorithm>
#include <array>

#include "base/hash_map.h"
#include "base/worker_threads.h"

namespace lodmatch {
namespace {

// Key numbering takes at most 2^4 parts: beyond, every part's pass over all the keys costs more
// than its share of the hashing saves.
constexpr int32_t maximumPartBits = 4;

// The lists of one side from its subjects' key numbers: subjects come out ascending within each
// key (a counting sort by key number). Each range of key numbers (`bounds`, one range a
// thread) is counted and filled by a thread of its own, which passes over every subject and
// writes only its range's part of the lists: the same lists, on any number of ranges.
void gatherByKey(KeyLists& lists, const std::vector<int32_t>& bounds) {
    const std::size_t numbers = static_cast<std::size_t>(bounds.back());
    const auto ranges = static_cast<int32_t>(bounds.size() - 1);
    lists.keyStart.assign(numbers + 1, 0);
    const auto inRange = [&](int32_t range, int32_t number) {
        return number >= bounds[static_cast<std::size_t>(range)] &&
               number < bounds[static_cast<std::size_t>(range) + 1];
    };
    runOnThreads(ranges, [&](int32_t range) {
        for (int32_t number : lists.subjectKeys) {
            if (ranges == 1 || inRange(range, number))
                ++lists.keyStart[static_cast<std::size_t>(number) + 1];
        }
    });
    for (std::size_t k = 1; k < lists.keyStart.size(); ++k)
        lists.keyStart[k] += lists.keyStart[k - 1];
    LargeVector<int64_t> next(lists.keyStart.begin(), lists.keyStart.end() - 1);
    lists.keySubjects.resize(lists.subjectKeys.size());
    lists.keySpans.resize(lists.subjectKeys.size());
    runOnThreads(ranges, [&](int32_t range) {
        for (std::size_t subject = 0; subject + 1 < lists.subjectStart.size(); ++subject) {
            for (int64_t i = lists.subjectStart[subject]; i < lists.subjectStart[subject + 1];
                 ++i) {
                const int32_t number = lists.subjectKeys[static_cast<std::size_t>(i)];
                if (ranges > 1 && !inRange(range, number)) continue;
                const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(number)]++);
                lists.keySubjects[at] = static_cast<int32_t>(subject);
                lists.keySpans[at] = lists.subjectSpans[static_cast<std::size_t>(i)];
            }
        }
    });
}

}  // namespace

SubjectKeys SubjectKeys::join(std::vector<SubjectKeys>& parts) {
    if (parts.size() == 1) return std::move(parts[0]);
    SubjectKeys out;
    // Where each part's keys and subjects go; then every part is copied on a thread of its own
    // (fresh pages cost the most to fill, and the threads fill theirs side by side).
    std::vector<std::size_t> keysAt(parts.size() + 1, 0);
    std::vector<std::size_t> subjectsAt(parts.size() + 1, 0);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        keysAt[p + 1] = keysAt[p] + parts[p].keys.size();
        subjectsAt[p + 1] = subjectsAt[p] + parts[p].subjects();
    }
    out.keys.resize(keysAt.back());
    out.start.resize(subjectsAt.back() + 1);
    out.start[0] = 0;
    runOnThreads(static_cast<int32_t>(parts.size()), [&](int32_t index) {
        const auto p = static_cast<std::size_t>(index);
        SubjectKeys& part = parts[p];
        std::copy(part.keys.begin(), part.keys.end(),
                  out.keys.begin() + static_cast<std::ptrdiff_t>(keysAt[p]));
        const auto offset = static_cast<int64_t>(keysAt[p]);
        for (std::size_t i = 1; i < part.start.size(); ++i)
            out.start[subjectsAt[p] + i] = offset + part.start[i];
        part = SubjectKeys{};
    });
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
        list.subjectSpans.resize(keys[side]->keys.size());
    }
    // A power of two of parts, one a thread: a key's part is its top bits.
    int32_t bits = 0;
    while (bits < maximumPartBits && (2 << bits) <= threads) ++bits;
    const auto parts = static_cast<std::size_t>(1) << bits;
    const auto partOf = [bits](uint64_t key) {
        return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(key >> (64 - bits));
    };
    std::vector<std::vector<uint64_t>> partKeys(parts);  // each part's keys by local number
    const std::size_t sourceSubjects = keys[0]->subjects();
    const std::size_t allSubjects = sourceSubjects + keys[1]->subjects();
    const auto sideOf = [&](std::size_t at) -> std::pair<std::size_t, std::size_t> {
        return at < sourceSubjects ? std::pair{std::size_t{0}, at}
                                   : std::pair{std::size_t{1}, at - sourceSubjects};
    };
    // On generated person data a fifth of the keys held are distinct: room for that many from
    // the start spares the maps most of their regrowth (too little room only costs regrowth).
    const auto held =
        static_cast<std::size_t>(out.sources.subjectStart.back() + out.targets.subjectStart.back());
    runOnThreads(static_cast<int32_t>(parts), [&](int32_t index) {
        const auto part = static_cast<std::size_t>(index);
        LargeHashMap<uint64_t, int32_t> numbers;
        numbers.reserve(held / 5 / parts);
        std::vector<uint64_t>& own = partKeys[part];
        // Each part starts at a subject of its own and wraps round: the parts write their
        // subjects' numbers in different places, not side by side in the same cache lines.
        const std::size_t first = allSubjects * part / parts;
        for (std::size_t step = 0; step < allSubjects; ++step) {
            const auto [side, subject] = sideOf((first + step) % allSubjects);
            // The next subject's keys lie anywhere in the map: their slots are fetched while
            // this subject's are looked up.
            if (step + 1 < allSubjects) {
                const auto [nextSide, nextSubject] = sideOf((first + step + 1) % allSubjects);
                for (const uint64_t key : keys[nextSide]->of(nextSubject)) {
                    if (partOf(key) == part) numbers.prefetch(keyHash(key));
                }
            }
            const std::span<const uint64_t> subjectKeys = keys[side]->of(subject);
            const int64_t at = lists[side]->subjectStart[subject];
            int32_t* written = lists[side]->subjectKeys.data() + at;
            uint8_t* spans = lists[side]->subjectSpans.data() + at;
            for (std::size_t k = 0; k < subjectKeys.size(); ++k) {
                if (partOf(subjectKeys[k]) != part) continue;
                const uint64_t key = keyHash(subjectKeys[k]);
                const auto [found, added] =
                    numbers.try_emplace(key, static_cast<int32_t>(own.size()));
                if (added) own.push_back(key);
                written[k] = found->second;
                spans[k] = keySpan(subjectKeys[k]);
            }
        }
    });
    // The parts' numbers follow one another.
    std::vector<int32_t> offset(parts, 0);
    for (std::size_t part = 1; part < parts; ++part)
        offset[part] = offset[part - 1] + static_cast<int32_t>(partKeys[part - 1].size());
    out.keyOfNumber = std::move(partKeys[0]);
    for (std::size_t part = 1; part < parts; ++part) {
        out.keyOfNumber.insert(out.keyOfNumber.end(), partKeys[part].begin(), partKeys[part].end());
        std::vector<uint64_t>().swap(partKeys[part]);
    }
    if (parts > 1) {
        for (std::size_t side = 0; side < 2; ++side) {
            const LargeVector<uint64_t>& sideKeys = keys[side]->keys;
            int32_t* numbers = lists[side]->subjectKeys.data();
            runOverShares(sideKeys.size(), threads,
                          [&](std::size_t begin, std::size_t end, int32_t) {
                              for (std::size_t i = begin; i < end; ++i)
                                  numbers[i] += offset[partOf(sideKeys[i])];
                          });
        }
    }
    // Each side's lists on half the threads, a range of key numbers a thread.
    const int32_t perSide = std::max(threads / 2, 1);
    const auto total = static_cast<int64_t>(out.keyOfNumber.size());
    std::vector<int32_t> bounds;
    for (int32_t range = 0; range <= perSide; ++range)
        bounds.push_back(static_cast<int32_t>(total * range / perSide));
    runOnThreads(threads > 1 ? 2 : 1, [&](int32_t index) {
        for (std::size_t side = 0; side < 2; ++side) {
            if (threads > 1 && static_cast<std::size_t>(index) != side) continue;
            gatherByKey(*lists[side], bounds);
        }
    });
    return out;
}

int64_t holders(const KeyLists& lists, std::size_t k) {
    // A number past the end, or lists never gathered, counts as held by nobody.
    return k + 1 < lists.keyStart.size() ? lists.keyStart[k + 1] - lists.keyStart[k] : 0;
}

}  // namespace lodmatch
