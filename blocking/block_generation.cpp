#include "blocking/block_generation.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/memory_size.h"
#include "base/output_file.h"
#include "base/progress.h"
#include "blocking/block_file.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

// Spill files a merge reads at once. When a run spills more, groups of this many are first
// merged into one file each, so the files kept open stay few however small the buffer is.
constexpr std::size_t mergeFanIn = 64;

// Spill files of one run; removed when the run ends, whether it succeeded or not.
class SpillFiles {
  public:
    explicit SpillFiles(std::string prefix) : prefix_(std::move(prefix)) {}
    ~SpillFiles() {
        for (const std::string& path : paths_) removeFile(path);
    }
    SpillFiles(const SpillFiles&) = delete;
    SpillFiles& operator=(const SpillFiles&) = delete;

    void spill(std::span<const PairKey> keys) { writeBlockFile(nextPath(), keys); }
    // A new file name for the run, kept for removal.
    const std::string& nextPath() {
        paths_.push_back(prefix_ + std::to_string(named_++));
        return paths_.back();
    }
    // Forgets and removes the first `count` files (merged into a later one).
    void removeFirst(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) removeFile(paths_[i]);
        paths_.erase(paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    const std::vector<std::string>& paths() const { return paths_; }

  private:
    static void removeFile(const std::string& path) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    std::string prefix_;
    std::vector<std::string> paths_;
    std::size_t named_ = 0;
};

// One spill file being merged: its stream, the keys it still holds, and a buffer of keys read.
struct MergeInput {
    std::ifstream stream;
    std::string path;
    int64_t remaining = 0;
    KeyBuffer buffer;
    std::size_t capacity = 0;

    // Tops the buffer up; returns the number of keys read.
    int64_t refill() {
        const auto wanted = static_cast<int64_t>(capacity - buffer.size());
        const int64_t count = std::min(remaining, wanted);
        if (count <= 0) return 0;
        const std::size_t held = buffer.size();
        buffer.resize(held + static_cast<std::size_t>(count));
        const auto bytes = static_cast<std::streamsize>(count * 8);
        stream.read(reinterpret_cast<char*>(buffer.data() + held), bytes);
        if (stream.gcount() != bytes) failData("", path, "spill file ends early");
        remaining -= count;
        return count;
    }
};

// k-way merge of sorted, repeat-free spill files into the block file at `outputPath`; shows
// its progress when `shown` (the run's last merge).
void mergeSpillFiles(const std::vector<std::string>& paths, const std::string& outputPath,
                     const BlockingLimits& limits, std::size_t keyBudget, KeyBuffer& scratch,
                     bool shown) {
    // The input buffers hold half the budget: each chunk they give, and its sorting scratch,
    // hold no more than that again.
    const std::size_t capacity = std::max<std::size_t>(1, keyBudget / 2 / paths.size());
    std::vector<MergeInput> inputs(paths.size());
    int64_t total = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        MergeInput& input = inputs[i];
        input.path = paths[i];
        input.remaining = readBlockCount(paths[i]);
        input.stream = openInputFile(paths[i]);
        input.stream.seekg(static_cast<std::streamoff>(blockHeaderBytes));
        if (!input.stream) failData("", paths[i], "cannot read spill file");
        input.capacity = capacity;
        input.buffer.reserve(capacity);
        total += input.remaining;
    }

