// Round trips of the whole-file formats: info, idf, predicate profiles.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/failure.h"
#include "repository/counted_list.h"
#include "repository/idf_file.h"
#include "repository/predicate_profile.h"
#include "repository/repository_format.h"
#include "repository/repository_info.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

using testing::TemporaryDirectory;

TEST(RepositoryInfo, RoundTripsAndIgnoresExtraBytes) {
    TemporaryDirectory directory;
    writeRepositoryInfo(directory.path(), {10, 2, 3, 4, 55});
    const std::string path = directory.file("info");
    // Five fields of four bytes each.
    EXPECT_EQ(fileSize(path), 20);

    ByteBuffer longer = *readWholeFile(path);
    // Makes the file 24 bytes long. The fields are read from the front, so a longer file still
    // gives the same values.
    appendU32(longer, 999);
    testing::writeBytes(path, longer);
    const RepositoryInfo info = readRepositoryInfo(directory.path());
    EXPECT_EQ(info.subjectCount, 10);
    EXPECT_EQ(info.predicateCount, 2);
    EXPECT_EQ(info.tripleCount, 3);
    EXPECT_EQ(info.tokenCount, 4);
    EXPECT_EQ(info.weightBase, 55);
}

TEST(RepositoryInfo, MissingOrShortFileFails) {
    TemporaryDirectory directory;
    EXPECT_THROW(readRepositoryInfo(directory.path()), Failure);
    // One byte less than the 20 that the five fields take.
    testing::writeBytes(directory.file("info"), ByteBuffer(19));
    try {
        readRepositoryInfo(directory.path());
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), directory.file("info") + ": file is truncated");
    }
}

TEST(IdfFile, RoundTripsEntriesInOrder) {
    TemporaryDirectory directory;
    const std::string path = directory.file("idf");
    // Covers an empty token in the middle and a frequency above 65535, which would not fit in 16
    // bits.
    writeIdfFile(path, {{"alpha", 3}, {"", 1}, {"gamma", 70000}});
    const ByteBuffer file = *readWholeFile(path);
    EXPECT_EQ(idfEntryCount(file, path), 3);
    std::vector<std::pair<std::string, uint32_t>> seen;
    // The callback gets a view of the token; storing it in a std::string makes a copy that does
    // not depend on the file's bytes.
    visitIdfEntries(file, path, [&](std::string_view token, uint32_t frequency) {
        seen.emplace_back(token, frequency);
    });
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"alpha", 3}, {"", 1}, {"gamma", 70000}};
    // The order matters outside this test too, because buildTokenDictionary() numbers tokens by
    // their place in the file.
    EXPECT_EQ(seen, expected);
}

// Every cut of a counted list and a few damaged trailers fail cleanly.
TEST(IdfFile, TruncatedOrDamagedFilesFail) {
    TemporaryDirectory directory;
    const std::string path = directory.file("idf");
    writeIdfFile(path, {{"alpha", 3}, {"beta", 4}});
    const ByteBuffer whole = *readWholeFile(path);
    // The callback does nothing, since only the checks made while walking the entries matter here.
    auto visitAll = [&](const ByteBuffer& file) {
        visitIdfEntries(file, path, [](std::string_view, uint32_t) {});
    };
    for (std::size_t size = 0; size < whole.size(); ++size) {
        ByteBuffer cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        // Keep a well-formed trailer on the shorter data where there is room for one.
        if (size >= 8) {
            // The last eight bytes of the cut give way to a trailer that claims two entries, so
            // the total length stays the same. The failure then has to come from the shortened
            // entries and not from a senseless count.
            cut.resize(size - 8);
            appendCountedListTrailer(cut, 2);
        }
        EXPECT_THROW(visitAll(cut), Failure) << size;
    }
    // A count smaller than the entries, or a byte more before the trailer, is damage too.
    for (int64_t count : {3LL, -1LL, 0x7FFFFFFFLL, 1LL, 0LL}) {
        // Takes off the eight-byte trailer and puts another count in its place. The entries stay
        // whole: 3 asks for one more than there is, 1 and 0 leave entries unread, and the other
        // two are far out of range.
        ByteBuffer damaged(whole.begin(), whole.end() - 8);
        appendI64(damaged, count);
        EXPECT_THROW(visitAll(damaged), Failure) << count;
    }
}

TEST(PredicateProfiles, RoundTripAndFallBackToP) {
    TemporaryDirectory directory;
    const std::vector<PredicateProfile> profiles = {
        {"http://x/name", 0, 9, 120, 101.5f, 2.25f, 0, 0.875f, 3.5f},
        {"", 1, 0, 0, 0, 0, 4, 0, 0},
    };
    writePredicateProfiles(directory.file("p"), profiles);
    // Each profile takes 180 fixed bytes plus its name and one byte more: 13 + 1 for the first and
    // 0 + 1 for the empty one. With the eight-byte trailer that makes 383.
    EXPECT_EQ(fileSize(directory.file("p")), 2 * 180 + 14 + 1 + 8);

    // Only p exists so far, so this read takes the fallback.
    const std::vector<PredicateProfile> read = readPredicateProfileFile(directory.path());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "http://x/name");
    EXPECT_EQ(read[0].distinctValueCount, 9);
    EXPECT_EQ(read[0].count, 120);
    // The float values chosen here are exact in binary, so they can be compared without a
    // tolerance.
    EXPECT_EQ(read[0].length, 101.5f);
    EXPECT_EQ(read[0].distinctValueShare, 2.25f);
    EXPECT_EQ(read[0].coverage, 0.875f);
    EXPECT_EQ(read[0].rank, 3.5f);
    EXPECT_EQ(read[1].id, 1);
    EXPECT_EQ(read[1].kind, 4);

    // p_ex wins over p when both are there.
    writePredicateProfiles(directory.file("p_ex"), {profiles[0]});
    // The file p still holds two profiles, so a size of 1 proves that p_ex was read.
    EXPECT_EQ(readPredicateProfileFile(directory.path()).size(), 1u);

    // One byte more than the entries its trailer counts.
    ByteBuffer longer = *readWholeFile(directory.file("p_ex"));
    // Inserted in front of the eight-byte trailer, so the count stays readable and the spare byte
    // lies between the last entry and the trailer.
    longer.insert(longer.end() - 8, std::byte{0});
    testing::writeBytes(directory.file("p_ex"), longer);
    // The valid p is still there: a damaged p_ex fails and does not fall back to it.
    EXPECT_THROW(readPredicateProfileFile(directory.path()), Failure);

    // Both names have to go, because either one alone is enough for a successful read.
    std::filesystem::remove(directory.file("p_ex"));
    std::filesystem::remove(directory.file("p"));
    EXPECT_THROW(readPredicateProfileFile(directory.path()), Failure);
}

}  // namespace
}  // namespace lodmatch
