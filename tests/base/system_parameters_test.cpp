/*
 * Checks how an option map becomes typed parameters: defaults for absent keys, then conversion by
 * the kind of option. Counts are converted leniently and unknown keywords become -1 without an
 * error, while shares and memory sizes are strict and throw a usage Failure. The maps are built by
 * hand, so the command-line parser is not involved.
 */
#include "base/system_parameters.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "base/memory_size.h"

namespace lodmatch {
namespace {

TEST(SystemParameters, DefaultsWithoutOptions) {
    const SystemParameters p = parseSystemParameters({});
    EXPECT_EQ(p.output, "./");
    EXPECT_EQ(p.temp, "./");
    EXPECT_EQ(p.job, -1);
    EXPECT_EQ(p.algorithm, -1);
    EXPECT_EQ(p.name, "unnamed");
    EXPECT_EQ(p.topsim, 16);
    EXPECT_EQ(p.thread, 16);
    EXPECT_EQ(p.buffer, 8388608);
    EXPECT_EQ(p.maxsplit, 134217727);
    EXPECT_EQ(p.folds, -1);
    EXPECT_EQ(p.ktok, 1);
    EXPECT_FLOAT_EQ(p.training, 0.8f);
    EXPECT_FLOAT_EQ(p.validation, 0.2f);
    EXPECT_FLOAT_EQ(p.alpha, 0.4f);
    EXPECT_FLOAT_EQ(p.minOverlap, 0.05f);
}

TEST(SystemParameters, ConvertsNumbersAsAtoiAndAtof) {
    // Text without a leading number gives 0 and trailing letters are ignored, so "abc" becomes 0
    // and "12abc" becomes 12.
    const SystemParameters p = parseSystemParameters({{"thread", "abc"},
                                                      {"training", "0.75"},
                                                      {"topk", "12abc"},
                                                      {"detail", "true"},
                                                      {"ktok", "-1"},
                                                      {"filtering", "0.5"},
                                                      {"minoverlap", "0.9"}});
    EXPECT_EQ(p.thread, 0);
    EXPECT_FLOAT_EQ(p.training, 0.75f);
    EXPECT_EQ(p.topk, 12);
    // Plain atoi would turn "true" into 0, so the word needs handling of its own.
    EXPECT_EQ(p.detail, 1);  // a bare flag is on
    EXPECT_EQ(p.ktok, -1);
    EXPECT_FLOAT_EQ(p.filtering, 0.5f);
    EXPECT_FLOAT_EQ(p.minOverlap, 0.05f);  // no option sets it
}

TEST(SystemParameters, SharesOutsideZeroToOneAreUsageErrors) {
    for (const char* key : {"alpha", "drop", "training", "validation"}) {
        // Covers values out of range and text that is not wholly a number. nan needs care: it
        // compares false with both bounds, so a test for "below 0 or above 1" would let it
        // through. Empty text is refused here, although parseNumberStrict reads it as 0.
        for (const char* value : {"1.5", "-1", "abc", "0.4x", "", "nan", "inf"}) {
            try {
                parseSystemParameters({{key, value}});
                ADD_FAILURE() << key << "=" << value << " accepted";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.exitCode(), exitUsageError);
                EXPECT_NE(std::string(failure.what()).find(key), std::string::npos);
            }
        }
    }
    // Both ends of the range are allowed.
    EXPECT_FLOAT_EQ(parseSystemParameters({{"alpha", "1"}}).alpha, 1.0f);
    EXPECT_FLOAT_EQ(parseSystemParameters({{"drop", "0"}}).drop, 0.0f);
}

// memory= takes a size with a binary unit; anything else is a usage error, not a silent 0.
TEST(SystemParameters, MemorySizes) {
    EXPECT_EQ(parseSystemParameters({}).memory, int64_t{2} << 30);
    // A bare number is in bytes. Units are powers of 1024, in either case, with an optional B or
    // iB after the letter.
    const std::vector<std::pair<std::string, int64_t>> sizes = {
        {"65536", 65536},          {"512M", int64_t{512} << 20},
        {"2G", int64_t{2} << 30},  {"2GiB", int64_t{2} << 30},
        {"3gb", int64_t{3} << 30}, {"64k", 64 << 10},
        {"1T", int64_t{1} << 40},  {"100B", 100},
    };
    for (const auto& [text, bytes] : sizes) {
        EXPECT_EQ(parseSystemParameters({{"memory", text}}).memory, bytes) << text;
        EXPECT_EQ(parseMemorySize(formatMemorySize(bytes)), bytes) << formatMemorySize(bytes);
    }
    // 3 x 2^29 bytes are one and a half GiB; as the parser takes no fractions, the size is written
    // in the next smaller unit, 1536 x 2^20, and loses nothing.
    EXPECT_EQ(formatMemorySize(int64_t{3} << 29), "1536M");
    // The last two are overflows: the long number exceeds the int64_t maximum, and 16777216T is
    // 2^24 x 2^40 = 2^64, which would wrap to 0 in 64 bits.
    for (const char* bad :
         {"", "0", "-1G", "2X", "G", "1.5G", "2 G", "9999999999999999999", "16777216T"}) {
        try {
            parseSystemParameters({{"memory", bad}});
            ADD_FAILURE() << bad;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), exitUsageError) << bad;
        }
    }
}

TEST(SystemParameters, KeywordsMatchExactly) {
    // The numbers are what the job parameter holds for each keyword, so reordering the keywords
    // would change them. Another case or a trailing blank gives -1, the same as no job at all.
    const std::vector<std::pair<std::string, int32_t>> jobs = {
        {"align", 0},   {"block", 1},  {"match", 2},   {"filter", 3},     {"split", 4},
        {"collect", 5}, {"clink", 6},  {"clearn", 7},  {"learnblock", 8}, {"default", 9},
        {"ser", 10},    {"Match", -1}, {"align ", -1}, {"", -1},
    };
    for (const auto& [keyword, index] : jobs) {
        EXPECT_EQ(parseSystemParameters({{"job", keyword}}).job, index) << keyword;
    }
    const std::vector<std::pair<std::string, int32_t>> algorithms = {
        {"naive", 0},   {"heuristic", 1}, {"exhaustive", 2}, {"infogain", 3},
        {"genetic", 4}, {"acceptall", 5}, {"Genetic", -1},
    };
    for (const auto& [keyword, index] : algorithms) {
        EXPECT_EQ(parseSystemParameters({{"algorithm", keyword}}).algorithm, index) << keyword;
    }
}

TEST(SystemParameters, DirectoriesEndWithSeparator) {
    // The separator is added only where it is missing, so both spellings give the same prefix, to
    // which a file name can be joined directly.
    EXPECT_EQ(parseSystemParameters({{"output", "results"}}).output, "results/");
    EXPECT_EQ(parseSystemParameters({{"output", "results/"}}).output, "results/");
    EXPECT_EQ(parseSystemParameters({{"temp", "/tmp"}}).temp, "/tmp/");
}

}  // namespace
}  // namespace lodmatch