    OutputFile output(outputPath);
    int64_t written = 0;
    output.write(&written, sizeof(written));
    if (shown && total > 0) progress(total);
    int64_t read = 0;
    // A chunk holds at most what the input buffers hold: room for that up front spares
    // copying a growing chunk (pages never touched cost nothing).
    KeyBuffer chunk;
    chunk.reserve(capacity * paths.size());
    while (true) {
        for (MergeInput& input : inputs) read += input.refill();
        bool any = false;
        PairKey bound = 0;
        for (const MergeInput& input : inputs) {
            if (input.buffer.empty()) continue;
            bound = any ? std::min(bound, input.buffer.back()) : input.buffer.back();
            any = true;
        }
        if (!any) break;
        // Every key up to the bound leaves all buffers together, so chunks come out in order.
        chunk.clear();
        for (MergeInput& input : inputs) {
            auto end = std::upper_bound(input.buffer.begin(), input.buffer.end(), bound);
            chunk.insert(chunk.end(), input.buffer.begin(), end);
            input.buffer.erase(input.buffer.begin(), end);
        }
        limits.sortUnique(chunk, scratch);
        output.write(chunk.data(), chunk.size() * sizeof(PairKey));
        written += static_cast<int64_t>(chunk.size());
        if (shown && total > 0) progress(read);
    }
    output.stream().seekp(0);
    output.write(&written, sizeof(written));
    output.commit();
}

// Number of keys the entries can generate at most (repeats included), to size the buffer.
int64_t keyUpperBound(const Alignment& alignment, const HashMap<int32_t, PostingLists>& sourceMaps,
                      const HashMap<int32_t, PostingLists>& targetMaps) {
    int64_t bound = 0;
    for (std::size_t i = 0; i < alignment.tokenLists.size(); ++i) {
        const PostingLists& s = sourceMaps.at(alignment.entries[i].source);
        const PostingLists& t = targetMaps.at(alignment.entries[i].target);
        for (int32_t token : alignment.tokenLists[i]) {
            bound += static_cast<int64_t>(s.find(token).size()) *
                     static_cast<int64_t>(t.find(token).size());
            if (bound > (int64_t{1} << 40)) return bound;
        }
    }
    return bound;
}

// The part of a token's posting list that can give pairs within `range`: a share of the
// targets holds a slice of an ascending list, found by bisection, so a run split over K
// processes pairs up about 1/K of the lists each instead of walking every list whole.
std::span<const int32_t> targetsWithin(std::span<const int32_t> targets, const IdRange& range) {
    if (!std::is_sorted(targets.begin(), targets.end())) return targets;
    const auto first = std::lower_bound(targets.begin(), targets.end(), range.begin);
    const auto last = std::lower_bound(first, targets.end(), range.end);
    return {first, last};
}

// Whether source `s` takes part in a run limited to `filter` (every source without one).
bool takesPart(const SubjectIdSet* filter, int32_t s) {
    return !filter || filter->contains(s);
}

// Calls visit(sources, targets) for each token block the run pairs up: each token of each
// aligned list once per list, with its sources and its targets within the run's range (no
// sources where it has no such target). With `shown`, counts the tokens on the progress line.
template <typename Visit>
void visitTokenBlocks(const Alignment& alignment, const HashMap<int32_t, PostingLists>& sourceMaps,
                      const HashMap<int32_t, PostingLists>& targetMaps, int64_t tokenIdCount,
                      const BlockingLimits& limits, bool shown, Visit visit) {
    std::vector<bool> seen;
    for (std::size_t i = 0; i < alignment.tokenLists.size(); ++i) {
        const PostingLists& sourceMap = sourceMaps.at(alignment.entries[i].source);
        const PostingLists& targetMap = targetMaps.at(alignment.entries[i].target);
        // A token listed again in the same list would only generate the same pairs again, and a
        // token without an id has no posting list: a bit per token id tells (a table of the
        // list's tokens would take more memory than the pairs it guards).
        seen.assign(static_cast<std::size_t>(tokenIdCount), false);
        const TokenList& tokens = alignment.tokenLists[i];
        // Each lookup waits on memory: the tables' slots for a token are fetched a few tokens
        // before it is looked up.
        constexpr std::size_t ahead = 8;
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            if (k + ahead < tokens.size()) {
                targetMap.prefetch(tokens[k + ahead]);
                sourceMap.prefetch(tokens[k + ahead]);
            }
            const int32_t token = tokens[k];
            const auto at = static_cast<std::size_t>(token);
            if (token >= 0 && at < seen.size() && !seen[at]) {
                seen[at] = true;
                const std::span<const int32_t> targets =
                    targetsWithin(targetMap.find(token), limits.targets);
                visit(targets.empty() ? targets : sourceMap.find(token), targets);
            }
            if (shown) progress(1);
        }
    }
}

