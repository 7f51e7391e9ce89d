#include "alignment/alignment_job.h"

#include "alignment/alignment_file.h"
#include "alignment/property_alignment.h"
#include "base/command_line.h"
#include "base/run_log.h"
#include "repository/data_source.h"
#include "repository/token_dictionary.h"

namespace lodmatch {

void runAlignment(SystemParameters parameters) {
    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    buildTokenDictionary(parameters.src, parameters.trg, false, parameters.thread);
    const int64_t start = now();
    const Alignment alignment = alignProperties(source, target, parameters);
    const int64_t seconds = now() - start;
    writeAlignmentFile(parameters.output + parameters.name + ".align", alignment);
    writeConsoleAndLog("Alignment," + parameters.name + "," + std::to_string(seconds));
    clearTokenDictionary();
}

}  // namespace lodmatch
