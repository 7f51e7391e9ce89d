/*
 * Tests block files by writing them, whole with writeBlockFile or number by number when they are
 * to be damaged, and reading them back. A file is a 64-bit count followed by that many 64-bit
 * keys, so damage shows as a count that disagrees with the bytes. BlockReader has to refuse such a
 * file when it is constructed; on a good one, nextBatch is called until it returns an empty batch.
 */
#include "blocking/block_reader.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "blocking/block_file.h"
#include "tests/support/corruption_sweep.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

TEST(BlockReader, SplitsKeysIntoSourceAndTarget) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("b.block");
    // The key is put together by hand, not with makePairKey, to pin the layout: target in the
    // upper 32 bits, source in the lower. Ascending keys are thus ordered by target first.
    writeBlockFile(path, std::vector<PairKey>{(int64_t{3} << 32) + 7});
    BlockReader reader(path);
    EXPECT_EQ(reader.pairCount(), 1);
    const auto batch = reader.nextBatch();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].source, 7);
    EXPECT_EQ(batch[0].target, 3);
    EXPECT_TRUE(reader.nextBatch().empty());
}

TEST(BlockReader, BatchesOfTheBatchSize) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("b.block");
    // Keys below 2^32 have target 0 and their own index as source, so the running counter below
    // notices a pair lost, repeated or moved at a batch border. 70000 is 2 * 32768 + 4464.
    std::vector<PairKey> keys(70000);
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<PairKey>(i);
    writeBlockFile(path, keys);
    BlockReader reader(path);
    std::vector<std::size_t> sizes;
    int32_t next = 0;
    for (auto batch = reader.nextBatch(); !batch.empty(); batch = reader.nextBatch()) {
        sizes.push_back(batch.size());
        for (const BlockPair& pair : batch) ASSERT_EQ(pair.source, next++);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{32768, 32768, 4464}));
    EXPECT_EQ(reader.delivered(), 70000);
    EXPECT_TRUE(reader.nextBatch().empty());
}

TEST(BlockReader, BatchSizeIsClamped) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("b.block");
    writeBlockFile(path, {});
    BlockReader reader(path);
    // 32768 is the lower bound and 16777216 (2^24) the upper; 8388608 lies between and is kept as
    // asked.
    const std::vector<std::pair<int64_t, int32_t>> cases = {
        {1, 32768}, {-5, 32768}, {0, 32768}, {50000000, 16777216}, {8388608, 8388608}};
    for (const auto& [requested, size] : cases) {
        reader.setBatchSize(requested);
        EXPECT_EQ(reader.batchSize(), size) << requested;
    }
}

TEST(BlockReader, ShortOrMissingFilesFail) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("b.block");
    EXPECT_THROW(BlockReader{path}, Failure);
    // Five bytes cannot even hold the 8-byte count.
    testing::writeBytes(path, ByteBuffer(5));
    EXPECT_THROW(BlockReader{path}, Failure);

    // Counts the bytes cannot hold, up to ones whose byte size overflows, fail before any read.
    for (const int64_t count : {int64_t{40000}, int64_t{1} << 60, INT64_MAX, int64_t{-1}}) {
        // 2^60 keys of 8 bytes make 2^63 bytes, one more than a signed 64-bit size can hold, so a
        // check that multiplies the count would overflow.
        ByteBuffer bytes;
        appendI64(bytes, count);
        // 32778 keys are one default batch and ten more: a reader that looked only at its first
        // batch would not notice that 40000 is too many.
        for (int i = 0; i < 32778; ++i) appendI64(bytes, i);
        testing::writeBytes(path, bytes);
        EXPECT_THROW(BlockReader{path}, Failure) << count;
        EXPECT_THROW(readBlockCount(path), Failure) << count;
    }
}

TEST(BlockFile, EveryCutAndDamagedCountFails) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("b.block");
    writeBlockFile(path,
                   std::vector<PairKey>{makePairKey(0, 0), makePairKey(3, 1), makePairKey(1, 2)});
    const ByteBuffer good = *readWholeFile(path);
    auto readAll = [](const std::string& p) {
        readBlockKeys(p);
        BlockReader reader(p);
        while (!reader.nextBatch().empty()) {
        }
    };
    // Cuts that remove no whole key still leave the count too large for the bytes.
    testing::expectEveryTruncationFails(path, good, readAll);
    // Three keys are present, so 4 is the smallest count that is too large; 2^61 * 8 wraps to 0 in
    // 64 bits.
    for (const int64_t count : {int64_t{-1}, int64_t{4}, INT64_MAX, int64_t{1} << 61}) {
        testing::expectCorruptionFails(path, good, 0, count, readAll, std::to_string(count));
    }
}

}  // namespace
}  // namespace lodmatch
