/*
 * Checks class disjointness at three levels: the ontology reader and its conflict test, whole auto
 * runs over two built repositories, and the removal step on a full cross product of pairs. The
 * `TypedPeople` fixture writes both sides as N-Triples, builds a repository from each and points
 * `parameters` at them, so its tests start from finished repositories. Expected counts follow from
 * the fixture's arithmetic on the person number, and changing that arithmetic means working them
 * out again.
 */
#include "unsupervised/disjoint_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/failure.h"
#include "builder/repository_builder.h"
#include "filtering/result_file.h"
#include "repository/subject_names.h"
#include "tests/support/capture_output.h"
#include "tests/support/temporary_directory.h"
#include "unsupervised/auto_job.h"
#include "unsupervised/side_reading.h"

namespace lodmatch {
namespace {

// Must match the `ex:` prefix in the ontology text below, or the classes of the data would not be
// those of the declarations. `links` also cuts off this many characters to get short names.
const std::string ex = "http://example.org/";

// Man and Woman declared disjoint; Boy below Man, Girl below Woman, and a cycle of
// subclasses (A, B) below Boy's other parent; Cat, Dog and Fish disjoint as a group.
const char* const ontologyText = R"(
@prefix ex: <http://example.org/> .
@prefix owl: <http://www.w3.org/2002/07/owl#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
ex:Woman owl:disjointWith ex:Man .
ex:Boy rdfs:subClassOf ex:Man , ex:A .
ex:Girl rdfs:subClassOf ex:Woman .
ex:A rdfs:subClassOf ex:B .
ex:B rdfs:subClassOf ex:A .
ex:Man rdfs:subClassOf ex:Person .
ex:Woman owl:disjointWith [ owl:complementOf ex:Person ] .
[] a owl:AllDisjointClasses ; owl:members ( ex:Cat ex:Dog ex:Fish ) .
)";

TEST(DisjointClasses, DeclarationsReachSubclassesOnly) {
    testing::TemporaryDirectory directory;
    testing::writeText(directory.file("ontology.ttl"), ontologyText);
    const DisjointClasses ontology = readDisjointClasses({directory.file("ontology.ttl")});
    // The blank-node statement is read but names no class; the group counts once.
    EXPECT_EQ(ontology.declarations, 2);
    const auto classes = [&](std::vector<std::string> names) {
        for (std::string& name : names) name = ex + name;
        return declaredClassesOf(ontology, names);
    };
    struct Case {
        std::vector<std::string> source;
        std::vector<std::string> target;
        bool conflict;
    };
    // The ontology states Woman disjoint with Man, and the first case asks the other way round, so
    // the relation has to be symmetric. Girl and Boy conflict through their parents Woman and Man.
    // In the third case the shared class Person does not cancel the conflict between Boy and
    // Woman.
    for (const Case& c : std::vector<Case>{
             {{"Man"}, {"Woman"}, true},
             {{"Girl"}, {"Boy"}, true},
             {{"Person", "Boy"}, {"Person", "Woman"}, true},
             {{"Boy"}, {"Man"}, false},
             {{"Person"}, {"Woman"}, false},  // a superclass is no declaration
             {{"A"}, {"Woman"}, false},       // the cycle ends and reaches no declared class
             {{}, {"Woman"}, false},
             {{"Cat"}, {"Fish"}, true},
             {{"Dog"}, {"Cat"}, true},
             {{"Cat"}, {"Man"}, false},
             {{"Cat"}, {"Cat"}, false},  // a member is not disjoint with itself
         }) {
        // The message allows for an empty source but reads `c.target[0]` directly, so a new case
        // needs at least one target class.
        EXPECT_EQ(classesConflict(ontology, classes(c.source), classes(c.target)), c.conflict)
            << c.source.size() << " " << (c.source.empty() ? "" : c.source[0]) << " / "
            << c.target[0];
    }
}

TEST(DisjointClasses, AnUnreadableOntologyFailsTheRun) {
    testing::TemporaryDirectory directory;
    // The statement has no object, so it is not a triple. It stands for a file that exists but
    // does not parse, next to one that is absent; both must give exit code 1.
    testing::writeText(directory.file("broken.nt"), "<a> <b> .\n");
    for (const std::string& file : {directory.file("missing.ttl"), directory.file("broken.nt")}) {
        try {
            readDisjointClasses({file});
            ADD_FAILURE() << file << " read";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), 1) << file;
        }
    }
    // A lone separator names no file. That is a mistake in the options, so the exit code is 2 and
    // not the 1 of an unreadable file.
    try {
        readAutoSettings({{"ontology", ","}});
        ADD_FAILURE() << "an empty list accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.exitCode(), 2);
    }
}

// Forty people on each side with the same names; the target's copies of every fourth person
// have the other sex, which the ontology says makes them someone else.
struct TypedPeople : ::testing::Test {
    testing::TemporaryDirectory directory;
    SystemParameters parameters;

