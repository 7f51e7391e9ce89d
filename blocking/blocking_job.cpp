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
    source.openPostingLists(parameters.ktok);
    target.openPostingLists(parameters.ktok);
    const std::string outputPath = parameters.output + parameters.name + ".block";
    const std::string spillPrefix = parameters.temp + parameters.name;
    BlockingLimits limits;
    limits.targets = shard.share(target.subjectCount);
    limits.memory = parameters.memory;
    int64_t start = 0;
    // Posting lists that carry their tokens' ids pair up without a dictionary of texts; else
    // (an older repository, or files that do not fit) every text is looked up.
    std::optional<AlignedPostings> postings;
    std::shared_ptr<const TokenNumbering> numbering;
    if (source.openPostingIds(parameters.ktok) && target.openPostingIds(parameters.ktok)) {
        numbering = numberTokensByHash(parameters.src, parameters.trg, parameters.thread);
        start = now();
        if (numbering)
            postings =
                readAlignedPostingsByIds(source, target, alignment, *numbering, limits.targets);
    }
    if (postings) {
        generateBlocks(std::move(*postings), numbering->idCount, alignment, sourceFilter,
                       spillPrefix, outputPath, limits);
    } else {
        numbering.reset();
        buildTokenDictionary(parameters.src, parameters.trg, false, parameters.thread);
        start = now();
        generateBlocks(source, target, alignment, sourceFilter, spillPrefix, outputPath, limits);
    }
    const int64_t seconds = now() - start;
    clearTokenDictionary();
    return "Blocking," + parameters.name + "," + std::to_string(readBlockCount(outputPath)) + "," +
           std::to_string(seconds);
}

}  // namespace

void runBlocking(SystemParameters parameters, const Shard& shard) {
    writeConsoleAndLog(block(parameters, nullptr, shard));
}

// Unlike a plain run, which passes a null filter for all sources, this one limits the sources and
// uses the default shard.
void runBlockingForFolds(SystemParameters parameters, PartMask mask) {
    const SubjectIdSet sourceIds = selectParts(readSplitFile(parameters.split), mask);
    writeLogOnly(block(parameters, &sourceIds, Shard{}));
}

}  // namespace lodmatch
