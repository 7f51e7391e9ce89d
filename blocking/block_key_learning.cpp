/*
 * Learns which aligned keys to keep for blocking by dropping them one at a time while enough
 * labelled pairs stay covered. Posting lists are read first, each key is turned into a sorted set
 * of distinct pairs for the filtered sources, and the greedy selection works on those sets through
 * a mask whose bit i stands for entry i of the alignment. The pairs of the kept keys are then
 * built again for all sources to report their totals, and the kept entries are written out.
 */
#include "blocking/block_key_learning.h"

#include <iostream>
#include <sstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/run_log.h"
#include "blocking/pair_key_sort.h"
#include "labels/data_split.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

// Merges the pair sets of the keys whose bit is set in the mask. Different keys can yield the same
// pair, so removing repeats is what makes the result's size a count of distinct pairs.
KeyBuffer unionOf(const std::vector<std::vector<PairKey>>& keyPairs, KeyMask mask,
                  KeyBuffer& scratch) {
    KeyBuffer all;
    for (std::size_t i = 0; i < keyPairs.size(); ++i) {
        if (mask & (KeyMask{1} << i)) all.insert(all.end(), keyPairs[i].begin(), keyPairs[i].end());
    }
    sortUniqueKeys(all, scratch);
    return all;
}

// Counts every occurrence, so the pairs must be free of repeats or the share could exceed 1.
// Without labels the division is 0/0, which gives NaN.
float labelRecall(const KeyBuffer& pairs, const LabelSet& labels) {
    int64_t found = 0;
    for (PairKey key : pairs) found += labels.contains(key);
    return static_cast<float>(found) / static_cast<float>(labels.size());
}

// Writes `text` to the console and the run log, flushed, without a line end.
void reportPart(const std::string& text) {
    std::cout << text << std::flush;
    runLog << text << std::flush;
}

// Posting maps of the alignment's keys, one per predicate and side.
struct KeyPostings {
    HashMap<int32_t, PostingLists> source;
    HashMap<int32_t, PostingLists> target;
};

}  // namespace

// Each round tries the removal of every remaining key and drops the one whose loss leaves the most
// pairs, so the key that adds the fewest pairs of its own goes first. The bar is fixed at the
// start: with a start recall of 0.8 and a drop of 0.9 it is 0.72 in every round, however many keys
// are already gone.
KeySelection selectBlockingKeys(const std::vector<std::vector<PairKey>>& keyPairs,
                                const LabelSet& labels, float drop) {
    KeySelection selection;
    const std::size_t m = keyPairs.size();
    // Three keys give (1 << 3) - 1 = 7. Shifting a 64-bit value by 64 is undefined, hence the
    // separate case.
    selection.start = m == 0 ? 0 : (m >= 64 ? ~KeyMask{0} : (KeyMask{1} << m) - 1);
    KeyBuffer scratch;
    const KeyBuffer all = unionOf(keyPairs, selection.start, scratch);
    selection.startPairs = all.size();
    selection.startRecall = labelRecall(all, labels);
    const float bar = selection.startRecall * drop;
    KeyMask mask = selection.start;
    while (true) {
        // Starting at 0 means a removal that leaves no pairs is never taken, so the last key
        // always stays. Among removals that leave equally many pairs, the strict comparison takes
        // the lowest index.
        std::size_t largest = 0;
        int64_t chosen = -1;
        for (std::size_t j = 0; j < m; ++j) {
            const KeyMask bit = KeyMask{1} << j;
            if (!(mask & bit)) continue;
            const KeyBuffer remaining = unionOf(keyPairs, mask & ~bit, scratch);
            // NaN (no labels) never reaches the bar.
            if (labelRecall(remaining, labels) >= bar && remaining.size() > largest) {
                largest = remaining.size();
                chosen = static_cast<int64_t>(j);
            }
        }
        if (chosen < 0) break;
        mask &= ~(KeyMask{1} << chosen);
    }
    selection.chosen = mask;
    return selection;
}

