/*
 * Gives every term of the incoming triples an int32 id and groups the triples by subject. add()
 * turns its three terms into ids, trying a small cache before the key table, and appends the
 * triple to a list in input order. finish() then sorts that list by counting into one flat array,
 * with an offset per node, and frees the list. outgoing() only slices that array, so it depends on
 * finish() having run. The per-node arrays are indexed by node id and must grow together with the
 * key table.
 */
#include "builder/rdf_graph.h"

#include <cctype>

#include "base/failure.h"

namespace lodmatch {
namespace {

bool isInteger(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Empty text or a lone sign has no digits. Length is not limited, so a 30-digit number still
    // counts as an integer.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// A decimal or scientific number: digits with an optional point and exponent.
bool isNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together: "5." and ".5" pass, "." and "+" do
    // not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over, as in "1.5 kg", makes it text rather than a number.
    return i == text.size();
}

constexpr std::string_view xsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr std::string_view langString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

}  // namespace

// The written form outranks the datatype: "42" is an integer even as xsd:string, "2020-01-01" with
// xsd:date is typed, and "abc" with xsd:string is text. Integers are tested first because
// isNumber() accepts them too.
LiteralClass classifyLiteral(std::string_view lexical, std::string_view datatype) {
    if (isInteger(lexical)) return LiteralClass::integer;
    if (isNumber(lexical)) return LiteralClass::decimal;
    if (!datatype.empty() && datatype != xsdString && datatype != langString) {
        return LiteralClass::typed;
    }
    return LiteralClass::text;
}

// A node's key: a letter for its type, then its text; blank labels are prefixed by the file
// they belong to.
int32_t RdfGraph::intern(const RdfTerm& term, int32_t fileIndex) {
    if (term.type == RdfTermType::literal) return addLiteral(term);
    std::string& key = key_;
    key.clear();
    if (term.type == RdfTermType::iri) {
        key += 'I';
    } else {
        key += 'B';
        key += std::to_string(fileIndex);
        // Without the colon, label "2a" of file 1 and label "a" of file 12 would both get the key
        // "B12a".
        key += ':';
    }
    key += term.text;
    const auto [id, added] = keys_.insert(key);
    if (!added) return id;
    // An id from 2^30 on would be taken for a literal by isLiteral().
    if (id >= literalIdBase) failData("", term.text.substr(0, 64), "more than 2^30 nodes");
    // term() cuts the text off the end of the key by this length: "B3:x" with length 1 gives "x".
    // Both arrays get one entry per new key, so that the id indexes them.
    nodes_.push_back({static_cast<uint32_t>(term.text.size()), term.type});
    seenAsSubject_.push_back(0);
    return id;
}

int32_t RdfGraph::addLiteral(const RdfTerm& term) {
    const auto index = literalTexts_.addUnindexed(term.text);
    // Checked before the sum below: the highest index allowed, 2^30 - 1, gives the id 2^31 - 1,
    // the largest int32_t.
    if (index >= literalIdBase) failData("", term.text.substr(0, 64), "more than 2^30 literals");
    literalClasses_.push_back(classifyLiteral(term.text, term.datatype));
    return literalIdBase + index;
}

int32_t RdfGraph::internRecent(const RdfTerm& term, int32_t fileIndex, RecentNodes& recent) {
    // Literals get a new id for each occurrence, so they must not be cached; an empty text has no
    // last byte to choose a slot from.
    if (term.type == RdfTermType::literal || term.text.empty()) return intern(term, fileIndex);
    // A slot chosen from the length and the last bytes: no hash of the whole text.
    const std::string_view text = term.text;
    // Length 20, last byte '1' (49) and middle byte 'e' (101) give 140 + 49 + 101 = 290, and so
    // slot 2 of 16.
    const std::size_t slot = (text.size() * 7 + static_cast<unsigned char>(text.back()) +
                              static_cast<unsigned char>(text[text.size() / 2])) %
                             recent.size();
    RecentNode& node = recent[slot];
    // The slot is only a hint, so the full text is compared. The file index must match as well,
    // because the same blank label in another file is another node.
    if (node.id >= 0 && node.type == term.type && node.fileIndex == fileIndex &&
        node.text == text) {
        return node.id;
    }
    node.id = intern(term, fileIndex);
    node.text.assign(text);
    node.type = term.type;
    node.fileIndex = fileIndex;
    return node.id;
}

void RdfGraph::add(const RdfTerm& subject, const RdfTerm& predicate, const RdfTerm& object,
                   int32_t fileIndex) {
    const int32_t s = internRecent(subject, fileIndex, recentSubjects_);
    const int32_t p = internRecent(predicate, fileIndex, recentPredicates_);
    const int32_t o = internRecent(object, fileIndex, recentObjects_);
    triples_.push_back({s, p, o});
    // The flags have one entry per node, so the subject must be an IRI or a blank node, not a
    // literal.
    if (!seenAsSubject_[static_cast<std::size_t>(s)]) {
        seenAsSubject_[static_cast<std::size_t>(s)] = 1;
        subjects_.push_back(s);
    }
}

int32_t RdfGraph::findIri(std::string_view iri) const {
    // The same prefix as in intern(), so a blank node with the same text is not found.
    std::string key = "I";
    key += iri;
    return keys_.find(key);
}

void RdfGraph::finish() {
    const std::size_t nodeCount = nodes_.size();
    // Counts go one place to the right, so that summing them yields start positions. With three
    // nodes and the subjects 0, 2, 0 the counts are 0, 2, 0, 1 and the offsets 0, 2, 2, 3.
    offsets_.assign(nodeCount + 1, 0);
    degrees_.assign(nodeCount, 0);
    triples_.forEach([&](const Triple& t) {
        ++offsets_[static_cast<std::size_t>(t.subject) + 1];
        ++degrees_[static_cast<std::size_t>(t.subject)];
        // Literals have no entry in degrees_; their ids would index far past its end.
        if (!isLiteral(t.object)) ++degrees_[static_cast<std::size_t>(t.object)];
    });
    for (std::size_t i = 0; i < nodeCount; ++i) offsets_[i + 1] += offsets_[i];
    outgoing_.resize(triples_.size());
    // A write position per node, in a copy, because outgoing() still needs the starts. The second
    // pass follows input order, so each node's list keeps it.
    SpillVector<int64_t> next(offsets_.begin(), offsets_.end() - 1);
    triples_.forEach([&](const Triple& t) {
        outgoing_[static_cast<std::size_t>(next[static_cast<std::size_t>(t.subject)]++)] = {
            t.predicate, t.object};
    });
    tripleCount_ = triples_.size();
    triples_.clear();
    // Swapping with an empty vector releases the memory. add() relies on these flags, so it cannot
    // be called from here on.
    SpillVector<uint8_t>().swap(seenAsSubject_);
}

std::span<const PredicateObject> RdfGraph::outgoing(int32_t node) const {
    // A node that is never a subject has equal offsets and gets an empty span. The span points
    // into outgoing_ and ends with dropOutgoing().
    const auto begin = offsets_[static_cast<std::size_t>(node)];
    const auto end = offsets_[static_cast<std::size_t>(node) + 1];
    return {outgoing_.data() + begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace lodmatch
