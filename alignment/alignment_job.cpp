#include "alignment/alignment_job.h"

#include "alignment/alignment_file.h"
#include "alignment/property_alignment.h"
#include "base/command_line.h"
#include "base/run_log.h"
#include "repository/data_source.h"
#include "repository/token_dictionary.h"
#include "repository/token_numbering.h"

namespace lodmatch {

void runAlignment(SystemParameters parameters) {
    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    // Value lists are read by the token ids beside them; a list without them, or one they do
    // not fit, is looked up by text.
    const std::shared_ptr<const TokenNumbering> numbering =
        numberTokensForJob(parameters.src, parameters.trg, parameters.thread, false);
    if (numbering) {
        source.numberValueListsBy(&numbering->sides[0]);
        target.numberValueListsBy(&numbering->sides[1]);
    }
    const int64_t start = now();
    const Alignment alignment = alignProperties(source, target, parameters);
    const int64_t seconds = now() - start;
    writeAlignmentFile(parameters.output + parameters.name + ".align", alignment);
    writeConsoleAndLog("Alignment," + parameters.name + "," + std::to_string(seconds));
    clearTokenDictionary();
}

}  // namespace lodmatch
