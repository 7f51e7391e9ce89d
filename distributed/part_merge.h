// Joins the files that the shares of a split run wrote into the file one process would have
// written. A part file is a pair or score file of its own: an 8-byte count, then that many
// fixed-size records. Parts that follow each other in pair order (block parts, each a range of
// targets) are joined as they are: the total count, then every part's records in order. Score
// parts whose records interleave (each a range of pairs, and of those the ones of a range of
// sources) are merged in pair order.
#pragma once

#include <cstdint>
#include <string>

#include "base/shard.h"

namespace lodmatch {

// Merges "<output><name>-part<i>of<count>.<suffix>" (i = 1..count) into
// "<output><name>.<suffix>" and removes the parts once the whole file is in place. Returns
// false, touching nothing, when no part of that suffix exists. Fails (exit 1) when only some
// parts exist, a part is damaged or its records are of another size than the others', for
// block files when the parts' pairs do not follow each other in order, and for score files
// when interleaved parts are not each in pair order or share a pair.
bool mergeParts(const std::string& output, const std::string& name, int32_t count,
                const std::string& suffix);

// The shape of the whole score file that K interleaving score parts
// "<output><partName(partsName, i, K)>.score" make: its record count and record size.
struct ScoreShape {
    int64_t count = 0;
    int64_t recordBytes = 0;
};
ScoreShape scorePartsShape(const std::string& output, const std::string& partsName, int32_t count);

// One process's piece of joining score parts whose records interleave, so that the join runs
// on every rank: the records of the shard's range of the block file's pairs, merged in pair
// order from the K parts "<output><partName(partsName, i, K)>.score", written to their place
// in `wholePath` (a file of 8 + count * recordBytes bytes that another process has made, and
// renames into place once every shard is written), so the pieces need no joining afterwards.
// Fails (exit 1) as mergeParts does, when the block file is damaged or holds other pairs than
// the parts, or when `wholePath` cannot be written.
void writeScoreShareInPlace(const std::string& output, const std::string& partsName,
                            const std::string& blockPath, const Shard& shard,
                            const std::string& wholePath);

}  // namespace lodmatch
