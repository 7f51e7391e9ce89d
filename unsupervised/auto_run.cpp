#include "unsupervised/auto_run.h"

#include <algorithm>

#include "base/command_line.h"
#include "repository/token_dictionary.h"

namespace lodmatch {

std::optional<FittedAutoRun> fitAutoRun(const OptionMap& options, SystemParameters parameters,
                                        const RankExchange& ranks, bool keepValues) {
    FittedAutoRun run;
    run.start = now();
    run.settings = readAutoSettings(options);
    run.settings.valuesPerComparison = keepValues;
    run.settings.ranks = ranks;
    run.compared =
        compareCandidates(parameters, run.settings, parameters.output + parameters.name, run.clock);
    clearTokenDictionary();
    run.clock.lap("compare");
    if (!ranks.first()) return std::nullopt;
    run.fit = fitAutoLinks(run.compared, run.settings, std::max(1, parameters.thread));
    run.clock.lap("fit and links");
    run.parameters = std::move(parameters);
    return run;
}

void writePlainAutoRun(FittedAutoRun& run, const std::string& refineLine) {
    writeAutoRun(run.parameters, run.start, run.compared.candidates, run.fit.probabilities,
                 run.fit.links,
                 autoModelText(run.compared, run.settings, run.fit) + "\n" + refineLine +
                     "\n\nseconds" + run.clock.text() + "\n");
}

double unsureShare(const AutoFit& fit) {
    const auto unsure =
        std::count_if(fit.probabilities.begin(), fit.probabilities.end(), [](float probability) {
            return probability >= unsureProbability && probability < 1.0f - unsureProbability;
        });
    return static_cast<double>(unsure) /
           static_cast<double>(std::max<std::size_t>(fit.links.size(), 1));
}

}  // namespace lodmatch
