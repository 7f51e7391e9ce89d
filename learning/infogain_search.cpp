/*
 * Scores every training pair with one comparison at a time and measures how well a cut on that
 * score separates labelled from unlabelled pairs. twoClassEntropy feeds informationGain, which
 * tries evenly spaced cuts and returns the best gain to learnInfogain. That function borrows the
 * task's own feature list for the single-comparison trials, then fills it with the winners. The
 * threshold fit and the validation run come last, because both work on the final features.
 */
#include "learning/infogain_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "learning/goal_function.h"
#include "learning/learning_output.h"

namespace lodmatch {

// Splits of 1 and 3 items give p = 0.75 and q = 0.25, so the result is about 0.811 bits; 2 and 2
// give 1 bit. The early return also keeps log(0) and a division by a zero total out of the
// formula.
float twoClassEntropy(int32_t a, int32_t b) {
    if (a == 0 || b == 0) return 0.0f;
    const float total = static_cast<float>(a) + static_cast<float>(b);
    const float p = static_cast<float>(b) / total;
    const float q = static_cast<float>(a) / total;
    const double ln2 = std::log(2.0);
    const double sum = static_cast<double>(std::log(p)) / ln2 * static_cast<double>(p) +
                       static_cast<double>(std::log(q)) / ln2 * static_cast<double>(q);
    return static_cast<float>(-sum);
}

float informationGain(const std::vector<float>& unlabelled, const std::vector<float>& labelled) {
    float lo = 65535.0f;
    float hi = 0.0f;
    for (const std::vector<float>* list : {&unlabelled, &labelled}) {
        for (float x : *list) {
            if (x <= lo) lo = x;
            if (x >= hi) hi = x;
        }
    }
    float step = (hi - lo) / 10.0f;
    // With almost equal scores a tenth of the range would be too small to be useful; a step of 1
    // ends the scan after the first threshold.
    if (std::fabs(static_cast<double>(hi) - static_cast<double>(lo)) < 1e-5) step = 1.0f;
    // The bounds keep their starting values when both lists are empty, so hi is below lo and the
    // gain is 0.
    if (hi < lo) return 0.0f;
    const auto n = static_cast<int32_t>(unlabelled.size());
    const auto p = static_cast<int32_t>(labelled.size());
    const float total = static_cast<float>(n + p);
    const float whole = twoClassEntropy(n, p);
    float best = 0.0f;
    for (float t = lo; t <= hi;) {
        const auto nb = static_cast<int32_t>(
            std::count_if(unlabelled.begin(), unlabelled.end(), [&](float x) { return x < t; }));
        const auto pb = static_cast<int32_t>(
            std::count_if(labelled.begin(), labelled.end(), [&](float x) { return x < t; }));
        const int32_t na = n - nb;
        const int32_t pa = p - pb;
        const float g = whole - twoClassEntropy(nb, pb) * static_cast<float>(nb + pb) / total -
                        twoClassEntropy(na, pa) * static_cast<float>(na + pa) / total;
        if (g >= best) best = g;
        // Near large scores a small step no longer moves the threshold, and past an infinite
        // score it stays infinite: the scan ends when the threshold stops growing.
        const float next = t + step;
        if (!(next > t)) break;
        t = next;
    }
    return best;
}

void learnInfogain(LearningTask& task) {
    Configuration& learned = task.configuration;
    if (learned.comparisons.empty()) return;
    DetailFile detail(task);
    struct Gain {
        int32_t comparison;
        float gain;
    };
    std::vector<Gain> gains;
    std::vector<float> unlabelled;
    std::vector<float> labelled;
    unlabelled.reserve(task.training.size());
    labelled.reserve(task.trainingLabels.size());
    for (std::size_t i = 0; i < learned.comparisons.size(); ++i) {
        // scoreEntry reads the selected features, so one feature at a time isolates one comparison
        // while the thread's kind still applies.
        learned.features = {static_cast<int32_t>(i)};
        unlabelled.clear();
        labelled.clear();
        for (const ScoreEntryEx& entry : task.training) {
            const float s = scoreEntry(learned, entry);
            // Pairs without a positive score join neither list, so they count in neither the
            // entropy nor the total.
            if (s <= 0.0f) continue;
            (task.trainingLabels.contains(makePairKey(entry.source, entry.target)) ? labelled
                                                                                   : unlabelled)
                .push_back(s);
        }
        const float gain = informationGain(unlabelled, labelled);
        gains.push_back({static_cast<int32_t>(i), gain});
        char line[96];
        std::snprintf(line, sizeof(line), "[%-2d] funcID:%-2d | gain:%.5f", task.thread,
                      static_cast<int>(i), static_cast<double>(gain));
        detail.writeLine(line);
        printThreadText(task, std::string(line) + "\n");
        learned.features.clear();
    }
    // A stable sort leaves comparisons of equal gain in ascending number, which keeps the choice
    // at the topsim cut repeatable.
    std::stable_sort(gains.begin(), gains.end(),
                     [](const Gain& a, const Gain& b) { return a.gain > b.gain; });
    // A negative topsim compares as larger than any count: every comparison is taken.
    const int32_t topsim = task.parameters.topsim;
    const std::size_t take =
        topsim < 0 ? gains.size()
                   : std::min<std::size_t>(gains.size(), static_cast<std::size_t>(topsim));
    for (std::size_t i = 0; i < take; ++i) learned.features.push_back(gains[i].comparison);
    fitThreshold(task.training, learned, task.trainingLabels);
    learned.validationResult =
        evaluateConfiguration(task.validation, task.validationLabels, learned);
    finish(task, detail);
}

}  // namespace lodmatch
