/*
 * Prepares the inputs for learning blocking keys: the alignment, the token dictionary, both
 * repositories with their posting lists, and the labels. An existing output file ends the job
 * before anything is read.
 */
#include "blocking/block_key_learning_job.h"

#include "alignment/alignment_file.h"
#include "base/binary_io.h"
#include "base/failure.h"
#include "blocking/block_key_learning.h"
#include "labels/data_split.h"
#include "labels/labels.h"
#include "repository/data_source.h"
#include "repository/token_dictionary.h"

namespace lodmatch {

void runBlockKeyLearning(SystemParameters parameters) {
    const std::string outputPath = parameters.output + parameters.name + ".align.block";
    if (fileExists(outputPath)) return;
    const Alignment alignment = readAlignmentFile(parameters.align);
    // Checked before the dictionary is built, so an alignment with too many keys fails early; each
    // key needs its own bit in the mask.
    if (alignment.tokenLists.size() > maximumBlockingKeys) {
        failData(
            "alignment", parameters.align,
            std::to_string(alignment.tokenLists.size()) +
                " candidate keys, at most 63 can be learned; lower kcover or kover when aligning");
    }
    buildTokenDictionary(parameters.src, parameters.trg, false, parameters.thread);
    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    source.openPostingLists(parameters.ktok);
    target.openPostingLists(parameters.ktok);
    const SubjectIdSet sourceFilter = selectParts(readSplitFile(parameters.split), allParts);
    // The labels are restricted by the same sources as the pairs: a label of another source could
    // not be found by any key and would only lower the recall.
    const LabelSet labels = restrictLabels(readLabelFile(parameters.label), sourceFilter);
    learnBlockingKeys(source, target, alignment, sourceFilter, labels, parameters, outputPath);
    clearTokenDictionary();
}

}  // namespace lodmatch
