#include "base/binary_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

using testing::bytesOf;

TEST(VarString, ReadsAndWritesSevenBitGroupLengths) {
    const ByteBuffer hello = bytesOf({0x05, 'h', 'e', 'l', 'l', 'o'});
    ByteCursor cursor(hello, "test");
    EXPECT_EQ(readVarString(cursor), "hello");
    EXPECT_TRUE(cursor.atEnd());

    ByteBuffer encoded;
    appendVarString(encoded, std::string(300, 'x'));
    // 300 is split into groups of seven bits, lowest first: 300 & 127 is 0x2C, which with the
    // continuation bit 0x80 gives 0xAC, and 300 >> 7 is 0x02. Two length bytes and 300 characters
    // make 302.
    EXPECT_EQ(encoded[0], std::byte{0xAC});
    EXPECT_EQ(encoded[1], std::byte{0x02});
    EXPECT_EQ(encoded.size(), 302u);

    // The lengths sit on both sides of each point where the prefix grows: 127 is the last to fit
    // one byte, and 16383 the last to fit two.
    for (std::size_t length : {0u, 1u, 127u, 128u, 16383u, 16384u, 70000u}) {
        ByteBuffer bytes;
        appendVarString(bytes, std::string(length, 'a'));
        ByteCursor c(bytes, "test");
        EXPECT_EQ(readVarString(c).size(), length);
        EXPECT_TRUE(c.atEnd());
    }
}

TEST(BufferReaders, RoundTripNumbers) {
    ByteBuffer bytes;
    appendU32(bytes, 0xDEADBEEFu);
    appendI32(bytes, -7);
    appendI64(bytes, -1234567890123LL);
    appendF64(bytes, 2.5);
    ByteCursor cursor(bytes, "test");
    EXPECT_EQ(readU32(cursor), 0xDEADBEEFu);
    EXPECT_EQ(readI32(cursor), -7);
    EXPECT_EQ(readI64(cursor), -1234567890123LL);
    EXPECT_EQ(readF64(cursor), 2.5);
    EXPECT_TRUE(cursor.atEnd());
}

// Every proper prefix of a valid encoding must fail cleanly, never read past the end.
TEST(BufferReaders, EveryTruncationFailsWithTheSourceName) {
    ByteBuffer bytes;
    appendU32(bytes, 1);
    appendVarString(bytes, std::string(200, 'z'));  // a length of two bytes
    appendVarString(bytes, "short");                // of one
    appendI64(bytes, 3);
    appendF64(bytes, 4.0);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const ByteBuffer prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ByteCursor cursor(prefix, "some/file");
        try {
            (void)readU32(cursor);
            (void)readVarString(cursor);
            (void)readVarStringView(cursor);
            (void)readI64(cursor);
            (void)readF64(cursor);
            ADD_FAILURE() << "no failure for prefix of " << size << " bytes";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), exitDataError);
            EXPECT_NE(std::string(failure.what()).find("some/file"), std::string::npos);
        }
    }
}

TEST(BufferReaders, RejectsMalformedLengthAndOversizedCount) {
    // Six bytes with the continuation bit set and a closing 0x01 would spell the length 2^43 - 1,
    // and no text follows.
    const ByteBuffer endless = bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    ByteCursor cursor(endless, "f");
    EXPECT_THROW(readVarString(cursor), Failure);

    ByteBuffer counted;
    appendU32(counted, 1000);
    appendU32(counted, 0);
    ByteCursor countCursor(counted, "f");
    EXPECT_THROW(readCount(countCursor, 4), Failure);  // 1000 x 4 bytes do not follow

    ByteBuffer negative;
    // Read as a signed 32-bit count this is negative. With an element size of 0 no bytes are
    // needed after it, so only a check of the count itself can refuse it.
    appendU32(negative, 0x80000000u);
    ByteCursor negativeCursor(negative, "f");
    EXPECT_THROW(readCount(negativeCursor, 0), Failure);
}

