// The triples of the input files in memory: interned terms, triples as term ids, and each
// node's outgoing triples.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash_map.h"
#include "builder/rdf_reader.h"

namespace lodmatch {

// What a literal's lexical form looks like; decides the value kinds of predicates.
enum class LiteralClass : uint8_t { text, integer, decimal, typed };

LiteralClass classifyLiteral(std::string_view lexical, std::string_view datatype);

struct TermInfo {
    std::string_view text;  // IRI, blank label or lexical form (points into the term store)
    RdfTermType type = RdfTermType::iri;
    LiteralClass literalClass = LiteralClass::text;
};

struct Triple {
    int32_t subject;
    int32_t predicate;
    int32_t object;
};

struct PredicateObject {
    int32_t predicate;
    int32_t object;
};

class RdfGraph {
  public:
    // Adds a triple; blank node labels are scoped to `fileIndex`.
    void add(const RdfTerm& subject, const RdfTerm& predicate, const RdfTerm& object,
             int32_t fileIndex);

    // Builds the outgoing lists and node degrees; call once after the last add().
    void finish();

    const TermInfo& term(int32_t id) const { return terms_[static_cast<std::size_t>(id)]; }
    // Id of an IRI, or -1 when the graph does not hold it.
    int32_t findIri(std::string_view iri) const;

    std::size_t tripleCount() const { return tripleCount_; }
    // Subjects in order of first appearance.
    const std::vector<int32_t>& subjects() const { return subjects_; }
    // Outgoing triples of a node, in input order. REQUIRES: finish().
    std::span<const PredicateObject> outgoing(int32_t node) const;
    // Number of triples in which the node is subject or object. REQUIRES: finish().
    int32_t degree(int32_t node) const { return degrees_[static_cast<std::size_t>(node)]; }

  private:
    int32_t intern(const RdfTerm& term, int32_t fileIndex);

    std::deque<std::string> keys_;  // stable storage behind the views below
    HashMap<std::string_view, int32_t> ids_;
    std::vector<TermInfo> terms_;
    std::vector<Triple> triples_;
    std::size_t tripleCount_ = 0;
    std::vector<int32_t> subjects_;
    std::vector<uint8_t> seenAsSubject_;
    std::vector<int64_t> offsets_;
    std::vector<PredicateObject> outgoing_;
    std::vector<int32_t> degrees_;
};

}  // namespace lodmatch
