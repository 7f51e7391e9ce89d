#include "repository/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/failure.h"
#include "repository/record_file_writer.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

using testing::TemporaryDirectory;

ByteBuffer text(const std::string& value) {
    ByteBuffer bytes;
    appendBytes(bytes, value.data(), value.size());
    return bytes;
}

struct RecordFileTest : ::testing::Test {
    TemporaryDirectory directory;
    std::string data = directory.file("data");
    std::string index = directory.file("data_i");

    void write(const std::vector<std::string>& records) {
        RecordFileWriter writer(data, index);
        for (const std::string& record : records) writer.add(text(record));
        // Comes after the last add() and before a RecordFile opens the two files.
        writer.commit();
    }
};

TEST_F(RecordFileTest, ReadsRecordsInAndOutOfOrder) {
    // The offsets are 0, 4, 4, 8 and 13; the empty record shows as two equal offsets.
    write({"zero", "", "two!", "three"});
    RecordFile file;
    file.open(data, index);
    ASSERT_EQ(file.recordCount(), 4);
    EXPECT_EQ(file.readRecord(0), text("zero"));
    EXPECT_EQ(file.readRecord(1), text(""));
    EXPECT_EQ(file.readRecord(3), text("three"));
    EXPECT_EQ(file.readRecord(3), text("three"));  // same record twice
    EXPECT_EQ(file.readRecord(2), text("two!"));   // backwards: seeks
    EXPECT_EQ(file.readRecord(0), text("zero"));

    // The stream shares its position with readRecord(). Reading exactly the four bytes of record 2
    // leaves it at offset 8, where record 3 begins.
    std::istream& stream = file.recordStream(2);
    char bytes[4];
    stream.read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "two!");
    EXPECT_EQ(file.readRecord(3), text("three"));  // continues without a seek
    EXPECT_EQ(file.readRecord(2), text("two!"));
}

// A window bounded to a run of records reads ahead no further than the run's end, and records
// past that end (or a bound already behind the reader) still read whole.
TEST_F(RecordFileTest, ReadAheadStopsAtTheWindowsEndRecord) {
    const std::vector<std::string> records = {"zero", "one", "two!", "three", "four"};
    write(records);
    RecordFile file;
    file.open(data, index);
    for (int32_t end : {0, 1, 2, 3, 5, 9}) {
        RecordWindow window;
        window.endRecord = end;
        ByteBuffer record;
        file.readRecordInto(0, record, window);  // in sequence from the start: fills the window
        std::size_t runBytes = 0;
        for (int32_t id = 0; id < std::clamp(end, 1, 5); ++id) runBytes += records[id].size();
        EXPECT_EQ(window.bytes.size(), runBytes) << "end " << end;
        for (int32_t id = 0; id < 5; ++id) {
            file.readRecordInto(id, record, window);
            EXPECT_EQ(record, text(records[id])) << "end " << end << ", record " << id;
        }
    }
}

TEST_F(RecordFileTest, IdsOutsideTheFileReadAsEmpty) {
    write({"a"});
    RecordFile file;
    file.open(data, index);
    EXPECT_TRUE(file.readRecord(-1).empty());
    EXPECT_TRUE(file.readRecord(1).empty());
    EXPECT_TRUE(file.readRecord(1 << 30).empty());
    EXPECT_EQ(file.readRecord(0), text("a"));
    // Unlike readRecord(), which answers an unknown id with empty bytes, recordStream() throws.
    EXPECT_THROW(file.recordStream(5), Failure);
}

TEST_F(RecordFileTest, OneOffsetMeansNoRecords) {
    write({});
    // Even without records the index holds its first offset, 0, in 8 bytes.
    EXPECT_EQ(fileSize(index), 8);
    RecordFile file;
    file.open(data, index);
    EXPECT_EQ(file.recordCount(), 0);
    EXPECT_TRUE(file.readRecord(0).empty());
}

TEST_F(RecordFileTest, DamagedIndexOrDataIsRejectedWhenOpened) {
    struct Case {
        const char* label;
        std::vector<int64_t> offsets;  // empty: no index file at all
        std::size_t dataBytes;
    };
    // The data is four bytes long each time. Offset 9 points past it, 3 followed by 2 would give a
    // record of length -1, a start at 1 leaves byte 0 without a record, and an end at 3 leaves the
    // last byte over.
    const std::vector<Case> cases = {
        {"missing index", {}, 4},
        {"offset past data", {0, 2, 9}, 4},
        {"decreasing offsets", {0, 3, 2, 4}, 4},
        {"first offset not 0", {1, 4}, 4},
        {"data beyond the last record", {0, 2, 3}, 4},
    };
    for (const Case& c : cases) {
        // Keeps an index from an earlier step from standing in for the missing one.
        std::filesystem::remove(index);
        testing::writeText(data, std::string(c.dataBytes, 'x'));
        if (!c.offsets.empty()) {
            ByteBuffer bytes;
            for (int64_t offset : c.offsets) appendI64(bytes, offset);
            testing::writeBytes(index, bytes);
        }
        RecordFile file;
        EXPECT_THROW(file.open(data, index), Failure) << c.label;
    }
    write({"ok"});
    // The valid index has two offsets, 16 bytes, so one more byte makes 17.
    ByteBuffer ragged = *readWholeFile(index);
    ragged.push_back(std::byte{0});
    testing::writeBytes(index, ragged);
    EXPECT_THROW(RecordFile().open(data, index), Failure) << "index of 8n + 1 bytes";
    // Restores a valid pair, so the missing data file is the only fault left.
    write({"ok"});
    std::filesystem::remove(data);
    RecordFile file;
    EXPECT_THROW(file.open(data, index), Failure) << "missing data file";
}

}  // namespace
}  // namespace lodmatch
