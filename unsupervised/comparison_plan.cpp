#include "unsupervised/comparison_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>

#include "base/hash_map.h"
#include "repository/token_dictionary.h"
#include "similarity/string_measures.h"
#include "similarity/token_measures.h"
#include "unsupervised/fellegi_sunter.h"
#include "unsupervised/prepared_values.h"
#include "unsupervised/text_keys.h"

namespace lodmatch {
namespace {

// Scans linearly and returns a pointer into `profiles`, valid only while that vector is unchanged.
// An id without a profile gives null, which planComparisons turns into length 0 and the id as
// name.
const PredicateProfile* profileOf(const std::vector<PredicateProfile>& profiles, int32_t id) {
    for (const PredicateProfile& profile : profiles) {
        if (profile.id == id) return &profile;
    }
    return nullptr;
}

// The part of a predicate IRI after its last '/', '#' or ':', lower-cased; empty for the
// derived predicates of paths (which hold a blank).
std::string localName(const std::string& iri) {
    if (iri.find(' ') != std::string::npos) return "";
    // Without a separator the whole text is the name; "ns#Title" gives "title". An IRI that ends
    // in a separator gives an empty name, which planComparisons skips.
    const std::size_t cut = iri.find_last_of("/#:");
    std::string name = cut == std::string::npos ? iri : iri.substr(cut + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII text can be where char is signed.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The kind two predicates are compared as: numbers when either side holds them and the other
// is text or numbers too, else the source's kind.
int32_t sharedKind(int32_t sourceKind, int32_t targetKind) {
    const auto numeric = [](int32_t kind) {
        return kind == valueKindInteger || kind == valueKindNumber;
    };
    const auto comparable = [&](int32_t kind) { return numeric(kind) || kind == valueKindTokens; };
    const bool sourceNumeric = numeric(sourceKind);
    const bool targetNumeric = numeric(targetKind);
    // A number facing a kind that is neither numeric nor tokens keeps the source's kind, as do two
    // sides without numbers.
    if (!(sourceNumeric || targetNumeric) || !comparable(sourceKind) || !comparable(targetKind))
        return sourceKind;
    // An integer against a general number becomes a number, so the two are compared by relative
    // difference and not digit by digit as codes.
    if (sourceNumeric && targetNumeric)
        return sourceKind == targetKind ? sourceKind : valueKindNumber;
    // Exactly one side is numeric here and the other is text; the numeric kind wins on whichever
    // side it stands.
    return sourceNumeric ? sourceKind : targetKind;
}

// `meanLength` matters for token kinds only: a mean of 30 gives tokenCosine, 29.9 gives name.
// Kinds not listed fall to exact.
AutoMeasure measureFor(int32_t kind, float meanLength) {
    switch (kind) {
        case valueKindTokens:
            return meanLength >= longTextCharacters ? AutoMeasure::tokenCosine : AutoMeasure::name;
        case valueKindInteger:
            return AutoMeasure::code;
        case valueKindNumber:
            return AutoMeasure::number;
        default:
            return AutoMeasure::exact;
    }
}

// Looks up without inserting. The pointer refers into the map, so it must not outlive a change to
// it.
template <typename Map>
const typename Map::mapped_type* find(const Map& map, int32_t key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// The four-iterator form of std::equal compares lengths too, so a shorter span is never read past
// its end.
bool samePoints(std::span<const int32_t> a, std::span<const int32_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The two-way Monge-Elkan mean: the mean over a's tokens of each one's best Jaro-Winkler
// against b's tokens, and the same from b's side, averaged. Jaro-Winkler is symmetric (bit for
// bit; its tests check), so each token pair is compared once and its score serves both sides.
float twoWayMongeElkan(const NameView& a, const NameView& b) {
    // Keeps the divisions by the token counts below from dividing by zero.
    if (a.tokens.empty() || b.tokens.empty()) return 0.0f;
    thread_local std::vector<float> bestOfB;
    bestOfB.assign(b.tokens.size(), 0.0f);
    float sumA = 0.0f;
    // With a = {ritz, carlton} and b = {carlton, ritz, atlanta}, both tokens of a find an equal
    // one, so a's mean is 1. If atlanta scores 0.4 at best, b's mean is 2.4 / 3 = 0.8 and the
    // result is 0.9.
    for (const auto& x : a.tokens) {
        float best = 0.0f;
        for (std::size_t j = 0; j < b.tokens.size(); ++j) {
            const auto& y = b.tokens[j];
            // Equal tokens get 1 directly, which spares the Jaro-Winkler call.
            const float score = samePoints(x, y) ? 1.0f : jaroWinklerScore(x, y);
            best = std::max(best, score);
            bestOfB[j] = std::max(bestOfB[j], score);
        }
        sumA += best;
    }
    float sumB = 0.0f;
    for (float best : bestOfB) sumB += best;
    return (sumA / static_cast<float>(a.tokens.size()) +
            sumB / static_cast<float>(b.tokens.size())) /
           2.0f;
}

// The better of Jaro-Winkler on the whole names and the two-way Monge-Elkan mean, so
// "ritz-carlton restaurant" and "restaurant ritz carlton atlanta" meet word by word.
float nameFormSimilarity(const NameView& s, const NameView& t) {
    // Must precede the equality test: two empty names are equal as spans and would otherwise score
    // 1.
    if (s.joined.empty() && t.joined.empty()) return 0.0f;
    if (samePoints(s.joined, t.joined)) return 1.0f;
    return std::max(jaroWinklerScore(s.joined, t.joined), twoWayMongeElkan(s, t));
}

// The best over the value pairs of the two subjects' prepared names; -1 when either lacks the
// predicate.
float preparedNameSimilarity(const PreparedValues& sources, std::size_t s,
                             const PreparedValues& targets, std::size_t t, std::size_t table) {
    thread_local std::vector<NameView> xs;
    thread_local std::vector<NameView> ys;
    thread_local std::vector<int32_t> xPoints;
    thread_local std::vector<int32_t> yPoints;
    // Candidates come by target (within a tile of sources), so the target's names decoded for
    // the last pair often serve the next pairs too.
    struct Read {
        uint64_t serial = 0;
        std::size_t subject = 0;
        std::size_t table = 0;
        bool present = false;
    };
    // Remembers what `ys` and `yPoints` hold, so nothing else may write to them. The key uses the
    // serial and not the address, because temporaries passed by evaluatePlanned may reuse an
    // address; this relies on serials that differ between PreparedValues and are not 0, the
    // initial state.
    thread_local Read target;
    const bool sourceHas = readNames(sources, s, table, xs, xPoints);
    if (target.serial != targets.serial || target.subject != t || target.table != table) {
        // The key and the result of readNames are stored together, so a target without the
        // predicate is remembered too and not read again.
        target = {targets.serial, t, table, readNames(targets, t, table, ys, yPoints)};
    }
    const bool targetHas = target.present;
    if (!sourceHas || !targetHas) return -1.0f;
    float best = 0.0f;
    for (const NameView& x : xs) {
        for (const NameView& y : ys) best = std::max(best, nameFormSimilarity(x, y));
    }
    return best;
}

// Takes the best score over all pairs of token lists, weighting x by the source's IDF table and y
// by the target's. Lists on both sides with nothing in common give 0, not -1.
float tokenCosine(const SPOEntry& source, const SPOEntry& target, int32_t p, int32_t q,
                  const MeasureContext& context) {
    const auto* xs = find(source.tokenLists, p);
    const auto* ys = find(target.tokenLists, q);
    if (!xs || !ys) return -1.0f;
    float best = 0.0f;
    for (const std::vector<int32_t>& x : *xs) {
        for (const std::vector<int32_t>& y : *ys) {
            const float score =
                valueCosineScore(x, y, context.source->idfTable, context.target->idfTable);
            if (score > best) best = score;
        }
    }
    return best;
}

// TF-IDF cosine of the two subjects' token frequencies (all their text values).
float recordCosine(const SPOEntry& source, const SPOEntry& target, const MeasureContext& context) {
    if (source.termFrequencies.empty() || target.termFrequencies.empty()) return -1.0f;
    // A token missing from the IDF table weighs 0, so it adds neither to the dot product nor to
    // the norm.
    const auto weight = [](const HashMap<int32_t, float>& idf, int32_t token, float tf) {
        auto found = idf.find(token);
        return found == idf.end() ? 0.0 : static_cast<double>(tf) * found->second;
    };
    double dot = 0, sourceNorm = 0, targetNorm = 0;
    // One pass over the source is enough for the dot product, as a token absent from either side
    // adds nothing. With all IDF weights 1, source {a: 1, b: 2} and target {a: 1} give dot 1 and
    // squared norms 5 and 1, so 1 / sqrt(5), about 0.447.
    for (const auto& [token, tf] : source.termFrequencies) {
        const double w = weight(context.source->idfTable, token, tf);
        sourceNorm += w * w;
        auto other = target.termFrequencies.find(token);
        if (other != target.termFrequencies.end())
            dot += w * weight(context.target->idfTable, token, other->second);
    }
    for (const auto& [token, tf] : target.termFrequencies) {
        const double w = weight(context.target->idfTable, token, tf);
        targetNorm += w * w;
    }
    // Both subjects have tokens, but on one side all of them weigh 0: that counts as no agreement
    // rather than missing, and the division by zero is avoided.
    if (sourceNorm <= 0 || targetNorm <= 0) return 0.0f;
    return static_cast<float>(dot / std::sqrt(sourceNorm * targetNorm));
}

// TF-IDF cosine of the tokens of the two subjects' short texts, each side's predicates pooled.
float shortTextsCosine(const SPOEntry& source, const SPOEntry& target,
                       const PlannedComparison& comparison, const MeasureContext& context) {
    thread_local std::vector<int32_t> a;
    thread_local std::vector<int32_t> b;
    const auto pool = [](const SPOEntry& entry, const std::vector<int32_t>& predicates,
                         std::vector<int32_t>& out) {
        out.clear();
        for (int32_t predicate : predicates) {
            const auto* lists = find(entry.tokenLists, predicate);
            if (!lists) continue;
            for (const std::vector<int32_t>& list : *lists)
                out.insert(out.end(), list.begin(), list.end());
        }
    };
    pool(source, comparison.sourcePredicates, a);
    pool(target, comparison.targetPredicates, b);
    if (a.empty() || b.empty()) return -1.0f;
    return valueCosineScore(a, b, context.source->idfTable, context.target->idfTable);
}

}  // namespace

std::string_view measureName(AutoMeasure measure) {
    switch (measure) {
        case AutoMeasure::tokenCosine:
            return "token-cosine";
        case AutoMeasure::name:
            return "name";
        case AutoMeasure::number:
            return "number";
        case AutoMeasure::code:
            return "code";
        case AutoMeasure::exact:
            return "exact";
        case AutoMeasure::sharedCode:
            return "shared-code";
        case AutoMeasure::wholeRecord:
            return "whole-record";
        case AutoMeasure::shortTexts:
            return "short-texts";
    }
    return "";
}

std::vector<PlannedComparison> planComparisons(
    const std::vector<AlignmentEntry>& alignment,
    const std::vector<PredicateProfile>& sourceProfiles,
    const std::vector<PredicateProfile>& targetProfiles) {
    HashSet<int32_t> usedSources;
    HashSet<int32_t> usedTargets;
    std::vector<PlannedComparison> plan;
    auto add = [&](int32_t source, int32_t target, int32_t kind) {
        usedSources.insert(source);
        usedTargets.insert(target);
        const PredicateProfile* sourceProfile = profileOf(sourceProfiles, source);
        const PredicateProfile* targetProfile = profileOf(targetProfiles, target);
        PlannedComparison comparison;
        comparison.sourcePredicate = source;
        comparison.targetPredicate = target;
        comparison.kind = kind;
        comparison.measure = measureFor(kind, sourceProfile ? sourceProfile->length : 0.0f);
        comparison.sourceName = sourceProfile ? sourceProfile->name : std::to_string(source);
        comparison.targetName = targetProfile ? targetProfile->name : std::to_string(target);
        comparison.sourceLength = sourceProfile ? sourceProfile->length : 0.0f;
        comparison.targetLength = targetProfile ? targetProfile->length : 0.0f;
        comparison.sourceCoverage = sourceProfile ? sourceProfile->coverage : 0.0f;
        comparison.targetCoverage = targetProfile ? targetProfile->coverage : 0.0f;
        plan.push_back(std::move(comparison));
    };
    for (const PredicateProfile& sourceProfile : sourceProfiles) {
        const std::string name = localName(sourceProfile.name);
        if (name.empty()) continue;
        for (const PredicateProfile& targetProfile : targetProfiles) {
            if (usedTargets.contains(targetProfile.id) || localName(targetProfile.name) != name)
                continue;
            add(sourceProfile.id, targetProfile.id,
                sharedKind(sourceProfile.kind, targetProfile.kind));
            break;
        }
    }
    std::vector<AlignmentEntry> entries = alignment;
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const AlignmentEntry& a, const AlignmentEntry& b) { return a.score > b.score; });
    for (const AlignmentEntry& entry : entries) {
        if (usedSources.contains(entry.source) || usedTargets.contains(entry.target)) continue;
        add(entry.source, entry.target, entry.kind);
    }
    if (std::optional<PlannedComparison> pooled = pooledShortTexts(plan))
        plan.push_back(std::move(*pooled));
    return plan;
}

std::optional<PlannedComparison> pooledShortTexts(const std::vector<PlannedComparison>& plan) {
    PlannedComparison pooled;
    pooled.measure = AutoMeasure::shortTexts;
    pooled.kind = -1;  // no predicate pair of its own: its values are the entries' tokens
    pooled.sourcePredicate = pooled.targetPredicate = -1;
    bool lacking = false;
    for (const PlannedComparison& comparison : plan) {
        if (comparison.kind != valueKindTokens || comparison.sourceLength >= longValueLength ||
            comparison.targetLength >= longValueLength)
            continue;
        pooled.sourcePredicates.push_back(comparison.sourcePredicate);
        pooled.targetPredicates.push_back(comparison.targetPredicate);
        for (auto [name, part] : {std::pair{&pooled.sourceName, &comparison.sourceName},
                                  std::pair{&pooled.targetName, &comparison.targetName}})
            *name += (name->empty() ? "" : " + ") + *part;
        const float low = std::min(comparison.sourceCoverage, comparison.targetCoverage);
        const float high = std::max(comparison.sourceCoverage, comparison.targetCoverage);
        lacking |= low < lackingCoverage * high;
    }
    if (pooled.sourcePredicates.size() < 2 || !lacking) return std::nullopt;
    return pooled;
}

float sharedCodeScore(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                      const CodeCounts& targetCodeCounts) {
    if (a.empty() || b.empty()) return -1.0f;
    float best = 0.0f;
    // Each code comes as one or two keys a side (short compared texts, other texts): the runs
    // of one code are read whole.
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        const uint64_t code = codeOfKey(a[i]);
        if (code < codeOfKey(b[j])) {
            ++i;
            continue;
        }
        if (codeOfKey(b[j]) < code) {
            ++j;
            continue;
        }
        bool elsewhere = false;  // held outside short compared texts on either side
        for (; i < a.size() && codeOfKey(a[i]) == code; ++i) elsewhere |= (a[i] & 1) == 0;
        for (; j < b.size() && codeOfKey(b[j]) == code; ++j) elsewhere |= (b[j] & 1) == 0;
        if (!elsewhere) continue;
        const int32_t* count = targetCodeCounts.find(code);
        const bool rare = count != nullptr && *count <= rareCodeSubjects;
        best = std::max(best, rare ? 1.0f : 0.5f);
    }
    return best;
}

std::vector<uint64_t> codeKeys(const SPOEntry& entry, const std::vector<int32_t>& predicates,
                               const std::vector<int32_t>& shortCompared,
                               const TokenKeyTable& tokens) {
    std::vector<uint64_t> keys;
    for (const int32_t& predicate : predicates) {
        const uint64_t where =
            std::find(shortCompared.begin(), shortCompared.end(), predicate) != shortCompared.end()
                ? 1
                : 0;
        visitTokens(entry, {&predicate, 1}, tokens, [&](int32_t token, int32_t next) {
            if (tokens.isCode(token)) keys.push_back(codeOfKey(tokens.hash(token)) | where);
            if (next >= 0 && tokens.length(token) + tokens.length(next) >= 4 &&
                (tokens.holdsDigit(token) || tokens.holdsDigit(next))) {
                keys.push_back(codeOfKey(tokens.joinedHash(token, next)) | where);
            }
        });
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

const std::vector<float>& levelBounds(AutoMeasure measure) {
    static const std::vector<float> tokens = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f};
    static const std::vector<float> names = {0.99f, 0.96f, 0.93f, 0.9f, 0.85f, 0.8f, 0.7f};
    static const std::vector<float> numbers = {0.9999f, 0.99f, 0.95f, 0.8f};
    static const std::vector<float> codes = {1.0f, 0.8f, 0.6f};
    static const std::vector<float> exact = {1.0f, 0.5f, 0.2f, 0.001f};
    static const std::vector<float> shared = {1.0f, 0.5f};
    switch (measure) {
        case AutoMeasure::tokenCosine:
            return tokens;
        case AutoMeasure::name:
            return names;
        case AutoMeasure::number:
            return numbers;
        case AutoMeasure::code:
            return codes;
        case AutoMeasure::exact:
            return exact;
        case AutoMeasure::sharedCode:
            return shared;
        case AutoMeasure::wholeRecord:
        case AutoMeasure::shortTexts:
            return tokens;
    }
    return exact;
}

// The extra level is for values below every bound, so the four bounds of number make five levels.
// missingLevel is not counted.
int32_t levelCount(AutoMeasure measure) {
    return static_cast<int32_t>(levelBounds(measure).size()) + 1;
}

uint8_t levelOf(AutoMeasure measure, float value) {
    return levelAmong(levelBounds(measure), value);
}

// Counts text values, not subjects: a subject with three texts adds three. One without the
// predicate changes nothing.
void DigitShare::add(const SPOEntry& entry, int32_t predicate) {
    auto texts = entry.strings.find(predicate);
    if (texts == entry.strings.end()) return;
    for (const std::string& text : texts->second) {
        ++values;
        if (holdsDigit(text)) ++withDigits;
    }
}

// Both names must equal the full IRI, case included. A predicate planned without a profile is
// named by its id and so does not match.
bool comparesClasses(const std::vector<PlannedComparison>& plan) {
    constexpr std::string_view rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    return std::any_of(plan.begin(), plan.end(), [&](const PlannedComparison& comparison) {
        return comparison.sourceName == rdfType && comparison.targetName == rdfType;
    });
}

std::vector<std::string> tokenTexts() {
    std::vector<std::string> texts;
    // Ids are dense from 0. A text entered later with an id already given (an unknown token
    // takes id 0) does not replace the token that id was given to.
    std::vector<uint8_t> named;
    // Entries may come in any id order, so both vectors grow to the highest id seen; an id that is
    // skipped over keeps an empty text.
    tokenDictionary().forEach([&](std::string_view text, int32_t id) {
        if (id < 0) return;
        const auto index = static_cast<std::size_t>(id);
        if (index >= texts.size()) {
            texts.resize(index + 1);
            named.resize(index + 1, 0);
        }
        // A separate flag marks ids already given, since an empty text alone could not tell a gap
        // from a token.
        if (named[index]) return;
        named[index] = 1;
        texts[index] = text;
    });
    return texts;
}

float evaluatePlanned(const PlannedComparison& comparison, const MeasureContext& context,
                      int32_t sourceId, const SPOEntry& source, int32_t targetId,
                      const SPOEntry& target) {
    const int32_t p = comparison.sourcePredicate;
    const int32_t q = comparison.targetPredicate;
    switch (comparison.measure) {
        case AutoMeasure::sharedCode: {
            // Code keys exist only as prepared values.
            if (comparison.preparedTable < 0 || !context.sourcePrepared || !context.targetPrepared)
                return -1.0f;
            thread_local std::vector<uint64_t> a;
            thread_local std::vector<uint64_t> b;
            const auto table = static_cast<std::size_t>(comparison.preparedTable);
            readCodes(*context.sourcePrepared, static_cast<std::size_t>(sourceId), table, a);
            readCodes(*context.targetPrepared, static_cast<std::size_t>(targetId), table, b);
            return sharedCodeScore(a, b, *context.targetCodeCounts);
        }
        case AutoMeasure::tokenCosine:
            return tokenCosine(source, target, p, q, context);
        case AutoMeasure::wholeRecord:
            return recordCosine(source, target, context);
        case AutoMeasure::shortTexts:
            return shortTextsCosine(source, target, comparison, context);
        case AutoMeasure::name:
            if (comparison.preparedTable >= 0 && context.sourcePrepared && context.targetPrepared) {
                return preparedNameSimilarity(
                    *context.sourcePrepared, static_cast<std::size_t>(sourceId),
                    *context.targetPrepared, static_cast<std::size_t>(targetId),
                    static_cast<std::size_t>(comparison.preparedTable));
            }
            // Without prepared tables: the two subjects' names prepared on the spot.
            return preparedNameSimilarity(
                prepareOne({comparison.measure, p}, source, *context.tokenTexts), 0,
                prepareOne({comparison.measure, q}, target, *context.tokenTexts), 0, 0);
        case AutoMeasure::number:
        case AutoMeasure::code:
        case AutoMeasure::exact: {
            if (comparison.preparedTable >= 0 && context.sourcePrepared && context.targetPrepared) {
                return comparePrepared(*context.sourcePrepared, static_cast<std::size_t>(sourceId),
                                       *context.targetPrepared, static_cast<std::size_t>(targetId),
                                       static_cast<std::size_t>(comparison.preparedTable));
            }
            // Without prepared tables: the two subjects' values prepared on the spot.
            return comparePrepared(prepareOne({comparison.measure, p}, source, {}), 0,
                                   prepareOne({comparison.measure, q}, target, {}), 0, 0);
        }
    }
    return -1.0f;
}

}  // namespace lodmatch
