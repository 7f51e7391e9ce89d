/*
 * Builds a set of packed source-target pair keys from a label file, and narrows such a set to
 * chosen source ids. Narrowing copies the matching keys into a new set, so the caller's labels
 * stay whole.
 */
#include "labels/labels.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/binary_io.h"
#include "base/command_line.h"
#include "base/failure.h"
#include "base/id_pair_lines.h"

namespace lodmatch {

LabelSet readLabelFile(const std::string& path) {
    LabelSet labels;
    readIdPairLines(path, 2, [&](int32_t source, int32_t target, const auto&, int64_t) {
        labels.insert(makePairKey(source, target));
    });
    return labels;
}

LabelSet restrictLabels(const LabelSet& labels, const SubjectIdSet& sourceIds) {
    LabelSet restricted;
    for (PairKey key : labels) {
        if (sourceIds.contains(pairSource(key))) restricted.insert(key);
    }
    return restricted;
}

}  // namespace lodmatch
