// Configurations of token-set measures alone are scored on flat entries; every other one on
// maps of values. Both must give the same values bit for bit, on values that stress the
// loading: several values of a predicate, a value without tokens, repeated tokens, tokens no
// idf file knows, a predicate block given twice, a subject without the predicate, and ids
// that have no record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "alignment/alignment_file.h"
#include "blocking/block_file.h"
#include "matching/configuration_file.h"
#include "matching/flat_token_scoring.h"
#include "matching/matching_job.h"
#include "matching/score_file.h"
#include "repository/record_file.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/repository_writer.h"
#include "similarity/similarity_table.h"
#include "tests/support/capture_output.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

using Values = std::vector<std::vector<std::string>>;  // token lists of one predicate block

// A subject: its predicate blocks in record order (predicate 0 names, 1 years).
struct Subject {
    std::vector<std::pair<int32_t, Values>> blocks;
};

RepositoryContent repository(const std::vector<Subject>& subjects) {
    RepositoryContent content;
    content.info = {static_cast<int32_t>(subjects.size()), 2, 0, 0, 10};
    std::map<std::string, uint32_t> documents;
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        SubjectRecord record{
            static_cast<int32_t>(s), "s" + std::to_string(s), static_cast<uint32_t>(s % 7), {}, {}};
        std::map<std::string, uint32_t> counts;
        for (const auto& [predicate, values] : subjects[s].blocks) {
            PredicateValues block{predicate, {}};
            for (const std::vector<std::string>& tokens : values) {
                ValueRecord value{"", tokens};
                for (const std::string& token : tokens) {
                    value.text += (value.text.empty() ? "" : " ") + token;
                    ++counts[token];
                }
                block.values.push_back(value);
            }
            record.predicates.push_back(block);
        }
        for (const auto& [token, count] : counts) {
            record.tokens.push_back({token, count});
            // "zz" is in no idf file: an unknown token.
            if (token != "zz") ++documents[token];
        }
        if (s == 1) record.tokens.push_back({"b", 9});  // a later frequency of the same token
        content.subjects.push_back(record);
    }
    for (const auto& [token, count] : documents)
        content.documentFrequencies.push_back({token, count});
    content.profiles = {{"name", 0, 0, 1, 5, 0, 0, 1, 1}, {"year", 1, 0, 1, 4, 1, 1, 1, 1}};
    return content;
}

// Writes the source and target repositories, an alignment of names and years, and a block
// file of every pair (and of ids without a record); returns the matching parameters.
SystemParameters writeFixture(testing::TemporaryDirectory& directory, std::size_t& pairCount) {
    using Block = std::pair<int32_t, Values>;
    const std::vector<Subject> sources = {
        {{Block{0, {{"a", "b", "c"}, {"c", "d"}}}, Block{1, {{"1999"}}}}},
        {{Block{0, {{"a", "a", "zz"}}}}},
        {{Block{0, {{}}}}},                                    // a value without tokens
        {{Block{1, {{"2001"}}}}},                              // no name at all
        {{Block{0, {{"x"}}}, Block{0, {{"b", "d"}, {"a"}}}}},  // the later block counts
    };
    const std::vector<Subject> targets = {
        {{Block{0, {{"c", "b", "a"}}}}},
        {{Block{0, {{"a", "zz", "a", "d"}, {"b"}}}}},
        {{Block{0, {{}, {"d", "c"}}}}},
        {{Block{0, {{"x", "y"}}}, Block{1, {{"1999"}}}}},
        // Common tokens, so that the others' inverse document frequencies differ from 0.
        {{Block{0, {{"f"}}}}},
        {{Block{0, {{"f"}}}}},
        {{Block{0, {{"f", "a"}}}}},
        {{Block{0, {{"f"}}}}},
    };
    writeRepository(directory.file("s"), repository(sources));
    writeRepository(directory.file("t"), repository(targets));
    writeAlignmentFile(directory.file("a.align"), {{{0, 0, 0, 0, 1.0f}, {1, 1, 1, 0, 1.0f}}, {{}}});
    std::vector<PairKey> keys;
    for (int32_t t = -1; t <= 8; ++t) {
        for (int32_t s = -1; s <= 5; ++s) keys.push_back(makePairKey(s, t));
    }
    writeBlockFile(directory.file("all.block"), keys);
    pairCount = keys.size();
    SystemParameters parameters;
    parameters.src = directory.file("s");
    parameters.trg = directory.file("t");
    parameters.align = directory.file("a.align");
    parameters.block = directory.file("all.block");
    parameters.config = directory.file("c.config");
    parameters.output = directory.path() + "/";
    parameters.detail = 1;
    parameters.thread = 2;
    return parameters;
}