// Bits of a target id that choose its bucket when the pairs are gathered by target as they
// are made.
constexpr int targetBucketBits = 11;

// One token's part in the run: the sources it pairs up and its targets within the run's range,
// ascending.
struct TokenBlock {
    std::span<const int32_t> sources;
    std::span<const int32_t> targets;
};

// Consecutive buckets, each group holding at most `passKeys` keys or one bucket: returns the
// first bucket of each group and, last, the bucket count.
std::vector<std::size_t> groupBuckets(const std::vector<std::size_t>& starts, int64_t passKeys) {
    const auto most = static_cast<std::size_t>(std::max<int64_t>(passKeys, 1));
    std::vector<std::size_t> firsts{0};
    const std::size_t buckets = starts.size() - 1;
    for (std::size_t b = 1; b < buckets; ++b) {
        if (starts[b + 1] - starts[firsts.back()] > most) firsts.push_back(b);
    }
    firsts.push_back(buckets);
    return firsts;
}

// The run when all its pairs fit the key budget and every target id lies within the target
// repository, and the targets of every list ascend: a first pass counts the pairs of each range
// of target ids; then, a few ranges at a time, each pair is written straight into its range's
// part of one reused buffer (so sorting need not move every key to its range first, which takes
// a cache miss a key), each range is sorted and the keys appended to the block file. Shows its
// progress as tokenTotal items. Returns false, having written nothing, when the run does not
// qualify.
template <typename VisitBlocks>
bool bucketedRun(const VisitBlocks& visitBlocks, const SubjectIdSet* sourceFilter,
                 int32_t targetIds, std::size_t budget, const BlockingLimits& limits,
                 const std::string& outputPath, int64_t tokenTotal) {
    const int idBits = std::bit_width(static_cast<uint32_t>(std::max(targetIds, 1) - 1));
    const int shift = std::max(idBits - targetBucketBits, 0);
    const auto bucketOf = [shift](int32_t t) {
        return static_cast<std::size_t>(static_cast<uint32_t>(t) >> shift);
    };
    std::vector<std::size_t> starts((std::size_t{1} << targetBucketBits) + 1, 0);
    LargeVector<TokenBlock> blocks;
    blocks.reserve(static_cast<std::size_t>(tokenTotal));
    bool qualifies = true;
    std::size_t total = 0;
    visitBlocks(false, [&](std::span<const int32_t> sources, std::span<const int32_t> targets) {
        if (!qualifies || total > budget) return;  // nothing more to count
        std::size_t pairing = sourceFilter ? 0 : sources.size();
        if (sourceFilter) {
            for (int32_t s : sources) pairing += takesPart(sourceFilter, s) ? 1 : 0;
        }
        if (pairing == 0 || targets.empty()) return;
        if (!std::is_sorted(targets.begin(), targets.end())) {
            qualifies = false;
            return;
        }
        std::size_t counted = 0;
        for (int32_t t : targets) {
            if (!limits.targets.contains(t)) continue;
            if (t < 0 || t >= targetIds) {
                qualifies = false;
                return;
            }
            starts[bucketOf(t) + 1] += pairing;
            counted += pairing;
        }
        total += counted;
        if (counted > 0) blocks.push_back({sources, targets});
    });
    if (!qualifies || total > budget) return false;
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];

    const std::vector<std::size_t> firsts = groupBuckets(starts, limits.passKeys);
    std::size_t largest = 0;
    for (std::size_t g = 0; g + 1 < firsts.size(); ++g)
        largest = std::max(largest, starts[firsts[g + 1]] - starts[firsts[g]]);
    OutputFile output(outputPath);
    int64_t written = 0;
    output.write(&written, sizeof(written));
    KeyBuffer keys;
    KeyBuffer scratch;
    std::vector<std::size_t> next;
    std::vector<std::size_t> passStarts;
    for (std::size_t g = 0; g + 1 < firsts.size(); ++g) {
        const std::size_t first = firsts[g];
        const std::size_t last = firsts[g + 1];
        const std::size_t base = starts[first];
        passStarts.assign(starts.begin() + static_cast<std::ptrdiff_t>(first),
                          starts.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        for (std::size_t& start : passStarts) start -= base;
        next.assign(passStarts.begin(), passStarts.end() - 1);
        keys.resize(largest);
        // Passes go up the target ids, so each block's targets below this pass's end are the
        // first ones it has left; they are dropped from it once paired.
        const auto beyond = static_cast<int64_t>(last) << shift;
        for (TokenBlock& block : blocks) {
            std::size_t within = 0;
            while (within < block.targets.size() && block.targets[within] < beyond) ++within;
            if (within == 0) continue;
            const std::span<const int32_t> targets = block.targets.first(within);
            block.targets = block.targets.subspan(within);
            // A target's pairs go to one bucket: written one after another.
            for (int32_t t : targets) {
                if (!limits.targets.contains(t)) continue;
                std::size_t& at = next[bucketOf(t) - first];
                for (int32_t s : block.sources) {
                    if (takesPart(sourceFilter, s)) keys[at++] = makePairKey(s, t);
                }
            }
        }
        keys.resize(passStarts.back());
        sortUniqueBuckets(keys, passStarts, scratch);
        output.write(keys.data(), keys.size() * sizeof(PairKey));
        written += static_cast<int64_t>(keys.size());
        progress(tokenTotal * static_cast<int64_t>(g + 1) /
                 static_cast<int64_t>(firsts.size() - 1));
    }
    output.stream().seekp(0);
    output.write(&written, sizeof(written));
    output.commit();
    return true;
}

}  // namespace

