/*
 * Reduces the alignment list to one entry per source predicate, turns the entries of token kind
 * into comparisons, and saves the configuration built from them.
 */
#include "matching/default_configuration.h"

#include "base/hash_map.h"
#include "matching/configuration.h"
#include "matching/configuration_file.h"
#include "repository/predicate_profile.h"
#include "similarity/similarity_table.h"

namespace lodmatch {

std::vector<Comparison> comparisonsFromAlignment(const std::vector<AlignmentEntry>& entries) {
    std::vector<Comparison> comparisons;
    for (const AlignmentEntry& entry : entries) {
        if (entry.kind == valueKindTokens) {
            comparisons.push_back({entry.source, entry.target, jaccardBm25Function});
        }
    }
    return comparisons;
}

std::vector<AlignmentEntry> bestEntryPerSource(const std::vector<AlignmentEntry>& entries) {
    HashMap<int32_t, std::size_t> best;  // source predicate -> index into `chosen`
    std::vector<AlignmentEntry> chosen;
    for (const AlignmentEntry& entry : entries) {
        // The size is the index a new entry will get; for a source already seen, try_emplace
        // changes nothing and returns the stored index.
        auto [it, added] = best.try_emplace(entry.source, chosen.size());
        if (added) {
            chosen.push_back(entry);
        } else if (entry.score > chosen[it->second].score) {
            // Overwriting in place keeps the stored index valid: scores 0.4, 0.9, 0.9 leave the
            // second entry in the first one's position.
            chosen[it->second] = entry;
        }
    }
    return chosen;
}

void makeDefaultConfiguration(SystemParameters parameters) {
    const std::vector<AlignmentEntry> entries = readAlignmentEntries(parameters.align);
    // The best entry is picked before the kind is checked, so a source whose best entry is not of
    // token kind gets no comparison.
    Configuration configuration =
        makeConfiguration(comparisonsFromAlignment(bestEntryPerSource(entries)));
    configuration.filteringRatio = parameters.filtering;
    // The strings are joined without a separator, so a directory in output must end with one.
    writeConfiguration(configuration, parameters.output + parameters.name + ".config.default");
}

}  // namespace lodmatch