    void SetUp() override {
        const std::vector<std::string> first = {"anna",  "boris", "clara", "dmitri", "elena",
                                                "felix", "greta", "hugo",  "irene",  "jonas"};
        const std::vector<std::string> last = {"smith", "novak", "garcia", "muller"};
        std::ostringstream source, target;
        for (int i = 0; i < 40; ++i) {
            // The remainder picks the first name and the quotient the last, so the 40 names are
            // distinct: i = 23 takes first[3] and last[2].
            const std::string name = first[i % 10] + " " + last[i / 10];
            const bool man = i % 2 == 0;
            // i % 4 == 1 implies an odd i, so the flipped people are Women in the source and Men
            // in the target. The source has 20 of each class, the target 30 Men and 10 Women.
            const bool flipped = i % 4 == 1;
            const auto write = [&](std::ostringstream& out, const std::string& side, bool isMan) {
                out << "<" << ex << side << i << "> <" << ex << "name> \"" << name << "\" .\n"
                    << "<" << ex << side << i << "> <" << ex << "born> \"" << 1950 + i << "\" .\n"
                    << "<" << ex << side << i
                    << "> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <" << ex
                    << (isMan ? "Man" : "Woman") << "> .\n";
            };
            write(source, "s", man);
            write(target, "t", flipped ? !man : man);
        }
        testing::writeText(directory.file("a.nt"), source.str());
        testing::writeText(directory.file("b.nt"), target.str());
        testing::writeText(directory.file("ontology.ttl"), ontologyText);
        for (const char* side : {"a", "b"}) {
            BuildOptions options;
            // The repository "a" is built from "a.nt" and "b" from "b.nt", all inside the
            // temporary directory.
            options.inputs = {directory.file(std::string(side) + ".nt")};
            options.output = directory.file(side);
            testing::capturedOutput([&] { buildRepository(options); });
        }
        parameters.src = directory.file("a");
        parameters.trg = directory.file("b");
        // The trailing slash lets the directory and the name join into paths such as
        // "typed.result" and "typed.model", which the tests read back.
        parameters.output = directory.path() + "/";
        parameters.name = "typed";
        parameters.thread = 2;
    }

    // The links of an auto run as "s<i> t<j>" texts.
    std::vector<std::string> links(const OptionMap& options) {
        // Runs share one result file name, so the links are turned into texts before another run
        // starts. The two halves of a link's key index the subject names of their own side.
        testing::capturedOutput([&] { runAuto(options, parameters); });
        const std::vector<std::string> sources = readSubjectNames(parameters.src);
        const std::vector<std::string> targets = readSubjectNames(parameters.trg);
        std::vector<std::string> out;
        for (const ScoredPair& link : readResultFile(directory.file("typed.result"))) {
            out.push_back(
                sources[static_cast<std::size_t>(pairSource(link.key))].substr(ex.size()) + " " +
                targets[static_cast<std::size_t>(pairTarget(link.key))].substr(ex.size()));
        }
        return out;
    }
};

TEST_F(TypedPeople, ClassesDeclaredDisjointNeverLink) {
    // The run without the ontology is the control: it shows that the names and years alone would
    // link s1 to t1, so the absence of that link below is due to the ontology.
    const std::vector<std::string> without = links({});
    EXPECT_NE(std::find(without.begin(), without.end(), "s1 t1"), without.end())
        << "the look-alike of another sex is linked without the ontology";

    const std::vector<std::string> with = links({{"ontology", directory.file("ontology.ttl")}});
    std::size_t correct = 0;
    for (const std::string& link : with) {
        // std::stoi stops at the blank, so "s12 t12" without its first letter gives 12.
        const int source = std::stoi(link.substr(1));
        EXPECT_NE(source % 4, 1) << link;
        correct += link == "s" + std::to_string(source) + " t" + std::to_string(source) ? 1 : 0;
    }
    // Of the 40 people 10 are flipped, which leaves 30 to be linked to their own copies.
    EXPECT_EQ(correct, 30u);
    EXPECT_NE(testing::readText(directory.file("typed.model")).find("disjoint\t"),
              std::string::npos);
}

// The rule works on the repositories' own rdf:type values, as reading a side gathers them,
// pair by pair.
TEST_F(TypedPeople, EveryPairOfDisjointClassesIsRemoved) {
    const DisjointClasses ontology = readDisjointClasses({directory.file("ontology.ttl")});
    const auto classesOf = [&](const std::string& path) {
        DataSource repository(path);
        SideRequest request;
        // Just the classes are wanted here. With blocking keys switched off, a token table without
        // texts is enough.
        request.blockingKeys = false;
        request.ontology = &ontology;
        const std::vector<std::string> noTexts;
        return readSide(repository, request, TokenKeyTable(noTexts), 2).classes;
    };
    std::vector<PairKey> pairs;
    for (int32_t t = 0; t < 40; ++t) {
        for (int32_t s = 0; s < 40; ++s) pairs.push_back(makePairKey(s, t));
    }
    // The source's 20 Men conflict with 10 Women and its 20 Women with 30 Men: 200 + 600 = 800
    // pairs removed. The call shortens `pairs` in place, and 800 of the 1600 remain.
    EXPECT_EQ(
        removeDisjointPairs(pairs, ontology, classesOf(parameters.src), classesOf(parameters.trg)),
        800u);
    EXPECT_EQ(pairs.size(), 800u);
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end()));
}

}  // namespace
}  // namespace lodmatch
