// Two built repositories of two subjects each: source <http://a.org/One>, <http://a.org/Two>
// (ids 0, 1) and target <http://b.org/1>, <http://b.org/2> (ids 0, 1).
#pragma once

#include <gtest/gtest.h>

#include "builder/repository_builder.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch::testing {

// Fixture whose repositories are built anew for each test and vanish with the directory. The
// predicates differ between the two sides while the literals agree, so One pairs with 1 and Two
// with 2 by value alone.
struct TwoSmallRepositories : ::testing::Test {
    TemporaryDirectory directory;
    // Members are initialised in the order they are declared, so directory must stay above the two
    // paths made from it.
    std::string source = directory.file("s");
    std::string target = directory.file("t");

    void SetUp() override {
        writeText(directory.file("s.nt"),
                  "<http://a.org/One> <http://a.org/name> \"one\" .\n"
                  "<http://a.org/Two> <http://a.org/name> \"two\" .\n");
        writeText(directory.file("t.nt"),
                  "<http://b.org/1> <http://b.org/label> \"one\" .\n"
                  "<http://b.org/2> <http://b.org/label> \"two\" .\n");
        ::testing::internal::CaptureStdout();
        // Each build gets fresh options, so nothing set for the source carries over to the target.
        for (const auto& [input, output] : {std::pair{directory.file("s.nt"), source},
                                            std::pair{directory.file("t.nt"), target}}) {
            BuildOptions options;
            options.inputs = {input};
            options.output = output;
            buildRepository(options);
        }
        ::testing::internal::GetCapturedStdout();
    }
};

}  // namespace lodmatch::testing
