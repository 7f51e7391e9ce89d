#include "supervised/self_training.h"

#include <algorithm>
#include <cstdint>

#include "base/hash_map.h"
#include "supervised/candidate_rows.h"

namespace lodmatch {

PseudoLabels pseudoLabels(const std::vector<PairKey>& candidates, const AutoFit& fit) {
    const std::vector<float>& probabilities = oneToOneProbabilities(fit);
    HashSet<PairKey> links;
    HashSet<int32_t> linkedSources;
    HashSet<int32_t> linkedTargets;
    for (const ScoredPair& link : oneToOneLinks(fit)) {
        links.insert(link.key);
        linkedSources.insert(pairSource(link.key));
        linkedTargets.insert(pairTarget(link.key));
    }
    // A further partner the cardinality allows (a second offer of the product) is no sure
    // match, nor a non-match: it is left unlabelled.
    HashSet<PairKey> furtherPartners;
    for (const ScoredPair& link : fit.links)
        if (!links.contains(link.key)) furtherPartners.insert(link.key);
    // Each subject's most likely partner.
    HashMap<int32_t, float> sourceBest;
    HashMap<int32_t, float> targetBest;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        float& s = sourceBest[pairSource(candidates[i])];
        s = std::max(s, probabilities[i]);
        float& t = targetBest[pairTarget(candidates[i])];
        t = std::max(t, probabilities[i]);
    }
    PseudoLabels out;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const PairKey key = candidates[i];
        const int32_t source = pairSource(key);
        const int32_t target = pairTarget(key);
        const bool lookAlike = linkedSources.contains(source) || linkedTargets.contains(target);
        if (links.contains(key)) {
            out.rows.push_back(i);
            out.labels.push_back(1.0f);
        } else if (furtherPartners.contains(key)) {
            continue;
        } else if ((lookAlike && probabilities[i] < likelyLookAlike) ||
                   (sourceBest.at(source) < unlikelyPartner &&
                    targetBest.at(target) < unlikelyPartner)) {
            out.rows.push_back(i);
            out.labels.push_back(0.0f);
        }
    }
    return out;
}

PseudoLabels sampleRows(const PseudoLabels& labelled, std::size_t limit) {
    if (labelled.rows.size() <= limit) return labelled;
    PseudoLabels out;
    for (std::size_t k = 0; k < labelled.rows.size(); ++k) {
        // splitmix64 of the candidate index: a fixed, well-spread draw per row.
        uint64_t z = static_cast<uint64_t>(labelled.rows[k]) + 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        // Keeps a row with a chance of limit / size: 800000 rows and a limit of 200000 keep about
        // a quarter, not an exact count.
        if (z % labelled.rows.size() < limit) {
            out.rows.push_back(labelled.rows[k]);
            out.labels.push_back(labelled.labels[k]);
        }
    }
    return out;
}

RefinedLinks refineWithTrees(const CandidateComparisons& compared, const AutoFit& fit,
                             float threshold, Cardinality cardinality, const TreeSettings& trees) {
    const PseudoLabels labelled = pseudoLabels(compared.candidates, fit);
    RefinedLinks out;
    out.matches =
        static_cast<std::size_t>(std::count(labelled.labels.begin(), labelled.labels.end(), 1.0f));
    out.nonMatches = labelled.labels.size() - out.matches;
    if (out.matches == 0 || out.nonMatches == 0) {
        out.probabilities = fit.probabilities;
        out.links = fit.links;
        return out;
    }
    const CandidateFeatureTable table(compared, fit.weights);
    const PseudoLabels sample = sampleRows(labelled, trainingRows);
    const BoostedTrees model = BoostedTrees::train(table.rowsOf(sample.rows), sample.labels, trees);
    out.probabilities.reserve(compared.candidates.size());
    // 2500000 candidates take three rounds, the last of 402848; appending in order keeps
    // probability i with candidate i.
    for (std::size_t begin = 0; begin < compared.candidates.size(); begin += predictionChunk) {
        const std::size_t end = std::min(compared.candidates.size(), begin + predictionChunk);
        const std::vector<float> chunk = model.predict(table.rows(begin, end));
        out.probabilities.insert(out.probabilities.end(), chunk.begin(), chunk.end());
    }
    // All indexes, so that links can also come from candidates that got no label.
    std::vector<std::size_t> every(compared.candidates.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    out.links = linksOf(compared, every, out.probabilities, threshold, cardinality);
    return out;
}

}  // namespace lodmatch
