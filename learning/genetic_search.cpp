/*
 * Evolves bit vectors, one bit per comparison, towards the highest training goal. Each individual
 * is fitted once, when it is created, and from then on points by index into a growing list of
 * evaluated configurations. A generation splits the ranked population by chance, crosses and
 * mutates copies of the selected part, and keeps the best of old and new. The draws come from one
 * generator in a fixed sequence, so adding or reordering a draw can change the results that
 * follow.
 */
#include "learning/genetic_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "learning/goal_function.h"
#include "learning/learning_output.h"

namespace lodmatch {

ThreadRandom::ThreadRandom() {
    std::memset(state_, 0, sizeof(state_));
    // initstate_r expects the zeroed random_data that the member initialiser provides. It leaves
    // pointers into state_ inside data_, so a copied object would still refer to the state of the
    // first.
    initstate_r(1, state_, sizeof(state_), &data_);
}

int ThreadRandom::next() {
    int32_t value = 0;
    random_r(&data_, &value);
    return value;
}

int64_t populationSize(int32_t popsize, std::size_t comparisons) {
    // Keeps the shift below within int64_t. An int32_t popsize is far under 2^62, so it is the
    // minimum here anyway.
    if (comparisons >= 62) return popsize;
    return std::min<int64_t>(popsize, int64_t{1} << comparisons);
}

int32_t initialGeneCount(int32_t topsim, std::size_t comparisons) {
    return std::min<int32_t>(topsim, static_cast<int32_t>(comparisons / 4));
}

namespace {

// Draws below m.
int64_t below(ThreadRandom& random, int64_t m) {
    return random.next() % m;
}

class Evolution {
  public:
    Evolution(LearningTask& task, DetailFile& detail)
        : task_(task), detail_(detail), training_(task.training) {}

    // Fits the configuration of the individual's genes and records it.
    void evaluate(Individual& individual) {
        // Copying the task's configuration gives each candidate the same starting threshold, which
        // holds only while learnGenetic leaves that configuration alone until the search is over.
        Configuration candidate = task_.configuration;
        candidate.features.clear();
        for (std::size_t i = 0; i < individual.genes.size(); ++i) {
            if (individual.genes[i]) candidate.features.push_back(static_cast<int32_t>(i));
        }
        training_.fitThreshold(candidate, task_.trainingLabels);
        individual.goal = candidate.trainingResult.fMeasure;
        individual.index = static_cast<int32_t>(evaluated_.size());
        detail_.writeLine(configurationText(candidate));
        evaluated_.push_back(std::move(candidate));
    }

    void report(const Individual& best) {
        char line[96];
        std::snprintf(
            line, sizeof(line), "[%-2d] checked:%-2d | best:%.5f\n", task_.thread,
            static_cast<int>(evaluated_.size()),
            static_cast<double>(
                evaluated_[static_cast<std::size_t>(best.index)].trainingResult.fMeasure));
        printThreadText(task_, line);
    }

    std::vector<Configuration>& evaluated() { return evaluated_; }

  private:
    LearningTask& task_;
    DetailFile& detail_;
    GoalWorkspace training_;
    std::vector<Configuration> evaluated_;
};

void sortByGoal(std::vector<Individual>& individuals) {
    std::stable_sort(individuals.begin(), individuals.end(),
                     [](const Individual& a, const Individual& b) { return a.goal > b.goal; });
}

}  // namespace

void learnGenetic(LearningTask& task) {
    Configuration& learned = task.configuration;
    const std::size_t n = learned.comparisons.size();
    const int64_t size = populationSize(task.parameters.popsize, n);
    const int32_t h = initialGeneCount(task.parameters.topsim, n);
    ThreadRandom random;
    DetailFile detail(task);
    Evolution evolution(task, detail);
    evolution.evaluated().reserve(static_cast<std::size_t>(
        std::clamp<int64_t>(int64_t{task.parameters.loop} * task.parameters.popsize, 0, 1 << 20)));

    std::vector<Individual> population;
    for (int64_t p = 0; p < size; ++p) {
        Individual individual;
        individual.genes.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Each gene is set with chance h / n, so h is only an average: 20 comparisons and h =
            // 5 set about a quarter.
            individual.genes[i] = below(random, static_cast<int64_t>(n)) < h ? 1 : 0;
        }
        evolution.evaluate(individual);
        population.push_back(std::move(individual));
    }
    sortByGoal(population);
    evolution.report(population.front());

