// The line of nested optima that vantrel writes and ilinkvant reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_exchange.h"

namespace {

// The fields in the order the engine reads them: linkage, LD, the fraction,
// the number of alleles, the frequencies, then with LD the conditional ones.
TEST(NestedOptimumLine, WritesTheFieldsInTheEnginesOrder) {
    EXPECT_EQ(nestedOptimumLine({true, 0.25, {0.5, 0.5}, {}}), "1 0 0.25 2 0.5 0.5\n");
    EXPECT_EQ(nestedOptimumLine({false, 0.5, {0.75, 0.25}, {1, 0}}), "0 1 0.5 2 0.75 0.25 1 0\n");
}

// The engine must start from the very values the earlier run reported, so
// values with no short decimal form come back bit for bit.
TEST(NestedOptimumLine, ReadsBackEveryValueExactly) {
    const NestedOptimum optima[] = {
        {true, 0.1, {1.0 / 3, 2.0 / 3}, {}},
        {false, 0.5, {0.2, 0.3, 0.5}, {1.0 / 7, 6.0 / 7, 0.0}},
        {true, 1e-17, {0.4166666508, 0.5833333492}, {0.222216398, 0.777783602}},
    };
    for (const NestedOptimum& optimum : optima) {
        const std::string line = nestedOptimumLine(optimum);
        const auto read = parseNestedOptimum(line.substr(0, line.size() - 1));
        ASSERT_TRUE(read.has_value()) << line;
        EXPECT_EQ(read->linked, optimum.linked) << line;
        EXPECT_EQ(read->fraction, optimum.fraction) << line;
        EXPECT_EQ(read->frequencies, optimum.frequencies) << line;
        EXPECT_EQ(read->conditionalFrequencies, optimum.conditionalFrequencies) << line;
    }
}

TEST(NestedOptimumLine, RefusesALineThatIsNoOptimum) {
    const std::string lines[] = {
        "",
        "1 0 0.25",
        "2 0 0.25 2 0.5 0.5",
        "0 -1 0.25 2 0.5 0.5",
        "1 0 0.25 1 1",
        "1 0 half 2 0.5 0.5",
        "1 0 nan 2 0.5 0.5",
        "1 0 0.25 2 0.5",
        "1 0 0.25 2 0.5 1.5",
        "1 0 0.25 2 -0.5 0.5",
        "1 0 0.25 2 0 0",
        "1 0 0.25 2 0.5 0.5 0.1",
        "1 0 0.25 2 0.5 0.5 x",
        "1 1 0.25 2 0.5 0.5",
        "1 1 0.25 2 0.5 0.5 0.5",
        "1 1 0.25 2 0.5 0.5 0 0",
        "1 0 0.25 2000000000 0.5 0.5",
    };
    for (const std::string& line : lines) {
        EXPECT_FALSE(parseNestedOptimum(line).has_value()) << '"' << line << '"';
    }
}

}  // namespace
