#include "matching/matching_job.h"

#include <iostream>

#include "alignment/alignment_file.h"
#include "base/command_line.h"
#include "base/failure.h"
#include "base/run_log.h"
#include "base/worker_threads.h"
#include "matching/configuration_file.h"
#include "matching/default_configuration.h"
#include "matching/flat_token_scoring.h"
#include "matching/scoring.h"
#include "repository/data_source.h"
#include "repository/token_dictionary.h"
#include "repository/token_numbering.h"

namespace lodmatch {

void checkScoringSettings(const SystemParameters& parameters) {
    if (parameters.thread < 1) {
        failUsage("thread", std::to_string(parameters.thread), "must be at least 1");
    }
    if (parameters.buffer < 1) {
        failUsage("buffer", std::to_string(parameters.buffer), "must be at least 1");
    }
}

void runMatching(SystemParameters parameters, const Shard& shard, ScoringTimes* times) {
    checkScoringSettings(parameters);
    const std::vector<AlignmentEntry> alignment = readAlignmentEntries(parameters.align);
    PredicateKindMap sourceKinds;
    PredicateKindMap targetKinds;
    for (const AlignmentEntry& entry : alignment) {
        sourceKinds[entry.source] = entry.kind;
        targetKinds[entry.target] = entry.kind;
    }
    // Detailed scoring without a configuration computes every comparison of the alignment:
    // the score files configuration learning reads.
    Configuration configuration;
    if (parameters.detail != 0 && parameters.config.empty()) {
        configuration = makeConfiguration(comparisonsFromAlignment(alignment));
    } else {
        readConfiguration(parameters.config, configuration);
    }
    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    source.openSubjects(sourceKinds);
    target.openSubjects(targetKinds);
    // Records are read by their token ids ("tid"); a repository without them, or a record they
    // do not fit, is read by text, which builds the dictionary then.
    const std::shared_ptr<const TokenNumbering> numbering =
        numberTokensForJob(parameters.src, parameters.trg, parameters.thread, true);
    const RepositoryTokens& sourceTokens = jobTokens(numbering, 0);
    const RepositoryTokens& targetTokens = jobTokens(numbering, 1);
    source.openTokenIds(sourceTokens);
    target.openTokenIds(targetTokens);
    // Both tables at once when there is a second thread: with the ids of the numbering, neither
    // touches the dictionary. Token-set measures on flat entries read the target's table alone
    // (its BM25 terms); with the numbering's ids the source's is then not loaded at all.
    const std::vector<int32_t>& sourceIds = sourceTokens.ids;
    const std::vector<int32_t>& targetIds = targetTokens.ids;
    const bool sourceTable = !flatScoringApplies(configuration) || sourceIds.empty();
    const bool together =
        sourceTable && parameters.thread >= 2 && !sourceIds.empty() && !targetIds.empty();
    runOnThreads(together ? 2 : 1, [&](int32_t thread) {
        if (sourceTable && (!together || thread == 0)) source.loadIdf(&sourceIds);
        if (!together || thread == 1) target.loadIdf(&targetIds);
    });
    std::cout << "Number of similarity functions:" << configuration.features.size() << std::endl;
    const int64_t start = now();
    scoreCandidates(source, target, configuration, parameters,
                    parameters.output + parameters.name + ".score", times, shard);
    const int64_t seconds = now() - start;
    writeConsoleAndLog("Matching," + parameters.name + "," + std::to_string(seconds));
    clearTokenDictionary();
}

}  // namespace lodmatch
