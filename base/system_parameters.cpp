/*
 * Turns the option map into typed run parameters. parseSystemParameters starts from the defaults
 * written in SystemParameters, and a small reader per option overwrites its field only when the
 * key is present, so an absent option keeps its default. Plain integers and floats convert
 * leniently, while shares and bounded whole numbers are checked as a whole before the field is
 * assigned. Job and algorithm words become indexes into their keyword tables.
 */
#include "base/system_parameters.h"

#include <cstdlib>

#include "base/failure.h"
#include "base/memory_size.h"

namespace lodmatch {

void readIntOption(const OptionMap& options, const std::string& key, int32_t& field) {
    if (auto found = options.find(key); found != options.end()) {
        // A bare flag ("detail") means "on".
        field = found->second == "true" ? 1 : std::atoi(found->second.c_str());
    }
}

void readUnitIntervalOption(const OptionMap& options, const std::string& key, float& field) {
    auto found = options.find(key);
    if (found == options.end()) return;
    float value = 0.0f;
    // The range test is written as a negated "inside" so that NaN, which compares false with
    // everything, is refused too: 0 and 1 pass, 1.01 and -0.1 do not.
    if (found->second.empty() || !parseNumberStrict(found->second, value) ||
        !(value >= 0.0f && value <= 1.0f)) {
        failUsage(key, found->second, "must be a number from 0 to 1");
    }
    field = value;
}

void readWholeNumberOption(const OptionMap& options, const std::string& key, int64_t low,
                           int64_t high, int64_t& field) {
    auto found = options.find(key);
    if (found == options.end()) return;
    char* end = nullptr;
    const long long value = std::strtoll(found->second.c_str(), &end, 10);
    // With low 1 and high 100, "12abc" is refused because conversion stops at the a, and "500"
    // because it is out of range. Text too large for a long long converts to the type's limit and
    // so still fails against any smaller bound. Empty text needs its own test, since it converts
    // to 0 with nothing left over.
    if (found->second.empty() || *end != '\0' || value < low || value > high) {
        failUsage(
            key, found->second,
            "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    field = value;
}

void readFloatOption(const OptionMap& options, const std::string& key, float& field) {
    if (auto found = options.find(key); found != options.end()) {
        field = static_cast<float>(std::atof(found->second.c_str()));
    }
}

void readStringOption(const OptionMap& options, const std::string& key, std::string& field) {
    if (auto found = options.find(key); found != options.end()) field = found->second;
}

SystemParameters parseSystemParameters(const OptionMap& options) {
    SystemParameters p;
    readStringOption(options, "src", p.src);
    readStringOption(options, "trg", p.trg);
    readStringOption(options, "block", p.block);
    readStringOption(options, "score", p.score);
    readStringOption(options, "align", p.align);
    readStringOption(options, "config", p.config);
    readStringOption(options, "split", p.split);
    readStringOption(options, "label", p.label);
    readStringOption(options, "name", p.name);

    readIntOption(options, "topsim", p.topsim);
    readIntOption(options, "thread", p.thread);
    readFloatOption(options, "filtering", p.filtering);
    readIntOption(options, "buffer", p.buffer);
    readIntOption(options, "minsplit", p.minsplit);
    readIntOption(options, "maxsplit", p.maxsplit);
    readUnitIntervalOption(options, "training", p.training);
    readUnitIntervalOption(options, "validation", p.validation);
    readIntOption(options, "popsize", p.popsize);
    readIntOption(options, "loop", p.loop);
    readIntOption(options, "folds", p.folds);
    readUnitIntervalOption(options, "alpha", p.alpha);
    readIntOption(options, "kcover", p.kcover);
    readIntOption(options, "kover", p.kover);
    readIntOption(options, "ktok", p.ktok);
    readUnitIntervalOption(options, "drop", p.drop);
    readIntOption(options, "detail", p.detail);
    readIntOption(options, "topk", p.topk);
    if (auto found = options.find("memory"); found != options.end())
        p.memory = memoryOption(found->second);

    std::string keyword;
    readStringOption(options, "job", keyword);
    // An absent or unknown word gives -1, which is jobNone; "align" gives 0 and "merge" 14.
    p.job = keywordIndex(jobKeywords, keyword);
    // readStringOption leaves its target alone when the key is absent, so without this the job
    // word would be looked up among the algorithms.
    keyword.clear();
    readStringOption(options, "algorithm", keyword);
    p.algorithm = keywordIndex(algorithmKeywords, keyword);

    readStringOption(options, "temp", p.temp);
    readStringOption(options, "output", p.output);
    // The loop goes over pointers so that it changes the fields themselves: "out" becomes "out/",
    // while "./" stays as it is.
    for (std::string* directory : {&p.temp, &p.output}) {
        if (directory->empty() || directory->back() != directorySeparator) {
            directory->push_back(directorySeparator);
        }
    }
    return p;
}

}  // namespace lodmatch