AlignedPostings readAlignedPostings(DataSource& source, DataSource& target,
                                    const Alignment& alignment) {
    AlignedPostings postings;
    postings.targetSubjects = target.subjectCount;
    for (std::size_t i = 0; i < alignment.tokenLists.size() && i < alignment.entries.size(); ++i) {
        const AlignmentEntry& entry = alignment.entries[i];
        if (!postings.source.contains(entry.source)) {
            postings.source.emplace(entry.source, source.readPostings(entry.source));
        }
        if (!postings.target.contains(entry.target)) {
            postings.target.emplace(entry.target, target.readPostings(entry.target));
        }
    }
    return postings;
}

std::optional<AlignedPostings> readAlignedPostingsByIds(DataSource& source, DataSource& target,
                                                        const Alignment& alignment,
                                                        const TokenNumbering& numbering,
                                                        const IdRange& targets) {
    AlignedPostings postings;
    postings.targetSubjects = target.subjectCount;
    for (std::size_t i = 0; i < alignment.tokenLists.size() && i < alignment.entries.size(); ++i) {
        const AlignmentEntry& entry = alignment.entries[i];
        for (auto [repository, lists, side, predicate, within] :
             {std::tuple(&source, &postings.source, 0, entry.source, IdRange{0, INT64_MAX}),
              std::tuple(&target, &postings.target, 1, entry.target, targets)}) {
            if (lists->contains(predicate)) continue;
            std::optional<PostingLists> read =
                repository->readPostingsByIds(predicate, numbering.sides[side], within);
            if (!read) return std::nullopt;
            lists->emplace(predicate, std::move(*read));
        }
    }
    return postings;
}

