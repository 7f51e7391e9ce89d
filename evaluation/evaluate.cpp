/*
 * Counts how many listed pairs are labelled and turns the counts into recall, precision and
 * F-measure. Link lists are counted in memory and block files batch by batch, and both end in
 * evaluationOf, so the ratios are defined in one place.
 */
#include "evaluation/evaluate.h"

#include <fstream>

#include "base/progress.h"
#include "base/run_log.h"
#include "blocking/block_reader.h"

namespace lodmatch {

Evaluation evaluationOf(int64_t labels, int64_t selected, int64_t correct) {
    Evaluation e;
    e.labelCount = labels;
    e.selectedCount = selected;
    e.correctCount = correct;
    // A correct pair implies a label and a selected pair, so this test also keeps both divisors
    // above zero. With 4 labels, 5 selected and 2 correct, recall is 0.5, precision 0.4 and F
    // about 0.444.
    if (correct > 0) {
        e.recall = static_cast<float>(correct) / static_cast<float>(labels);
        e.precision = static_cast<float>(correct) / static_cast<float>(selected);
        e.fMeasure = 2.0f * e.recall * e.precision / (e.precision + e.recall);
    }
    return e;
}

Evaluation evaluatePairs(const std::vector<ScoredPair>& pairs, const LabelSet& labels) {
    int64_t correct = 0;
    for (const ScoredPair& pair : pairs) correct += labels.contains(pair.key);
    return evaluationOf(static_cast<int64_t>(labels.size()), static_cast<int64_t>(pairs.size()),
                        correct);
}

Evaluation evaluateBlockFile(const std::string& path, const LabelSet& labels) {
    BlockReader reader(path);
    reader.setBatchSize(BlockReader::maximumBatchSize);
    const int64_t count = reader.pairCount();
    if (count > 0) progress(count);
    int64_t correct = 0;
    int64_t unordered = 0;
    int64_t done = 0;
    // Below every key made of non-negative ids, so the first pair, even 0,0, is not counted as
    // unordered.
    PairKey previous = -1;
    for (auto batch = reader.nextBatch(); !batch.empty(); batch = reader.nextBatch()) {
        for (const BlockPair& pair : batch) {
            const PairKey key = makePairKey(pair.source, pair.target);
            correct += labels.contains(key);
            // Equality counts too, so a repeated neighbour is reported. Each key is compared only
            // with the one just before it: 5, 9, 7, 8 gives one unordered entry, the 7.
            unordered += key <= previous;
            previous = key;
        }
        done += static_cast<int64_t>(batch.size());
        progress(done);
    }
    if (unordered > 0) writeConsoleAndLog("\nUnordered entries: " + std::to_string(unordered));
    return evaluationOf(static_cast<int64_t>(labels.size()), count, correct);
}

}  // namespace lodmatch