void learnBlockingKeys(DataSource& source, DataSource& target, const Alignment& alignment,
                       const SubjectIdSet& sourceFilter, const LabelSet& labels,
                       const SystemParameters& parameters, const std::string& outputPath) {
    const std::size_t keys = alignment.tokenLists.size();
    KeyPostings postings;
    for (std::size_t i = 0; i < keys; ++i) {
        const AlignmentEntry& entry = alignment.entries[i];
        // Several entries may name the same predicate; its postings are read once and shared
        // between them.
        if (!postings.source.contains(entry.source)) {
            postings.source.emplace(entry.source, source.readPostings(entry.source));
        }
        if (!postings.target.contains(entry.target)) {
            postings.target.emplace(entry.target, target.readPostings(entry.target));
        }
    }
    // The reported time covers building the filtered pairs and the selection, but neither reading
    // the postings nor the later pass over all sources.
    const int64_t start = now();
    // The pairs of key i, for the filtered sources (or all sources without a filter).
    auto pairsOf = [&](std::size_t i, const SubjectIdSet* filter, int64_t* rawPairs) {
        const PostingLists& s = postings.source.at(alignment.entries[i].source);
        const PostingLists& t = postings.target.at(alignment.entries[i].target);
        KeyBuffer pairs;
        for (int32_t token : alignment.tokenLists[i]) {
            const std::span<const int32_t> sources = s.find(token);
            const std::span<const int32_t> targets = t.find(token);
            // Counted before the filter and with repeats: a token with 3 sources and 4 targets
            // adds 12, even if another token yields the same pairs.
            if (rawPairs) {
                *rawPairs +=
                    static_cast<int64_t>(sources.size()) * static_cast<int64_t>(targets.size());
            }
            for (int32_t subject : sources) {
                if (filter && !filter->contains(subject)) continue;
                for (int32_t other : targets) pairs.push_back(makePairKey(subject, other));
            }
        }
        return pairs;
    };
    KeyBuffer scratch;
    std::vector<std::vector<PairKey>> keyPairs(keys);
    for (std::size_t i = 0; i < keys; ++i) {
        KeyBuffer pairs = pairsOf(i, &sourceFilter, nullptr);
        sortUniqueKeys(pairs, scratch);
        keyPairs[i].assign(pairs.begin(), pairs.end());
    }
    const KeySelection selection = selectBlockingKeys(keyPairs, labels, parameters.drop);
    {
        std::ostringstream line;
        line << selection.start << '\t' << selection.startRecall << '\t' << selection.startPairs;
        std::cout << line.str() << std::endl;
    }
    const int64_t seconds = now() - start;

    std::ostringstream head;
    head << "LearnBlock," << outputPath << "," << selection.start << "," << selection.startPairs
         << "," << selection.startRecall << "," << seconds << ",";
    reportPart(head.str());
    Alignment kept;
    int64_t tokenTotal = 0;
    int64_t rawPairs = 0;
    KeyBuffer full;
    for (std::size_t j = 0; j < keys; ++j) {
        if (!(selection.chosen & (KeyMask{1} << j))) continue;
        kept.entries.push_back(alignment.entries[j]);
        kept.tokenLists.push_back(alignment.tokenLists[j]);
        reportPart(std::to_string(j) + "_");
        tokenTotal += static_cast<int64_t>(alignment.tokenLists[j].size());
        // Learning used only the filtered sources; the totals describe the kept keys over all
        // sources, so the pairs are generated anew without the filter.
        KeyBuffer pairs = pairsOf(j, nullptr, &rawPairs);
        full.insert(full.end(), pairs.begin(), pairs.end());
    }
    sortUniqueKeys(full, scratch);
    std::ostringstream tail;
    tail << head.str() << tokenTotal << "," << rawPairs << "," << full.size() << ",";
    reportPart(tail.str());
    writeAlignmentFile(outputPath, kept);
    reportPart("\n");
}

}  // namespace lodmatch