void generateBlocks(DataSource& source, DataSource& target, const Alignment& alignment,
                    const SubjectIdSet* sourceFilter, const std::string& spillPrefix,
                    const std::string& outputPath, const BlockingLimits& limits) {
    if (alignment.tokenLists.size() > alignment.entries.size()) {
        failData("alignment", outputPath, "more token lists than entries");
    }
    generateBlocks(readAlignedPostings(source, target, alignment),
                   static_cast<int64_t>(tokenDictionary().size()), alignment, sourceFilter,
                   spillPrefix, outputPath, limits);
}

void generateBlocks(AlignedPostings postings, int64_t tokenIdCount, const Alignment& alignment,
                    const SubjectIdSet* sourceFilter, const std::string& spillPrefix,
                    const std::string& outputPath, const BlockingLimits& limits) {
    const std::size_t listCount = alignment.tokenLists.size();
    if (listCount > alignment.entries.size()) {
        failData("alignment", outputPath, "more token lists than entries");
    }
    HashMap<int32_t, PostingLists>& sourceMaps = postings.source;
    HashMap<int32_t, PostingLists>& targetMaps = postings.target;
    int64_t tokenTotal = 0;
    for (const TokenList& list : alignment.tokenLists) {
        tokenTotal += static_cast<int64_t>(list.size());
    }

    int64_t keyBudget = limits.keyBudget;
    if (limits.memory > 0) {
        // Each key takes its place in the buffer and one in the sorting scratch; a sixteenth
        // stays free for what the run allocates on the way.
        const int64_t left =
            (limits.memory - residentBytes()) / 16 * 15 / (2 * int64_t{sizeof(PairKey)});
        const int64_t floor = std::min(minimumKeyBudget, keyBudget);
        keyBudget = std::clamp(left, floor, keyBudget);
    }
    const auto budget = static_cast<std::size_t>(std::max<int64_t>(keyBudget, 2));
    if (tokenTotal > 0) progress(tokenTotal);
    const auto visitBlocks = [&](bool shown, auto visit) {
        visitTokenBlocks(alignment, sourceMaps, targetMaps, tokenIdCount, limits, shown, visit);
    };
    if (limits.sortUnique == sortUniqueKeys &&
        bucketedRun(visitBlocks, sourceFilter, postings.targetSubjects, budget, limits, outputPath,
                    tokenTotal)) {
        return;
    }
    const int64_t upperBound = keyUpperBound(alignment, sourceMaps, targetMaps);
    KeyBuffer keys;
    KeyBuffer scratch;
    keys.reserve(
        static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(budget), upperBound)));
    SpillFiles spills(spillPrefix);
    auto append = [&](PairKey key) {
        keys.push_back(key);
        if (keys.size() < budget) return;
        limits.sortUnique(keys, scratch);
        if (keys.size() < budget / 2) return;
        spills.spill(keys);
        keys.clear();
        if (spills.paths().size() < mergeFanIn) return;
        // The buffer's memory goes to the merge, and comes back for the keys after it.
        KeyBuffer().swap(keys);
        const std::vector<std::string> group(spills.paths().begin(),
                                             spills.paths().begin() + mergeFanIn);
        mergeSpillFiles(group, spills.nextPath(), limits, budget, scratch, false);
        spills.removeFirst(mergeFanIn);
        keys.reserve(budget);
    };

    visitBlocks(true, [&](std::span<const int32_t> sources, std::span<const int32_t> targets) {
        for (int32_t s : sources) {
            if (!takesPart(sourceFilter, s)) continue;
            for (int32_t t : targets) {
                if (limits.targets.contains(t)) append(makePairKey(s, t));
            }
        }
    });
    sourceMaps.clear();
    targetMaps.clear();

    if (!keys.empty()) limits.sortUnique(keys, scratch);
    if (spills.paths().empty()) {
        writeBlockFile(outputPath, keys);
        return;
    }
    if (!keys.empty()) spills.spill(keys);
    KeyBuffer().swap(keys);
    mergeSpillFiles(spills.paths(), outputPath, limits, budget, scratch, true);
}

}  // namespace lodmatch
