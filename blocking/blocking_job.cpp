#include "blocking/blocking_job.h"

#include "alignment/alignment_file.h"
#include "base/run_log.h"
#include "blocking/block_file.h"
#include "blocking/block_generation.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

// Shared by both variants; returns the "Blocking," line.
std::string block(const SystemParameters& parameters, const SubjectIdSet* sourceFilter,
                  const Shard& shard) {
    const Alignment alignment = readAlignmentFile(parameters.align);
    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    buildTokenDictionary(parameters.src, parameters.trg, false, parameters.thread);
    source.openPostingLists(parameters.ktok);
    target.openPostingLists(parameters.ktok);
    const std::string outputPath = parameters.output + parameters.name + ".block";
    const int64_t start = now();
    BlockingLimits limits;
    limits.targets = shard.share(target.subjectCount);
    limits.memory = parameters.memory;
    generateBlocks(source, target, alignment, sourceFilter, parameters.temp + parameters.name,
                   outputPath, limits);
    const int64_t seconds = now() - start;
    clearTokenDictionary();
    return "Blocking," + parameters.name + "," + std::to_string(readBlockCount(outputPath)) + "," +
           std::to_string(seconds);
}

}  // namespace

void runBlocking(SystemParameters parameters, const Shard& shard) {
    writeConsoleAndLog(block(parameters, nullptr, shard));
}

void runBlockingForFolds(SystemParameters parameters, PartMask mask) {
    const SubjectIdSet sourceIds = selectParts(readSplitFile(parameters.split), mask);
    writeLogOnly(block(parameters, &sourceIds, Shard{}));
}

}  // namespace lodmatch
