#include "app/ranked_run.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "alignment/alignment_job.h"
#include "app/job_dispatch.h"
#include "app/job_options.h"
#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "base/shard.h"
#include "blocking/blocking_job.h"
#include "distributed/part_merge.h"
#include "filtering/filter_job.h"
#include "matching/default_configuration.h"
#include "matching/matching_job.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

using StageBody = void (*)(SystemParameters parameters, const Shard& shard);

void blockShare(SystemParameters parameters, const Shard& shard) {
    runBlocking(parameters, shard);
}

// Every rank writes its share under its own stem; once all are done rank 0 joins them into
// <output><name>.<suffix>, and the ranks go on together.
void runStage(const MpiSession& mpi, const SystemParameters& parameters, StageBody body,
              const char* suffix) {
    const Shard shard{mpi.rank(), mpi.size()};
    {
        SystemParameters share = parameters;
        share.name = partName(parameters.name, shard);
        const OutputLock lock = lockOutputs(share);
        body(share, shard);
    }
    mpi.barrier();
    if (mpi.rank() == 0 && !mergeParts(parameters.output, parameters.name, mpi.size(), suffix)) {
        failData("", parameters.output + partName(parameters.name, shard), "share not written");
    }
    mpi.barrier();
}

// Match's ranks each score their share (a range of pairs and, within it, a range of sources;
// see matchShare). Rank 0 then makes the whole score file at its temporary name, and each rank
// merges one range of the block file's pairs from all their parts straight into its place
// there: no piece is written twice. Rank 0 renames the whole into place once all are in.
void runMatchStage(const MpiSession& mpi, const SystemParameters& parameters) {
    const Shard shard{mpi.rank(), mpi.size()};
    // With one rank its part is the whole file already.
    const bool split = mpi.size() > 1;
    const std::string scored = parameters.name + "-scored";
    {
        SystemParameters share = parameters;
        share.name = partName(split ? scored : parameters.name, shard);
        const OutputLock lock = lockOutputs(share);
        runMatching(share, shard);
    }
    mpi.barrier();
    if (!split) {
        if (mpi.rank() == 0 && !mergeParts(parameters.output, parameters.name, 1, "score")) {
            failData("", parameters.output + partName(parameters.name, shard), "share not written");
        }
        mpi.barrier();
        return;
    }
    std::unique_ptr<OutputFile> whole;
    std::string wholePath;
    if (mpi.rank() == 0) {
        const ScoreShape shape = scorePartsShape(parameters.output, scored, mpi.size());
        whole = std::make_unique<OutputFile>(parameters.output + parameters.name + ".score");
        // Its full length up front: the ranks write their pieces anywhere in it.
        if (shape.count > 0) {
            whole->stream().seekp(
                static_cast<std::streamoff>(8 + shape.count * shape.recordBytes - 1));
            whole->write("", 1);
            whole->stream().seekp(0);
        }
        whole->write(&shape.count, sizeof(shape.count));
        whole->stream().flush();
        if (!whole->stream()) failData("", whole->path(), "cannot make the score file");
        wholePath = whole->temporaryPath();
    }
    const std::vector<char> path =
        joinOverRanks(mpi.exchange(), std::vector<char>(wholePath.begin(), wholePath.end()), true);
    wholePath.assign(path.begin(), path.end());
    writeScoreShareInPlace(parameters.output, scored, parameters.block, shard, wholePath);
    mpi.barrier();
    if (mpi.rank() == 0) {
        whole->commit();
        for (int32_t i = 0; i < mpi.size(); ++i) {
            std::remove((parameters.output + partName(scored, i, mpi.size()) + ".score").c_str());
        }
    }
    mpi.barrier();
}

// Runs `body` on rank 0 alone; the others wait for it.
template <typename Body>
void onRankZero(const MpiSession& mpi, Body body) {
    if (mpi.rank() == 0) body();
    mpi.barrier();
}

// The default pipeline with its block, match and filter stages split, skipping the stages whose
// files exist as the single-process pipeline does.
void runDefaultOnRanks(const MpiSession& mpi, SystemParameters parameters) {
    const std::string stem = parameters.output + parameters.name;
    {
        // Each rank builds the repositories' token dictionary once for all its stages.
        const TokenDictionaryHold dictionary;
        onRankZero(mpi, [&] {
            if (!fileExists(stem + ".align")) runAlignment(parameters);
        });
        parameters.align = stem + ".align";
        if (!fileExists(stem + ".block")) runStage(mpi, parameters, blockShare, "block");
        parameters.block = stem + ".block";
        onRankZero(mpi, [&] { makeDefaultConfiguration(parameters); });
        parameters.config = stem + ".config.default";
        if (!fileExists(stem + ".score")) runMatchStage(mpi, parameters);
    }
    parameters.score = stem + ".score";
    runFiltering(parameters, mpi.exchange());
}

}  // namespace

void runJobOnRanks(const OptionMap& options, const MpiSession& mpi) {
    if (auto shard = options.find("shard"); shard != options.end()) {
        failUsage("shard", shard->second, "is set by the ranks under an MPI launch");
    }
    SystemParameters parameters = parseSystemParameters(options);
    if (parameters.job < 0) return;
    checkJobOptions(options, parameters);
    const bool splits = parameters.job == jobBlock || parameters.job == jobMatch ||
                        parameters.job == jobFilter || parameters.job == jobDefault ||
                        (parameters.job == jobAuto && autoSharesOverRanks(options));
    if (!splits || options.contains("fold")) {
        onRankZero(mpi, [&] { runJob(options); });
        return;
    }
    createOutputDirectory(options);
    OutputLock lock;
    if (mpi.rank() == 0) lock = lockOutputs(parameters);
    mpi.barrier();
    if (parameters.job == jobBlock) runStage(mpi, parameters, blockShare, "block");
    if (parameters.job == jobMatch) runMatchStage(mpi, parameters);
    if (parameters.job == jobFilter) runFiltering(parameters, mpi.exchange());
    if (parameters.job == jobDefault) runDefaultOnRanks(mpi, parameters);
    if (parameters.job == jobAuto) runSharedAuto(options, parameters, mpi.exchange());
}

}  // namespace lodmatch
