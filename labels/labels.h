// Ground-truth labels: pairs of a source and a target subject known to describe the same
// thing, packed into 64-bit pair keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/hash_map.h"
#include "base/pair_key.h"

namespace lodmatch {

using LabelSet = HashSet<PairKey>;
using SubjectIdSet = HashSet<int32_t>;

// Reads a label file: one "<source id>\t<target id>" per line, further tab-separated columns
// ignored, runs of tabs counting as one (base/id_pair_lines.h has the rules for headers and
// damaged lines). A repeated pair counts once. Fails (exit 1) when the file cannot be read.
LabelSet readLabelFile(const std::string& path);

// The labels whose source id is in `sourceIds`.
LabelSet restrictLabels(const LabelSet& labels, const SubjectIdSet& sourceIds);

}  // namespace lodmatch