TEST(FlatScoring, SameValuesAsOnMapsOfValues) {
    testing::TemporaryDirectory directory;
    std::size_t pairCount = 0;
    SystemParameters parameters = writeFixture(directory, pairCount);
    // Jaccard, ModifiedBM25 and JaccardBM25 on the names, JaccardBM25 on a predicate that
    // holds numbers, and JaroWinkler, which only the maps can give.
    Configuration configuration =
        makeConfiguration({{0, 0, 6}, {0, 0, 8}, {0, 0, 9}, {1, 1, 9}, {0, 0, 3}});
    configuration.features = {0, 1, 2, 3};
    writeConfiguration(configuration, parameters.config);
    parameters.name = "flat";
    testing::capturedOutput([&] { runMatching(parameters); });
    configuration.features = {0, 1, 2, 3, 4};
    writeConfiguration(configuration, parameters.config);
    parameters.name = "maps";
    testing::capturedOutput([&] { runMatching(parameters); });

    const std::vector<ScoreEntryEx> flat = readScoreList(directory.file("flat.score"));
    const std::vector<ScoreEntryEx> maps = readScoreList(directory.file("maps.score"));
    ASSERT_EQ(flat.size(), pairCount);
    ASSERT_EQ(maps.size(), pairCount);
    bool someBm25Positive = false;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(std::memcmp(&flat[i].values[c], &maps[i].values[c], sizeof(float)), 0)
                << "pair " << flat[i].source << "," << flat[i].target << " comparison " << c << ": "
                << flat[i].values[c] << " vs " << maps[i].values[c];
        }
        EXPECT_EQ(flat[i].weight, maps[i].weight);
        someBm25Positive = someBm25Positive || flat[i].values[2] > 0.0f;
    }
    EXPECT_TRUE(someBm25Positive);
}

// The token ids a repository may hold beside its records only spare lookups: scores are the
// same bytes with them, without them, and with ids that belong to another build (which are
// noticed and set aside). Tokens no idf file knows ("zz") have no id and are looked up. Both
// ways of loading entries: flat (token measures only) and as maps (with a string measure).
class TokenIdsChangeNoScore : public ::testing::TestWithParam<bool> {};

TEST_P(TokenIdsChangeNoScore, WithOrWithoutIds) {
    testing::TemporaryDirectory directory;
    std::size_t pairCount = 0;
    SystemParameters parameters = writeFixture(directory, pairCount);
    parameters.detail = 0;
    const bool flat = GetParam();
    Configuration configuration = makeConfiguration(
        {{0, 0, 6}, {0, 0, 8}, {0, 0, 9}, {1, 1, flat ? jaccardBm25Function : 0}});
    configuration.features = {0, 1, 2, 3};
    ASSERT_EQ(flatScoringApplies(configuration), flat);
    writeConfiguration(configuration, parameters.config);
    const auto scoreBytes = [&](const std::string& name) {
        parameters.name = name;
        testing::capturedOutput([&] { runMatching(parameters); });
        return readWholeFile(directory.file(name + ".score")).value_or(ByteBuffer());
    };
    const ByteBuffer withIds = scoreBytes("with");
    ASSERT_FALSE(withIds.empty());

    // Ids of another build: each token's position moved on by one.
    for (const char* side : {"s", "t"}) {
        std::vector<ByteBuffer> records;
        {
            RecordFile ids;
            ids.open(repositoryFilePath(directory.file(side), tokenIdFileName),
                     repositoryIndexPath(directory.file(side), tokenIdFileName));
            for (int32_t r = 0; r < ids.recordCount(); ++r) records.push_back(ids.readRecord(r));
        }
        RecordFileWriter writer(repositoryFilePath(directory.file(side), tokenIdFileName),
                                repositoryIndexPath(directory.file(side), tokenIdFileName));
        for (ByteBuffer& record : records) {
            for (std::size_t at = 8; at + 4 <= record.size(); at += 4) {
                record[at] = static_cast<std::byte>(static_cast<uint8_t>(record[at]) + 1);
            }
            writer.add(record);
        }
        writer.commit();
    }
    EXPECT_EQ(scoreBytes("stale"), withIds);

    for (const char* side : {"s", "t"}) {
        std::filesystem::remove(repositoryFilePath(directory.file(side), tokenIdFileName));
        std::filesystem::remove(repositoryIndexPath(directory.file(side), tokenIdFileName));
    }
    EXPECT_EQ(scoreBytes("without"), withIds);
}

INSTANTIATE_TEST_SUITE_P(FlatScoring, TokenIdsChangeNoScore, ::testing::Bool());

}  // namespace
}  // namespace lodmatch
