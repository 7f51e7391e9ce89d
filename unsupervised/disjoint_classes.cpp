/*
 * Turns ontology statements into numbered classes and a record of which exclude each other, then
 * uses it to drop candidate pairs. readDisjointClasses gathers the statements of all files before
 * it numbers classes and walks the subclass links, so a disjointness in one file reaches a
 * subclass stated in another. declaredClassesOf maps a subject's class IRIs to those numbers, and
 * removeDisjointPairs compares the two lists of each pair through classesConflict. Numbers hold
 * only within the DisjointClasses that issued them, so the subjects' lists must be built from the
 * same object they are tested against.
 */
#include "unsupervised/disjoint_classes.h"

#include <algorithm>
#include <string_view>

#include "builder/rdf_reader.h"

namespace lodmatch {
namespace {

constexpr std::string_view disjointWith = "http://www.w3.org/2002/07/owl#disjointWith";
constexpr std::string_view subClassOf = "http://www.w3.org/2000/01/rdf-schema#subClassOf";
constexpr std::string_view rdfFirst = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
constexpr std::string_view rdfRest = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
constexpr std::string_view allDisjointClasses = "http://www.w3.org/2002/07/owl#AllDisjointClasses";
constexpr std::string_view owlMembers = "http://www.w3.org/2002/07/owl#members";

}  // namespace

DisjointClasses readDisjointClasses(const std::vector<std::string>& files) {
    std::vector<std::pair<std::string, std::string>> declared;
    std::vector<std::vector<std::string>> memberLists;
    HashMap<std::string, std::vector<std::string>> superclasses;
    for (const std::string& file : files) {
        // owl:AllDisjointClasses groups: their blank nodes, and the RDF lists of their members
        // (rdf:first, rdf:rest), by blank-node label, which holds within one file only.
        std::vector<std::string> groups;
        HashMap<std::string, std::string> members;
        HashMap<std::string, std::string> firsts;
        HashMap<std::string, std::string> rests;
        // The callback only records, because the statements of a list may come in any order; lists
        // are put together once the whole file is read.
        readRdfFile(
            file, "", [&](const RdfTerm& subject, const RdfTerm& predicate, const RdfTerm& object) {
                if (subject.type == RdfTermType::blank) {
                    const std::string node(subject.text);
                    if (predicate.text == rdfTypeIri && object.text == allDisjointClasses)
                        groups.push_back(node);
                    if (predicate.text == owlMembers && object.type == RdfTermType::blank)
                        members[node] = object.text;
                    // A member that is not a named class leaves no entry here, and the walk below
                    // steps over it to the rest of the list.
                    if (predicate.text == rdfFirst && object.type == RdfTermType::iri)
                        firsts[node] = object.text;
                    // The list's end, rdf:nil, is an IRI, so the last node gets no entry and the
                    // walk stops there.
                    if (predicate.text == rdfRest && object.type == RdfTermType::blank)
                        rests[node] = object.text;
                }
                // Only named classes count: other blank nodes stand for class expressions.
                if (subject.type != RdfTermType::iri || object.type != RdfTermType::iri) return;
                if (predicate.text == disjointWith)
                    declared.emplace_back(std::string(subject.text), std::string(object.text));
                if (predicate.text == subClassOf)
                    superclasses[std::string(subject.text)].emplace_back(object.text);
            });
        for (const std::string& group : groups) {
            const auto list = members.find(group);
            // A group without a member list is dropped and does not count as a declaration.
            if (list == members.end()) continue;
            // Walks the list; a list that loops back ends where it repeats.
            std::vector<std::string> classes;
            HashSet<std::string> visited;
            for (std::string node = list->second; visited.insert(node).second;) {
                const auto first = firsts.find(node);
                if (first != firsts.end()) classes.push_back(first->second);
                const auto rest = rests.find(node);
                if (rest == rests.end()) break;
                node = rest->second;
            }
            // The position in `memberLists` becomes the group's number, running on across files.
            memberLists.push_back(std::move(classes));
        }
    }
    DisjointClasses out;
    out.declarations = static_cast<int64_t>(declared.size() + memberLists.size());
    HashMap<std::string, int32_t> numbers;
    const auto number = [&](const std::string& iri) {
        // The size is taken before the insertion, so new classes get 0, 1, 2 and so on in order of
        // first sight, while a known class keeps its number. `groupsOf` grows in step, which gives
        // each number a slot.
        const auto [at, added] = numbers.try_emplace(iri, static_cast<int32_t>(numbers.size()));
        if (added) out.groupsOf.emplace_back();
        return at->second;
    };
    for (const auto& [a, b] : declared) {
        const int32_t x = number(a);
        const int32_t y = number(b);
        // Both orders are stored so that a lookup can put the source's class first without sorting
        // the two.
        out.disjoint.insert(makePairKey(x, y));
        out.disjoint.insert(makePairKey(y, x));
    }
    for (std::size_t group = 0; group < memberLists.size(); ++group) {
        for (const std::string& member : memberLists[group]) {
            // number() may grow `groupsOf` and move its lists, so the reference is taken after
            // that call and lasts for this member only.
            std::vector<int32_t>& groups = out.groupsOf[static_cast<std::size_t>(number(member))];
            // Groups are visited in ascending order, so looking at the last entry is enough to
            // skip a class named twice in one group, and the list comes out sorted.
            if (groups.empty() || groups.back() != static_cast<int32_t>(group))
                groups.push_back(static_cast<int32_t>(group));
        }
    }
    // Classes in no group need no list; an empty table says there are no groups at all.
    if (memberLists.empty()) out.groupsOf.clear();
    // Every class with a declared class at or above it, walking the superclasses (which may
    // form cycles) once per class.
    std::vector<std::string> classes;
    for (const auto& [iri, n] : numbers) classes.push_back(iri);
    for (const auto& [iri, parents] : superclasses) classes.push_back(iri);
    for (const std::string& start : classes) {
        // A declared class that also has superclasses is in `classes` twice; its second turn ends
        // here.
        if (out.declaredAbove.contains(start)) continue;
        std::vector<int32_t> above;
        // Views of `start` itself: a braced list would let the set copy it into a temporary.
        const std::string_view first = start;
        // The views point into `classes` and `superclasses`, neither of which may change during
        // the walk.
        HashSet<std::string_view> seen;
        seen.insert(first);
        std::vector<std::string_view> walk = {first};
        while (!walk.empty()) {
            const std::string current(walk.back());
            walk.pop_back();
            // The walk begins at the class itself, so a declared class is in its own list.
            if (const auto found = numbers.find(current); found != numbers.end())
                above.push_back(found->second);
            if (const auto found = superclasses.find(current); found != superclasses.end()) {
                for (const std::string& parent : found->second) {
                    // Marking a parent when it is pushed ends cycles: with A below B and B below
                    // A, a walk from A pushes B once and finds A already seen.
                    if (seen.insert(parent).second) walk.push_back(parent);
                }
            }
        }
        // Classes with nothing declared at or above them are left out, so a failed lookup means an
        // empty list.
        if (above.empty()) continue;
        std::sort(above.begin(), above.end());
        out.declaredAbove.emplace(start, std::move(above));
    }
    return out;
}

std::vector<int32_t> declaredClassesOf(const DisjointClasses& ontology,
                                       const std::vector<std::string>& classes) {
    std::vector<int32_t> out;
    for (const std::string& iri : classes) {
        const auto found = ontology.declaredAbove.find(iri);
        if (found != ontology.declaredAbove.end())
            out.insert(out.end(), found->second.begin(), found->second.end());
    }
    // Types with a common superclass repeat its number, and unique only drops neighbours: [1, 4]
    // and [2, 4] join to [1, 4, 2, 4], sort to [1, 2, 4, 4] and end as [1, 2, 4].
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool classesConflict(const DisjointClasses& ontology, const std::vector<int32_t>& source,
                     const std::vector<int32_t>& target) {
    const auto groups = [&](int32_t c) -> const std::vector<int32_t>& {
        static const std::vector<int32_t> none;
        const auto at = static_cast<std::size_t>(c);
        // `groupsOf` is cleared when no groups were read, so even a valid class number can lie
        // beyond it.
        return at < ontology.groupsOf.size() ? ontology.groupsOf[at] : none;
    };
    const auto shareGroup = [&](int32_t a, int32_t b) {
        const std::vector<int32_t>& x = groups(a);
        const std::vector<int32_t>& y = groups(b);
        // Steps through both ascending lists together: for [0, 3] and [1, 3] it passes 0, then 1,
        // and meets at 3. Unsorted lists could hide a shared group.
        for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
            if (x[i] == y[j]) return true;
            if (x[i] < y[j]) {
                ++i;
            } else {
                ++j;
            }
        }
        return false;
    };
    for (int32_t a : source) {
        for (int32_t b : target) {
            // Direct lookups suffice for subclasses, since both lists already include the declared
            // classes above the subject's own.
            if (ontology.disjoint.contains(makePairKey(a, b))) return true;
            // The same class on both sides shares all its groups with itself, yet a group sets
            // only different members apart.
            if (a != b && shareGroup(a, b)) return true;
        }
    }
    return false;
}

std::size_t removeDisjointPairs(std::vector<PairKey>& pairs, const DisjointClasses& ontology,
                                const std::vector<std::vector<int32_t>>& sources,
                                const std::vector<std::vector<int32_t>>& targets) {
    if (ontology.empty() || pairs.empty()) return 0;
    // Returns a reference, so testing a pair copies no list; the static empty one outlives the
    // call.
    const auto classesOf = [](const std::vector<std::vector<int32_t>>& subjects,
                              int32_t id) -> const std::vector<int32_t>& {
        static const std::vector<int32_t> none;
        const auto at = static_cast<std::size_t>(id);
        return at < subjects.size() ? subjects[at] : none;
    };
    const std::size_t before = pairs.size();
    std::erase_if(pairs, [&](PairKey pair) {
        return classesConflict(ontology, classesOf(sources, pairSource(pair)),
                               classesOf(targets, pairTarget(pair)));
    });
    return before - pairs.size();
}

}  // namespace lodmatch
