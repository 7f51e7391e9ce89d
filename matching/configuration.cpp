/*
 * Builds configurations, converts their kinds to and from a number, and computes the score of a
 * pair. scoreValues is the core: it walks the selected features, combines the values that count
 * and then applies averaging and weighting. The learning searches change the feature list and
 * score again, so nothing about a score is cached in the configuration.
 */
#include "matching/configuration.h"

#include <array>
#include <cstdio>

namespace lodmatch {

// Combination 2 with averaging and weighting but no feature thresholds gives 8 + 0 + 2 + 1 = 11,
// printed as QAW. kindFromCode(11) takes it apart again into 2, 0, 1, 1.
int32_t kindCode(const ConfigurationKind& kind) {
    return (kind.combination - 1) * 8 + kind.thresholded * 4 + kind.averaged * 2 + kind.weighted;
}

ConfigurationKind kindFromCode(int32_t code) {
    return {code / 8 + 1, (code >> 2) & 1, (code >> 1) & 1, code & 1};
}

std::string kindName(const ConfigurationKind& kind) {
    static constexpr std::array<const char*, configurationKindCount> names = {
        "LS", "LSW", "LA", "LAW", "LBA", "LBW", "LBA", "LBAW",
        "QS", "QSW", "QA", "QAW", "QBA", "QBW", "QBA", "QBAW"};
    const int32_t code = kindCode(kind);
    // A combination outside 1 and 2 can push the code past the table, for example 3 with all flags
    // 0 gives 16; the check keeps the lookup in bounds.
    if (code < 0 || code >= configurationKindCount) return "?";
    return names[static_cast<std::size_t>(code)];
}

Configuration makeConfiguration(const std::vector<Comparison>& comparisons) {
    Configuration configuration = makeKindConfiguration(comparisons, 1.0f, kindFromCode(0));
    for (std::size_t f = 0; f < comparisons.size(); ++f) {
        configuration.features.push_back(static_cast<int32_t>(f));
    }
    return configuration;
}

Configuration makeKindConfiguration(const std::vector<Comparison>& comparisons,
                                    float filteringRatio, const ConfigurationKind& kind) {
    Configuration configuration;
    configuration.kind = kind;
    configuration.filteringRatio = filteringRatio;
    configuration.comparisons = comparisons;
    // One threshold per comparison, not per selected feature, because scoreValues looks thresholds
    // up by comparison number.
    configuration.featureThresholds.assign(comparisons.size(), 0.0f);
    return configuration;
}

Configuration copyConfiguration(const Configuration& configuration) {
    return configuration;
}

float scoreValues(const Configuration& configuration, const float* values, float weight) {
    const ConfigurationKind& kind = configuration.kind;
    float sum = 0.0f;
    int32_t counted = 0;
    for (int32_t f : configuration.features) {
        const float x = values[f];
        // NaN fails both comparisons, so it never counts.
        const bool counts = (kind.thresholded == 0 && x >= 0.0f) ||
                            x >= configuration.featureThresholds[static_cast<std::size_t>(f)];
        // A value left out adds nothing to the sum and does not raise the divisor either, so
        // averaging runs over the counted values alone.
        if (!counts) continue;
        // For kind QA, values 0.5 and 0.7 add 0.25 and 0.49; the sum 0.74 divided by 2 gives 0.37.
        sum += kind.combination == 1 ? x : x * x;
        ++counted;
    }
    // If no value counted the sum is still 0, so this test also prevents a division by zero.
    if (sum > 0.0f) {
        if (kind.averaged == 1) sum = sum / static_cast<float>(counted);
        if (kind.weighted == 1) sum = sum * weight;
    }
    return sum;
}

float scoreEntry(const Configuration& configuration, const ScoreEntryEx& entry) {
    return scoreValues(configuration, entry.values.data(), entry.weight);
}

std::string configurationText(const Configuration& configuration) {
    std::string text = kindName(configuration.kind) + ",";
    char number[32];
    for (int32_t feature : configuration.features) {
        std::snprintf(number, sizeof(number), "%d_", feature);
        text += number;
    }
    // Removes the underscore after the last feature or, with no features, the comma after the kind
    // name; the figures bring their own leading comma.
    text.pop_back();
    const Evaluation& training = configuration.trainingResult;
    const Evaluation& validation = configuration.validationResult;
    // Seven floats of at most 47 characters, each with a comma, need 336 characters, so even the
    // largest values fit.
    char figures[512];
    std::snprintf(figures, sizeof(figures), ",%f,%f,%f,%f,%f,%f,%f",
                  static_cast<double>(configuration.threshold),
                  static_cast<double>(training.recall), static_cast<double>(training.precision),
                  static_cast<double>(training.fMeasure), static_cast<double>(validation.recall),
                  static_cast<double>(validation.precision),
                  static_cast<double>(validation.fMeasure));
    return text + figures;
}

}  // namespace lodmatch
