#include "builder/rdf_graph.h"

#include <cctype>

namespace lodmatch {
namespace {

bool isInteger(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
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
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}

constexpr std::string_view xsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr std::string_view langString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

}  // namespace

LiteralClass classifyLiteral(std::string_view lexical, std::string_view datatype) {
    if (isInteger(lexical)) return LiteralClass::integer;
    if (isNumber(lexical)) return LiteralClass::decimal;
    if (!datatype.empty() && datatype != xsdString && datatype != langString) {
        return LiteralClass::typed;
    }
    return LiteralClass::text;
}

int32_t RdfGraph::intern(const RdfTerm& term, int32_t fileIndex) {
    std::string key;
    std::size_t textStart = 1;
    switch (term.type) {
        case RdfTermType::iri:
            key.reserve(term.text.size() + 1);
            key += 'I';
            key += term.text;
            break;
        case RdfTermType::blank:
            key = "B";
            key += std::to_string(fileIndex);
            key += ':';
            textStart = key.size();
            key += term.text;
            break;
        case RdfTermType::literal:
            key.reserve(term.text.size() + term.datatype.size() + term.language.size() + 3);
            key += 'L';
            key += term.text;
            key += '\x1F';
            key += term.datatype;
            key += '@';
            key += term.language;
            break;
    }
    auto found = ids_.find(std::string_view(key));
    if (found != ids_.end()) return found->second;
    keys_.push_back(std::move(key));
    const std::string& stored = keys_.back();
    const auto id = static_cast<int32_t>(terms_.size());
    TermInfo info;
    info.type = term.type;
    info.text = std::string_view(stored).substr(textStart, term.text.size());
    if (term.type == RdfTermType::literal) {
        info.literalClass = classifyLiteral(term.text, term.datatype);
    }
    terms_.push_back(info);
    seenAsSubject_.push_back(0);
    ids_.emplace(std::string_view(stored), id);
    return id;
}

void RdfGraph::add(const RdfTerm& subject, const RdfTerm& predicate, const RdfTerm& object,
                   int32_t fileIndex) {
    const int32_t s = intern(subject, fileIndex);
    const int32_t p = intern(predicate, fileIndex);
    const int32_t o = intern(object, fileIndex);
    triples_.push_back({s, p, o});
    if (!seenAsSubject_[static_cast<std::size_t>(s)]) {
        seenAsSubject_[static_cast<std::size_t>(s)] = 1;
        subjects_.push_back(s);
    }
}

int32_t RdfGraph::findIri(std::string_view iri) const {
    std::string key = "I";
    key += iri;
    auto found = ids_.find(std::string_view(key));
    return found == ids_.end() ? -1 : found->second;
}

void RdfGraph::finish() {
    const std::size_t termCount = terms_.size();
    offsets_.assign(termCount + 1, 0);
    degrees_.assign(termCount, 0);
    for (const Triple& t : triples_) {
        ++offsets_[static_cast<std::size_t>(t.subject) + 1];
        ++degrees_[static_cast<std::size_t>(t.subject)];
        ++degrees_[static_cast<std::size_t>(t.object)];
    }
    for (std::size_t i = 0; i < termCount; ++i) offsets_[i + 1] += offsets_[i];
    outgoing_.resize(triples_.size());
    std::vector<int64_t> next(offsets_.begin(), offsets_.end() - 1);
    for (const Triple& t : triples_) {
        outgoing_[static_cast<std::size_t>(next[static_cast<std::size_t>(t.subject)]++)] = {
            t.predicate, t.object};
    }
    tripleCount_ = triples_.size();
    std::vector<Triple>().swap(triples_);
    std::vector<uint8_t>().swap(seenAsSubject_);
}

std::span<const PredicateObject> RdfGraph::outgoing(int32_t node) const {
    const auto begin = offsets_[static_cast<std::size_t>(node)];
    const auto end = offsets_[static_cast<std::size_t>(node) + 1];
    return {outgoing_.data() + begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace lodmatch
