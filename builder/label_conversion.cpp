/*
 * Maps pairs of ground-truth names to subject ids, where an id is the position of a name in its
 * repository's list. mapLabels does the matching and builds the label text in memory, along with
 * counts of links read and mapped. checkLabelConversion judges those counts, and the output is
 * opened after that, so a rejected conversion does not reach the writing step.
 */
#include "builder/label_conversion.h"

#include <cctype>

#include "base/failure.h"
#include "base/hash_map.h"
#include "base/output_file.h"
#include "base/pair_key.h"
#include "builder/gold_links.h"
#include "builder/table_ids.h"
#include "repository/subject_names.h"

namespace lodmatch {
namespace {

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which non-ASCII bytes have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

HashMap<std::string, int32_t> idsByName(const std::vector<std::string>& names, bool ignoreCase) {
    HashMap<std::string, int32_t> ids;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // try_emplace keeps the first id for a repeated key. With ignoreCase, names at positions 3
        // and 8 that differ in case alone both resolve to 3.
        ids.try_emplace(ignoreCase ? lowered(names[i]) : names[i], static_cast<int32_t>(i));
    }
    return ids;
}

}  // namespace

LabelConversion mapLabels(const std::string& sourceDirectory, const std::string& targetDirectory,
                          const std::string& input, const LabelOptions& options) {
    const bool ignoreCase = options.ignoreCase;
    const std::vector<std::string> sourceNames = readSubjectNames(sourceDirectory);
    const std::vector<std::string> targetNames = readSubjectNames(targetDirectory);
    const HashMap<std::string, int32_t> sources = idsByName(sourceNames, ignoreCase);
    const HashMap<std::string, int32_t> targets = idsByName(targetNames, ignoreCase);
    const GoldLinks gold =
        readGoldLinks(input, GoldTableColumns{options.sourceColumn, options.targetColumn});
    LabelConversion result;
    result.alignment = gold.alignment;
    result.otherRelations = gold.otherRelations;
    HashSet<PairKey> written;
    auto findName = [&](const HashMap<std::string, int32_t>& ids, const std::string& name) {
        // The name must be lowered exactly as the keys were in idsByName, or nothing would match.
        auto found = ids.find(ignoreCase ? lowered(name) : name);
        return found == ids.end() ? -1 : found->second;
    };
    // A table id is "<base><id>" in its repository; anything else is the IRI itself.
    const std::string sourceBase = !gold.ids                     ? ""
                                   : !options.sourceBase.empty() ? options.sourceBase
                                                                 : inferSubjectBase(sourceNames);
    const std::string targetBase = !gold.ids                     ? ""
                                   : !options.targetBase.empty() ? options.targetBase
                                                                 : inferSubjectBase(targetNames);
    auto find = [&](bool sourceSide, const std::string& text) {
        const auto& ids = sourceSide ? sources : targets;
        if (gold.ids) {
            // The id is encoded before it is joined to the base, and the base itself is used as it
            // stands.
            const int32_t id =
                findName(ids, (sourceSide ? sourceBase : targetBase) + encodeIriSegment(text));
            if (id >= 0) return id;
        }
        return findName(ids, text);
    };
    for (const auto& [first, second] : gold.links) {
        ++result.read;
        int32_t source = find(true, first);
        int32_t target = find(false, second);
        if (source < 0 || target < 0) {
            const int32_t swappedSource = find(true, second);
            const int32_t swappedTarget = find(false, first);
            // The swap is taken whole or not at all. If either end is missing, the ids from the
            // stated direction remain and decide what is reported as unmapped.
            if (swappedSource >= 0 && swappedTarget >= 0) {
                source = swappedSource;
                target = swappedTarget;
            }
        }
        if (source < 0 || target < 0) {
            // One text is listed per unmapped link: when both ends are missing, it is the first.
            result.unmapped.push_back(source < 0 ? first : second);
            continue;
        }
        ++result.mapped;
        // A repeated pair still counts as mapped but adds no second line, so `mapped` can exceed
        // the number of label lines.
        if (written.insert(makePairKey(source, target)).second) {
            result.labels += std::to_string(source) + '\t' + std::to_string(target) + '\n';
        }
    }
    return result;
}

void checkLabelConversion(const LabelConversion& conversion, const std::string& input,
                          const LabelOptions& options) {
    // Skips the empty cases too, so with force even a conversion without labels goes on to be
    // written.
    if (options.force) return;
    const std::string hint = " (force=1 writes the label file anyway)";
    const std::string question =
        ": are src and trg the right repositories, or is ignorecase=1 needed?";
    // Comes before the test of `mapped`, which is also 0 here and would blame the repositories for
    // an input that held no links.
    if (conversion.read == 0) {
        failData("", input,
                 conversion.alignment
                     ? "an Alignment document without equivalence cells: no link read" + hint
                     : "no link read" + hint);
    }
    if (conversion.mapped == 0) {
        failData("", input, "no link could be mapped to the repositories" + question + hint);
    }
    // Doubling avoids the rounding of an integer division: 2 of 5 fails because 4 < 5, while 2 of
    // 4 passes.
    if (conversion.mapped * 2 < conversion.read) {
        failData("", input,
                 "only " + std::to_string(conversion.mapped) + " of " +
                     std::to_string(conversion.read) +
                     " links could be mapped to the repositories" + question + hint);
    }
}

void writeLabelFile(const LabelConversion& conversion, const std::string& output) {
    OutputFile file(output);
    file.write(conversion.labels.data(), conversion.labels.size());
    file.commit();
}

LabelConversion convertLabels(const std::string& sourceDirectory,
                              const std::string& targetDirectory, const std::string& input,
                              const std::string& output, const LabelOptions& options) {
    LabelConversion conversion = mapLabels(sourceDirectory, targetDirectory, input, options);
    checkLabelConversion(conversion, input, options);
    writeLabelFile(conversion, output);
    return conversion;
}

}  // namespace lodmatch
