// Classes an ontology declares disjoint: nothing belongs to both, so a source subject of one
// and a target subject of the other never describe the same thing, however alike their values
// are (data sets made by copying and altering records hold such look-alikes on purpose).
//
// Declarations are owl:disjointWith statements between named classes and owl:AllDisjointClasses
// groups (each member disjoint with every other), read from RDF files; rdfs:subClassOf
// statements carry them down to subclasses (a class below one of two disjoint classes is
// disjoint with the other and everything below it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash_map.h"
#include "base/pair_key.h"

namespace lodmatch {

// The predicate whose values are a subject's classes.
inline constexpr std::string_view rdfTypeIri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

struct DisjointClasses {
    // Per class IRI (a declared class or one below it): the declared classes it is or lies
    // below, by number, ascending.
    HashMap<std::string, std::vector<int32_t>> declaredAbove;
    // Pairs of declared class numbers, both orders, as makePairKey(a, b).
    HashSet<PairKey> disjoint;
    // Per declared class number: the owl:AllDisjointClasses groups it is a member of, by
    // number, ascending. Two different members of one group are disjoint; groups are kept whole
    // rather than as pairs, which a large group would make millions of.
    std::vector<std::vector<int32_t>> groupsOf;
    int64_t declarations = 0;  // disjointWith statements and groups read, repeats counted

    bool empty() const { return disjoint.empty() && groupsOf.empty(); }
};

// Reads the owl:disjointWith, owl:AllDisjointClasses and rdfs:subClassOf statements of `files` (any
// RDF syntax the repository builder reads, by extension). Fails (exit 1) naming a file that cannot
// be read or parsed.
DisjointClasses readDisjointClasses(const std::vector<std::string>& files);

// The declared classes (numbers, ascending, without repeats) of a subject typed `classes`.
std::vector<int32_t> declaredClassesOf(const DisjointClasses& ontology,
                                       const std::vector<std::string>& classes);

// True when a class of `source` is declared disjoint with a class of `target` (both as
// declaredClassesOf gives them).
bool classesConflict(const DisjointClasses& ontology, const std::vector<int32_t>& source,
                     const std::vector<int32_t>& target);

// Removes from `pairs` (order kept) every pair whose source and target subjects have classes
// declared disjoint; `sources` and `targets` hold each subject's declared classes by id (as
// declaredClassesOf gives them; an id beyond them has none). Returns how many were removed.
std::size_t removeDisjointPairs(std::vector<PairKey>& pairs, const DisjointClasses& ontology,
                                const std::vector<std::vector<int32_t>>& sources,
                                const std::vector<std::vector<int32_t>>& targets);

}  // namespace lodmatch
