// The triples of the input files in memory: interned terms, triples as term ids, and each
// node's outgoing triples.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/spill_memory.h"
#include "builder/chunked_array.h"
#include "builder/interned_texts.h"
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

// What the graph keeps of a node (IRI or blank node) beside its key.
struct StoredNode {
    uint32_t textLength = 0;
    RdfTermType type = RdfTermType::iri;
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

    // Term ids: nodes (IRIs, blank nodes) from 0, literals from literalIdBase.
    static constexpr int32_t literalIdBase = int32_t{1} << 30;
    static bool isLiteral(int32_t id) { return id >= literalIdBase; }

    TermInfo term(int32_t id) const {
        if (isLiteral(id)) {
            const int32_t index = id - literalIdBase;
            return {literalTexts_.text(index), RdfTermType::literal,
                    literalClasses_[static_cast<std::size_t>(index)]};
        }
        const StoredNode& node = nodes_[static_cast<std::size_t>(id)];
        const std::string_view key = keys_.text(id);
        // A node's text ends its key.
        return {key.substr(key.size() - node.textLength), node.type, LiteralClass::text};
    }
    // Id of an IRI, or -1 when the graph does not hold it. REQUIRES: no dropLookup() before.
    int32_t findIri(std::string_view iri) const;
    // Frees the text-to-id table once no more terms are looked up by text.
    void dropLookup() { keys_.dropLookup(); }
    // Frees the outgoing lists once the items' values are collected (a tenth of the build's
    // memory, given back before the repository files are written).
    void dropOutgoing() {
        SpillVector<int64_t>().swap(offsets_);
        SpillVector<PredicateObject>().swap(outgoing_);
    }

    std::size_t tripleCount() const { return tripleCount_; }
    std::size_t nodeCount() const { return nodes_.size(); }
    std::size_t literalCount() const { return literalClasses_.size(); }
    // A dense number for every term: nodes first, then literals.
    std::size_t termIndex(int32_t id) const {
        return isLiteral(id) ? nodeCount() + static_cast<std::size_t>(id - literalIdBase)
                             : static_cast<std::size_t>(id);
    }
    std::size_t termIndexCount() const { return nodeCount() + literalCount(); }
    // Subjects in order of first appearance.
    const SpillVector<int32_t>& subjects() const { return subjects_; }
    // Outgoing triples of a node, in input order. REQUIRES: finish(), no dropOutgoing(), a
    // node id.
    std::span<const PredicateObject> outgoing(int32_t node) const;
    // Number of triples in which the node is subject or object. REQUIRES: finish(), a node id.
    int32_t degree(int32_t node) const { return degrees_[static_cast<std::size_t>(node)]; }

  private:
    // A node met recently in one position of a triple: consecutive triples mostly share their
    // subject, and predicates and class IRIs come again and again. Checking these first spares
    // building the node's key and hashing it.
    struct RecentNode {
        std::string text;
        RdfTermType type = RdfTermType::iri;
        int32_t fileIndex = -1;
        int32_t id = -1;
    };
    using RecentNodes = std::array<RecentNode, 16>;

    int32_t internRecent(const RdfTerm& term, int32_t fileIndex, RecentNodes& recent);
    int32_t intern(const RdfTerm& term, int32_t fileIndex);
    int32_t addLiteral(const RdfTerm& term);

    InternedTexts keys_;  // node id -> type letter and text (see intern)
    std::string key_;     // scratch for the key being looked up
    RecentNodes recentSubjects_;
    RecentNodes recentPredicates_;
    RecentNodes recentObjects_;
    SpillVector<StoredNode> nodes_;
    // Literals are values only, never nodes: each occurrence is kept on its own, which spares
    // looking up millions of mostly distinct texts. Only their texts and classes are kept.
    InternedTexts literalTexts_;
    SpillVector<LiteralClass> literalClasses_;
    ChunkedArray<Triple> triples_;
    std::size_t tripleCount_ = 0;
    SpillVector<int32_t> subjects_;
    SpillVector<uint8_t> seenAsSubject_;
    SpillVector<int64_t> offsets_;
    SpillVector<PredicateObject> outgoing_;
    SpillVector<int32_t> degrees_;
};

}  // namespace lodmatch