TEST(StreamReaders, ReadValuesAndReportShortReads) {
    ByteBuffer bytes;
    appendU32(bytes, 42);
    appendI64(bytes, -5);
    appendVarString(bytes, "abc");
    // The size is passed explicitly because the encoded numbers contain zero bytes, at which a
    // plain C string would end.
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(readU32(in, "s"), 42u);
    EXPECT_EQ(readI64(in, "s"), -5);
    EXPECT_EQ(readVarString(in, "s"), "abc");
    EXPECT_THROW(readU32(in, "s"), Failure);  // at the end: a failure, not 0

    // The literal is in two parts because a, b and c are hex digits and would otherwise be taken
    // into the \x escape.
    std::istringstream cut(
        std::string("\x0A"
                    "abc",
                    4));  // length 10, 3 bytes
    EXPECT_THROW(readVarString(cut, "s"), Failure);
}

TEST(ParseNumberStrict, AcceptsOnlyWholeNumbersInRange) {
    // Each row holds the text, whether it is accepted, and the number expected. Empty text counts
    // as 0 and leading blanks are allowed, but anything after the number, even one blank, is
    // refused, as is 1e60, which no float can hold.
    const std::vector<std::tuple<std::string, bool, float>> cases = {
        {"12.5", true, 12.5f},     {"-3", true, -3.0f},    {"1e3", true, 1000.0f},
        {"", true, 0.0f},          {"  7", true, 7.0f},    {"0x10", true, 16.0f},
        {"12.5 kg", false, 12.5f}, {"12,5", false, 12.0f}, {"12 ", false, 12.0f},
        {"1e60", false, 0.0f},     {"abc", false, 0.0f},
    };
    for (const auto& [text, accepted, value] : cases) {
        // A start value that no row expects shows that the parser really stored a result, notably
        // the 0 for empty text.
        float result = -99;
        EXPECT_EQ(parseNumberStrict(text, result), accepted) << text;
        // For refused text the stored number is compared only for "12.5 kg", where the leading
        // 12.5 is still delivered; the value column of the other refused rows goes unchecked.
        if (accepted || text == "12.5 kg") {
            EXPECT_FLOAT_EQ(result, value) << text;
        }
    }
    float result;
    EXPECT_TRUE(parseNumberStrict("inf", result));
    EXPECT_TRUE(std::isinf(result));
    EXPECT_TRUE(parseNumberStrict("nan", result));
    EXPECT_TRUE(std::isnan(result));
    EXPECT_FALSE(parseNumberStrict(std::string("1\0"
                                               "2",
                                               3),
                                   result));  // embedded NUL
    // Replacing zero characters at position 0 inserts "0." in front, giving a fraction of 100
    // digits: long text is no reason to refuse a number in range.
    EXPECT_TRUE(parseNumberStrict(std::string(100, '1').replace(0, 0, "0."), result));
}

TEST(WriteCountedArray, WritesCountThenElements) {
    std::ostringstream empty;
    writeCountedArray(empty, nullptr, 4, 0);
    EXPECT_EQ(empty.str().size(), 4u);

    const int32_t values[] = {1, 2, 3};
    std::ostringstream full;
    writeCountedArray(full, values, sizeof(int32_t), 3);
    const std::string out = full.str();
    // Four bytes of count and 3 x 4 bytes of elements. Offset 12 is the lowest byte of the third
    // element, so this check expects little-endian order.
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[12], 3);
}

TEST(Files, ExistSizeAndWholeReads) {
    testing::TemporaryDirectory directory;
    EXPECT_TRUE(fileExists(directory.path()));  // a directory counts
    EXPECT_FALSE(fileExists(directory.file("missing")));
    EXPECT_EQ(fileSize(directory.file("missing")), -1);
    EXPECT_FALSE(readWholeFile(directory.file("missing")).has_value());
    // The directory passes fileExists above yet yields no content, so existence alone does not
    // promise a readable file.
    EXPECT_FALSE(readWholeFile(directory.path()).has_value());

    testing::writeText(directory.file("five"), "12345");
    EXPECT_EQ(fileSize(directory.file("five")), 5);
    EXPECT_EQ(readWholeFile(directory.file("five"))->size(), 5u);
    EXPECT_EQ(readWholeFile(directory.file("five")).value()[4], std::byte{'5'});

    try {
        (void)readRequiredFile(directory.file("missing"));
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), directory.file("missing") + ": no such file");
    }
}

}  // namespace
}  // namespace lodmatch
