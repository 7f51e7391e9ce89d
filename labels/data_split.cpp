/*
 * Divides subject ids into training, validation and test, and stores the three lists. prepareSplit
 * must run first: it builds the pools of labelled and unlabelled ids and seeds std::rand. Each
 * nextSplit then cuts one split from these pools, by random shares when `folds` is -1, otherwise
 * by the next fold window. Both pools are cut separately by the same rule, so labelled ids are
 * spread over the parts in about the same proportions as the others. The pools, ratios and fold
 * position live in DataSplit but are not written to the file.
 */
#include "labels/data_split.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"

namespace lodmatch {

// Searches for each word anywhere in the text, so order and separators do not matter:
// "training,test" sets two bits. A text with none of the words gives 0.
PartMask partMaskFromWords(std::string_view words) {
    PartMask mask = 0;
    if (words.find("training") != std::string_view::npos) mask |= trainingPart;
    if (words.find("validation") != std::string_view::npos) mask |= validationPart;
    if (words.find("test") != std::string_view::npos) mask |= testPart;
    return mask;
}

DataSplit readSplitFile(const std::string& path) {
    const ByteBuffer file = readRequiredFile(path);
    ByteCursor cursor(file, path);
    DataSplit split;
    // The arrays carry no names in the file; only this order, the same as in encodeSplitFile,
    // tells them apart.
    for (std::vector<int32_t>* part : {&split.training, &split.validation, &split.test}) {
        readCountedArray(cursor, *part);
    }
    return split;
}

ByteBuffer encodeSplitFile(const DataSplit& split) {
    ByteBuffer out;
    for (const std::vector<int32_t>* part : {&split.training, &split.validation, &split.test}) {
        appendCountedArray(out, *part);
    }
    return out;
}

void writeSplitFile(const DataSplit& split, const std::string& path) {
    writeWholeFile(path, encodeSplitFile(split));
}

SubjectIdSet selectParts(const DataSplit& split, PartMask mask) {
    SubjectIdSet ids;
    if (mask & trainingPart) ids.insert(split.training.begin(), split.training.end());
    if (mask & validationPart) ids.insert(split.validation.begin(), split.validation.end());
    if (mask & testPart) ids.insert(split.test.begin(), split.test.end());
    return ids;
}

void shuffleIds(std::vector<int32_t>& ids) {
    // A Fisher-Yates shuffle from the end. The test comes before the decrement, so i runs from
    // size - 1 down to 1, and a list of zero or one id is left alone.
    for (std::size_t i = ids.size(); i-- > 1;) {
        const std::size_t j = static_cast<std::size_t>(std::rand()) % (i + 1);
        std::swap(ids[i], ids[j]);
    }
}

void prepareSplit(DataSplit& split, const LabelSet& labels, int32_t subjectCount,
                  float trainingRatio, float validationRatio, int32_t folds) {
    SubjectIdSet labelled;
    // Only the source side of a label counts, and a source with several labels enters the pool
    // once.
    for (PairKey key : labels) labelled.insert(pairSource(key));
    // Ascending, so the pool does not depend on the hash set's order.
    split.labelledIds.assign(labelled.begin(), labelled.end());
    std::sort(split.labelledIds.begin(), split.labelledIds.end());
    split.unlabelledIds.clear();
    for (int32_t id = 0; id < subjectCount; ++id) {
        if (!labelled.contains(id)) split.unlabelledIds.push_back(id);
    }
    split.trainingRatio = trainingRatio;
    split.validationRatio = validationRatio;
    split.folds = folds;
    split.foldIndex = 0;
    std::srand(static_cast<unsigned>(std::time(nullptr) + std::time(nullptr)));
    // Folds need one fixed order for all calls, or their test windows would overlap. In the random
    // mode nextSplit shuffles on every call, so nothing is done here.
    if (folds != -1) {
        shuffleIds(split.labelledIds);
        shuffleIds(split.unlabelledIds);
    }
}

namespace {

// trunc(float(size) x ratio) in single precision, kept within 0 .. size.
std::size_t share(std::size_t size, float ratio) {
    const float scaled = static_cast<float>(size) * ratio;
    // Written as a negation so that NaN also gives 0. Together with the upper limit this keeps the
    // iterators built from the result inside their list; 7 ids at ratio 0.5 give 3.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(size)) return size;
    return static_cast<std::size_t>(scaled);
}

// Splits a learning list into training (the first share 1 - v) and validation (the rest).
void divideLearning(const std::vector<int32_t>& learning, float validationRatio,
                    std::vector<int32_t>& training, std::vector<int32_t>& validation) {
    const std::size_t count = share(learning.size(), 1.0f - validationRatio);
    const auto middle = learning.begin() + static_cast<std::ptrdiff_t>(count);
    training.insert(training.end(), learning.begin(), middle);
    validation.insert(validation.end(), middle, learning.end());
}

// The fold window [start, start + size) of a pool goes to test, the rest to `learning`.
void cutFold(const std::vector<int32_t>& pool, int32_t folds, int32_t fold,
             std::vector<int32_t>& learning, std::vector<int32_t>& test) {
    // The last fold takes the remainder: 10 ids in 3 folds give the windows [0, 3), [3, 6) and [6,
    // 10). With fewer ids than folds the size is 0, so the last fold tests the whole pool and the
    // others none of it.
    const std::size_t size = pool.size() / static_cast<std::size_t>(folds);
    const std::size_t start = static_cast<std::size_t>(fold) * size;
    const std::size_t length = fold == folds - 1 ? pool.size() - start : size;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        (i >= start && i < start + length ? test : learning).push_back(pool[i]);
    }
}

}  // namespace