    // One-point crossover needs a cut strictly inside at least three genes.
    const int32_t generations = n >= 3 ? task.parameters.loop : 0;
    int32_t stagnation = 0;
    for (int32_t generation = 0; generation < generations; ++generation) {
        const float old = population.front().goal;
        std::vector<Individual> selected;
        std::vector<Individual> rest;
        for (int64_t i = 0; i < size; ++i) {
            // The chance falls by 5% per rank: in a population of 100, rank 0 has bar 10000 of
            // 10000 and rank 10 has 5987. Rank 0 therefore passes every time, and `selected` is
            // never empty.
            const double chance = std::pow(0.95, static_cast<double>(i));
            const auto bar = static_cast<int64_t>(static_cast<double>(size * 100) * chance);
            (below(random, size * 100) < bar ? selected : rest)
                .push_back(std::move(population[static_cast<std::size_t>(i)]));
        }
        const auto s = static_cast<int64_t>(selected.size());
        std::vector<Individual> children;
        for (int64_t j = 0; j < s * s; ++j) {
            // Each of the s x s ordered pairs mates with chance 1 / s, which averages s matings
            // and 2s children. The pairs include an individual with itself.
            if (below(random, s * s) >= s) continue;
            const Individual& a = selected[static_cast<std::size_t>(j / s)];
            const Individual& b = selected[static_cast<std::size_t>(j % s)];
            // Zero is redrawn, which leaves cuts 1 to n - 2. With n = 2 the draw would be 0 for
            // ever, hence the limit of three genes above.
            int64_t cut = 0;
            while (cut == 0) cut = below(random, static_cast<int64_t>(n) - 1);
            Individual first;
            Individual second;
            first.genes = a.genes;
            second.genes = b.genes;
            // With cut 2, the parents 11100 and 00011 give 11011 and 00100.
            std::copy(b.genes.begin() + cut, b.genes.end(), first.genes.begin() + cut);
            std::copy(a.genes.begin() + cut, a.genes.end(), second.genes.begin() + cut);
            children.push_back(std::move(first));
            children.push_back(std::move(second));
        }
        const int64_t m = static_cast<int64_t>(children.size()) * static_cast<int64_t>(n);
        // About 5% of the genes flip: 20 children of 10 genes give m = 200 and 10 flips on
        // average. Below 20 genes in total the product truncates to 0 and none flips.
        const auto flips = static_cast<int64_t>(static_cast<float>(m) * 0.05f);
        for (Individual& child : children) {
            for (uint8_t& gene : child.genes) {
                if (below(random, m) < flips) gene ^= 1;
            }
        }
        for (Individual& child : children) evolution.evaluate(child);

        // The stable sort settles equal goals by this order: selected, children, rest. The old
        // individuals alone fill `size` places, so the resize only cuts, and the best goal cannot
        // fall from one generation to the next.
        std::vector<Individual> candidates = std::move(selected);
        for (Individual& child : children) candidates.push_back(std::move(child));
        for (Individual& other : rest) candidates.push_back(std::move(other));
        sortByGoal(candidates);
        candidates.resize(static_cast<std::size_t>(size));
        population = std::move(candidates);
        evolution.report(population.front());

        const double rise = static_cast<double>(population.front().goal) - static_cast<double>(old);
        if (rise >= 0.0 && rise <= 1e-4) {
            // Three generations in a row that gain no more than 0.0001 end the search; a larger
            // gain starts the count anew.
            if (++stagnation == 3) break;
        } else {
            stagnation = 0;
        }
    }

    const Configuration& best =
        evolution.evaluated()[static_cast<std::size_t>(population.front().index)];
    learned.threshold = best.threshold;
    learned.trainingResult = best.trainingResult;
    learned.features = best.features;
    learned.validationResult =
        evaluateConfiguration(task.validation, task.validationLabels, learned);
    finish(task, detail);
}

}  // namespace lodmatch
