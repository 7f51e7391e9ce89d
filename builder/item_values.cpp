/*
 * Walks the graph depth first from each selected subject and records the values it meets, each
 * with an id for the path of predicates that led there. One Collector serves all subjects, so path
 * ids are shared between items, while the set of visited nodes starts afresh for each. Values go
 * into one flat array, so an item's values must all be appended before its end offset is.
 */
#include "builder/item_values.h"

#include <cstring>

#include "base/hash_map.h"

namespace lodmatch {
namespace {

constexpr std::string_view rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

class Collector {
  public:
    Collector(const RdfGraph& graph, ItemValues& out, int32_t expand)
        : graph_(graph), out_(out), expand_(expand) {}

    // Appends the values of `item`; returns how many it has.
    std::size_t collect(int32_t item) {
        const std::size_t before = out_.values.size();
        visited_.clear();
        // The item counts as visited from the start, so a cycle leading back to it does not expand
        // it again.
        visited_.insert(item);
        for (const PredicateObject& edge : graph_.outgoing(item)) {
            const TermInfo& object = graph_.term(edge.object);
            path_.assign(1, edge.predicate);
            // An IRI object is both a value and a node to expand, a literal is just a value, and a
            // blank node is just expanded.
            if (object.type != RdfTermType::blank) add(edge.object);
            if (object.type != RdfTermType::literal && expand_ > 0 &&
                visited_.insert(edge.object).second) {
                visit(edge.object, 1);
            }
        }
        return out_.values.size() - before;
    }

  private:
    // Adds the literals of `node` (reached through path_) and goes on through its neighbours.
    void visit(int32_t node, int32_t depth) {
        for (const PredicateObject& edge : graph_.outgoing(node)) {
            const TermInfo& object = graph_.term(edge.object);
            path_.push_back(edge.predicate);
            // Below the first step, IRIs are walked through but not recorded as values. With
            // expand 1, item -p-> node -q-> "x" gives "x" under "p q", and since 1 < 1 is false no
            // further node is entered.
            if (object.type == RdfTermType::literal) {
                add(edge.object);
            } else if (depth < expand_ && visited_.insert(edge.object).second) {
                visit(edge.object, depth + 1);
            }
            // Restores the path for the next edge of this node.
            path_.pop_back();
        }
    }

    void add(int32_t term) { out_.values.push_back({predicateOfPath(), term}); }

    int32_t predicateOfPath() {
        // Most values come straight from the item: one predicate, looked up by its id alone.
        if (path_.size() == 1) {
            // The 0 is a placeholder, replaced at once when the entry is new.
            auto [found, added] = direct_.try_emplace(path_[0], 0);
            if (added) found->second = predicateOfLongPath();
            return found->second;
        }
        return predicateOfLongPath();
    }

    int32_t predicateOfLongPath() {
        // The key is the raw bytes of the predicate ids, so two predicates make an 8-byte key.
        // Unlike the joined names, it cannot be the same for two different paths.
        std::string key(path_.size() * sizeof(int32_t), '\0');
        std::memcpy(key.data(), path_.data(), key.size());
        auto found = paths_.find(key);
        if (found != paths_.end()) return found->second;
        std::string name;
        for (int32_t predicate : path_) {
            if (!name.empty()) name += ' ';
            name += graph_.term(predicate).text;
        }
        const auto id = static_cast<int32_t>(out_.predicateNames.size());
        out_.predicateNames.push_back(std::move(name));
        paths_.emplace(std::move(key), id);
        return id;
    }

    const RdfGraph& graph_;
    ItemValues& out_;
    int32_t expand_;
    std::vector<int32_t> path_;
    HashSet<int32_t> visited_;
    HashMap<std::string, int32_t> paths_;
    HashMap<int32_t, int32_t> direct_;  // one-predicate paths
};

bool hasClass(const RdfGraph& graph, int32_t subject, int32_t typePredicate,
              const HashSet<int32_t>& classes) {
    for (const PredicateObject& edge : graph.outgoing(subject)) {
        if (edge.predicate == typePredicate && classes.contains(edge.object)) return true;
    }
    return false;
}

}  // namespace

ItemValues collectItemValues(const RdfGraph& graph, const std::vector<std::string>& classes,
                             int32_t expand) {
    HashSet<int32_t> classIds;
    for (const std::string& name : classes) {
        const int32_t id = graph.findIri(name);
        if (id >= 0) classIds.insert(id);
    }
    const int32_t typePredicate = graph.findIri(rdfType);

    ItemValues out;
    // Most builds have about one value per triple; reserving spares copying a growing array
    // (pages reserved and never used cost nothing).
    out.values.reserve(graph.tripleCount());
    out.offsets.reserve(graph.subjects().size() + 1);
    out.items.reserve(graph.subjects().size());
    // The leading 0 gives every item a start and an end: items with 3 and 2 values produce 0, 3,
    // 5.
    out.offsets.push_back(0);
    Collector collector(graph, out, expand);
    for (int32_t subject : graph.subjects()) {
        if (graph.term(subject).type != RdfTermType::iri) continue;
        // Tests `classes` rather than classIds: when none of the requested classes occurs in the
        // graph, no subject passes, instead of all of them.
        if (!classes.empty() && !hasClass(graph, subject, typePredicate, classIds)) continue;
        if (collector.collect(subject) == 0) continue;
        out.items.push_back(subject);
        out.offsets.push_back(static_cast<int64_t>(out.values.size()));
    }
    return out;
}

}  // namespace lodmatch
