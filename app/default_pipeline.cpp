#include "app/default_pipeline.h"

#include "alignment/alignment_job.h"
#include "alignment/property_alignment.h"
#include "base/binary_io.h"
#include "blocking/blocking_job.h"
#include "filtering/filter_job.h"
#include "matching/default_configuration.h"
#include "matching/matching_job.h"
#include "matching/scoring.h"
#include "repository/token_dictionary.h"

namespace lodmatch {

void runDefaultPipeline(SystemParameters parameters) {
    const std::string stem = parameters.output + parameters.name;
    {
        // Align, block and match read the same two repositories: the first of them to run
        // builds their token dictionary, and it is kept until matching ends.
        const TokenDictionaryHold dictionary;
        if (!fileExists(stem + ".align")) runAlignment(parameters);
        parameters.align = stem + ".align";
        if (!fileExists(stem + ".block")) runBlocking(parameters);
        parameters.block = stem + ".block";
        makeDefaultConfiguration(parameters);
        parameters.config = stem + ".config.default";
        if (!fileExists(stem + ".score")) runMatching(parameters);
    }
    parameters.score = stem + ".score";
    runFiltering(parameters);
}

}  // namespace lodmatch