// `trainingRatio` covers training and validation together. With 10 labelled ids, a training ratio
// of 0.5 and a validation ratio of 0.25, 5 ids go to learning and 5 to test; learning then gives
// trunc(3.75) = 3 for training and 2 for validation.
void nextSplit(DataSplit& split) {
    split.training.clear();
    split.validation.clear();
    split.test.clear();
    std::vector<int32_t> learningLabelled;
    std::vector<int32_t> learningUnlabelled;
    if (split.folds == -1) {
        shuffleIds(split.labelledIds);
        shuffleIds(split.unlabelledIds);
        const auto& l = split.labelledIds;
        const auto& u = split.unlabelledIds;
        const auto a = static_cast<std::ptrdiff_t>(share(l.size(), split.trainingRatio));
        const auto b = static_cast<std::ptrdiff_t>(share(u.size(), split.trainingRatio));
        learningLabelled.assign(l.begin(), l.begin() + a);
        learningUnlabelled.assign(u.begin(), u.begin() + b);
        split.test.assign(l.begin() + a, l.end());
        split.test.insert(split.test.end(), u.begin() + b, u.end());
    } else {
        std::vector<int32_t> testUnlabelled;
        cutFold(split.labelledIds, split.folds, split.foldIndex, learningLabelled, split.test);
        cutFold(split.unlabelledIds, split.folds, split.foldIndex, learningUnlabelled,
                testUnlabelled);
        split.test.insert(split.test.end(), testUnlabelled.begin(), testUnlabelled.end());
        // Moves on by one fold per call, so `folds` calls after prepareSplit put each pooled id
        // into test exactly once.
        ++split.foldIndex;
    }
    divideLearning(learningLabelled, split.validationRatio, split.training, split.validation);
    std::vector<int32_t> trainingUnlabelled;
    std::vector<int32_t> validationUnlabelled;
    divideLearning(learningUnlabelled, split.validationRatio, trainingUnlabelled,
                   validationUnlabelled);
    // Unlabelled ids are appended after the labelled ones, so the parts are not mixed or sorted.
    split.training.insert(split.training.end(), trainingUnlabelled.begin(),
                          trainingUnlabelled.end());
    split.validation.insert(split.validation.end(), validationUnlabelled.begin(),
                            validationUnlabelled.end());
}

}  // namespace lodmatch
