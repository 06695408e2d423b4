// vantrel with the real engine on published pedigrees whose likelihood has
// a maximum that a search from the nested optima falls short of: a linkage
// hypothesis's on the unlinked bound with a better one inside, and an LD
// hypothesis's with the disease haplotypes on one allele where a slightly
// better one puts them on both.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

using test_support::linesOf;
using test_support::runProgram;
using test_support::writeText;

// 18 persons in three generations, an X-linked recessive trait and one
// marker of four alleles, as published: its likelihood is flat in theta.
const char* const kXLinkedPedigree =
    "EX6 GFATHER1 0 0 1 1 2 2\n"
    "EX6 GMOTHER1 0 0 2 1 2 3\n"
    "EX6 SON1 GFATHER1 GMOTHER1 1 2 2 2\n"
    "EX6 DAU1 GFATHER1 GMOTHER1 2 1 2 2\n"
    "EX6 HSB1 0 0 1 1 1 1\n"
    "EX6 SON2 GFATHER1 GMOTHER1 1 1 3 3\n"
    "EX6 DAU2 GFATHER1 GMOTHER1 2 1 2 2\n"
    "EX6 SON3 GFATHER1 GMOTHER1 1 2 2 2\n"
    "EX6 DAU3 GFATHER1 GMOTHER1 2 1 2 3\n"
    "EX6 HSB2 0 0 1 1 4 4\n"
    "EX6 GMOTHER2 0 0 2 1 1 2\n"
    "EX6 GFATHER2 0 0 1 1 4 4\n"
    "EX6 SON4 GFATHER2 GMOTHER2 1 1 2 2\n"
    "EX6 GSON1 HSB1 DAU1 1 2 2 2\n"
    "EX6 GSON2 HSB1 DAU1 1 1 2 2\n"
    "EX6 GSON3 HSB2 DAU2 1 2 2 2\n"
    "EX6 GSON4 HSB2 DAU2 1 1 2 2\n"
    "EX6 GSON5 SON4 DAU3 1 2 2 2\n";

struct Estimate {
    double minus2LnLike = 0.0;
    int evaluations = 0;
    double theta = 0.0;
};

// The line under each "Hypothesis Hn:" heading and its rule: -2 ln L,
// iterations, evaluations and theta.
std::map<std::string, Estimate> estimatesOf(const std::string& output) {
    std::map<std::string, Estimate> estimates;
    const auto lines = linesOf(output);
    for (std::size_t k = 0; k + 2 < lines.size(); ++k) {
        if (lines[k].rfind("Hypothesis H", 0) != 0)
            continue;
        std::istringstream in(lines[k + 2]);
        Estimate estimate;
        int iterations = 0;
        if (in >> estimate.minus2LnLike >> iterations >> estimate.evaluations >> estimate.theta)
            estimates[lines[k].substr(11, 2)] = estimate;
    }
    return estimates;
}

class UnlinkedBound : public test_support::TempDirTest {
  protected:
    // Writes the pedigree (pre-MAKEPED), map and model files and runs
    // vantrel --model on them with the options, or, without a model, vantrel
    // with the options alone; the estimates it printed, by hypothesis.
    std::map<std::string, Estimate> analyse(const std::string& pedigree, const std::string& map,
                                            const std::string& model, const std::string& options) {
        writeText("study.pre", pedigree);
        writeText("study.map", "CHROMOSOME haldane MARKER\n" + map);
        std::string arguments = options + " --pedigreefile study.pre --mapfile study.map";
        if (!model.empty()) {
            writeText("study.model", model);
            arguments += " --modelfile study.model --model";
        }
        const auto run = runProgram("vantrel", arguments);
        output = run.output;
        EXPECT_EQ(run.status, 0) << output;
        return estimatesOf(output);
    }

    std::string output;
};

// Stock ILINK reaches -2 ln L 52.643730 at theta 0.307543; the unlinked
// optimum is 52.645868, and theta is better than 0.5 only between about
// 0.285 and 0.325, past a ridge 0.12 above it at 0.43.
TEST_F(UnlinkedBound, H1OfAFlatXLinkedLikelihoodEndsAtTheInteriorMaximum) {
    const auto estimates =
        analyse(kXLinkedPedigree, "X 72.3 locus2\n", "1 0.01 1\n0 0 1\n0 1\n", "--xlinked");
    ASSERT_EQ(estimates.size(), 4u) << output;
    const Estimate& h1 = estimates.at("H1");
    EXPECT_LE(h1.minus2LnLike, 52.643730 + 1e-4) << output;
    EXPECT_NEAR(h1.theta, 0.307, 0.01) << output;
    EXPECT_NEAR(estimates.at("H0").minus2LnLike, 52.645868, 1e-5) << output;
    EXPECT_LE(estimates.at("H3").minus2LnLike, h1.minus2LnLike + 1e-6) << output;
    EXPECT_LE(estimates.at("H3").minus2LnLike, estimates.at("H2").minus2LnLike + 1e-6) << output;
}

// 19 persons in four generations, a fully penetrant dominant trait and a
// published SNP (m183 of its 248).
const char* const kDominantPedigree =
    "1 1 0 0 1 1 1 2\n1 2 0 0 2 2 0 0\n1 3 0 0 1 1 1 1\n1 4 1 2 2 2 0 0\n"
    "1 5 1 2 1 1 2 2\n1 6 0 0 1 1 2 2\n1 7 1 2 2 1 0 0\n1 8 0 0 2 1 0 0\n"
    "1 9 1 2 1 2 1 2\n1 10 0 0 2 1 0 0\n1 11 3 4 1 1 1 1\n1 12 3 4 2 2 1 1\n"
    "1 13 3 4 1 2 1 1\n1 14 0 0 2 1 1 2\n1 15 6 7 2 1 1 2\n1 16 9 8 1 2 1 2\n"
    "1 17 9 10 2 1 1 2\n1 18 9 10 2 2 1 2\n1 19 13 14 1 2 1 1\n";

// 23 persons in four generations, the dominant model and a published SNP
// (M195 of its 650).
const char* const kSnpPedigree =
    "1 1 0 0 1 1 1 2\n1 2 0 0 2 2 0 0\n1 3 0 0 1 1 2 2\n1 4 1 2 2 2 1 2\n"
    "1 5 1 2 2 2 0 0\n1 6 1 2 1 1 2 2\n1 7 1 2 1 1 1 2\n1 8 1 2 1 2 2 2\n"
    "1 9 0 0 1 1 2 2\n1 10 1 2 2 2 0 0\n1 11 3 4 1 2 2 2\n1 12 3 4 1 1 2 2\n"
    "1 13 3 4 1 1 1 2\n1 14 3 4 1 2 1 2\n1 15 3 4 2 2 2 2\n1 16 3 4 2 2 1 2\n"
    "1 17 9 10 1 2 1 2\n1 18 9 10 1 2 2 2\n1 19 1 2 2 1 0 0\n1 20 0 0 1 1 0 0\n"
    "1 21 0 0 2 1 0 0\n1 22 20 5 1 1 0 0\n1 23 7 21 1 1 0 0\n";

// H2's optimum, on the unlinked bound, puts every disease haplotype on one
// allele; H3's maximum, inside, puts them on the other: with theta fixed at
// 0.25 the engine's maximum at m183 (and a thorough search of H3 from 80
// starts at M195).
struct OtherVertexCase {
    const char* name;
    const char* pedigree;
    std::string map, model, options;
    double h2, h3, lowestTheta, highestTheta;
};

void PrintTo(const OtherVertexCase& c, std::ostream* out) {
    *out << c.name;
}

class OtherVertex : public UnlinkedBound, public testing::WithParamInterface<OtherVertexCase> {};

TEST_P(OtherVertex, H3OfASnpLeavesTheBoundForTheOtherVertex) {
    const OtherVertexCase& c = GetParam();
    const auto estimates = analyse(c.pedigree, c.map, c.model, c.options);
    ASSERT_EQ(estimates.size(), 4u) << output;
    EXPECT_NEAR(estimates.at("H2").minus2LnLike, c.h2, 1e-5) << output;
    const Estimate& h3 = estimates.at("H3");
    EXPECT_LE(h3.minus2LnLike, c.h3 + 1e-4) << output;
    EXPECT_GT(h3.theta, c.lowestTheta) << output;
    EXPECT_LT(h3.theta, c.highestTheta) << output;
}

// At M195 H3's maximum lies only 2.8e-4 of -2 ln L below the unlinked
// optimum.
INSTANTIATE_TEST_SUITE_P(
    PublishedSnps, OtherVertex,
    testing::Values(OtherVertexCase{"m183", kDominantPedigree, "1 182.7 m183\n",
                                    "0 0.00001 1\n0 1 1\n", "", 59.592559, 59.218943, 0.2, 0.3},
                    OtherVertexCase{"M195", kSnpPedigree, "1 194 M195\n", "", "--dom", 311.078699,
                                    311.078419, 0.45, 0.5}),
    [](const testing::TestParamInfo<OtherVertexCase>& info) { return info.param.name; });

// The bundled example's families with its cases and controls at D1S103,
// where every hypothesis has the same maximum (a thorough search from 80
// starts: 872.138548). H3's tied optimum lies on the unlinked bound, so the
// search off the tie from there is H2's own, among H3's starts already, and
// is not made again: it cost 21 more evaluations.
TEST_F(UnlinkedBound, H3IsNotSearchedOffTheTieOfAnOptimumOnTheUnlinkedBound) {
    test_support::copySourceFiles("examples",
                                  {"families.ped", "markers.map", "cases.gt", "controls.gt"});
    const auto run =
        runProgram("vantrel",
                   "--post --pedigreefile families.ped --mapfile markers.map --casemap "
                   "markers.map --casegt cases.gt --controlmap markers.map --controlgt "
                   "controls.gt --dom --marker D1S103");
    output = run.output;
    ASSERT_EQ(run.status, 0) << output;
    const auto estimates = estimatesOf(output);
    ASSERT_EQ(estimates.size(), 4u) << output;
    EXPECT_NEAR(estimates.at("H3").minus2LnLike, 872.138548, 1e-4) << output;
    EXPECT_LE(estimates.at("H3").evaluations, 75) << output;
}

// 23 persons in three generations and a published SNP (M610 of 1,830),
// analysed under the recessive model.
const char* const kRecessivePedigree =
    "1 1 0 0 1 1 1 2\n1 2 0 0 2 2 0 0\n1 3 0 0 1 1 1 2\n1 4 1 2 2 2 1 2\n"
    "1 5 1 2 2 2 0 0\n1 6 1 2 1 1 1 2\n1 7 1 2 1 1 1 2\n1 8 1 2 1 2 1 2\n"
    "1 9 0 0 1 1 1 1\n1 10 1 2 2 2 0 0\n1 11 3 4 1 2 2 2\n1 12 3 4 1 1 1 2\n"
    "1 13 3 4 1 1 2 2\n1 14 3 4 1 2 2 2\n1 15 3 4 2 2 1 2\n1 16 3 4 2 2 1 2\n"
    "1 17 9 10 1 2 1 1\n1 18 9 10 1 2 1 2\n1 19 1 2 2 1 0 0\n1 20 0 0 1 1 0 0\n"
    "1 21 0 0 2 1 0 0\n1 22 20 5 1 1 0 0\n1 23 7 21 1 1 0 0\n";

// Without linkage the LD likelihood has two optima, found by a scan of the
// allele-1 frequencies p on normal and c on disease haplotypes in steps of
// 1/300: every disease haplotype on allele 1 (p = 1/3, c = 1; -2 ln L
// 404.117460), and allele 2 only on disease haplotypes (p = 1, c = 1/3;
// 404.117354), a gain of 1.1e-4 that a search from the first one must keep.
TEST_F(UnlinkedBound, H2KeepsTheBetterOfTwoNearlyEqualOptima) {
    const auto estimates = analyse(kRecessivePedigree, "1 609 M610\n", "", "--rec");
    ASSERT_EQ(estimates.size(), 4u) << output;
    EXPECT_NEAR(estimates.at("H2").minus2LnLike, 404.117354, 2e-5) << output;
    EXPECT_DOUBLE_EQ(estimates.at("H2").theta, 0.5) << output;
}

// The 19 persons of the m183 pedigree at another SNP of the set (m22),
// analysed under the recessive model.
const char* const kM22Pedigree =
    "1 1 0 0 1 1 1 1\n1 2 0 0 2 2 0 0\n1 3 0 0 1 1 1 2\n1 4 1 2 2 2 0 0\n"
    "1 5 1 2 1 1 1 1\n1 6 0 0 1 1 1 2\n1 7 1 2 2 1 0 0\n1 8 0 0 2 1 0 0\n"
    "1 9 1 2 1 2 1 1\n1 10 0 0 2 1 0 0\n1 11 3 4 1 1 1 2\n1 12 3 4 2 2 2 2\n"
    "1 13 3 4 1 2 1 2\n1 14 0 0 2 1 1 2\n1 15 6 7 2 1 1 2\n1 16 9 8 1 2 1 1\n"
    "1 17 9 10 2 1 1 2\n1 18 9 10 2 2 1 2\n1 19 13 14 1 2 2 2\n";

// H3's searches all end at H2's optimum on the unlinked bound (-2 ln L
// 373.458386); a thorough search of H3 from 80 starts reached 372.041349 at
// theta 0, which only the search from the unlinked optimum off the bound
// finds.
TEST_F(UnlinkedBound, H3OfASnpEndingOnTheUnlinkedOptimumIsSearchedOffTheBound) {
    const auto estimates = analyse(kM22Pedigree, "1 42.5791049157158 m22\n", "", "--rec");
    ASSERT_EQ(estimates.size(), 4u) << output;
    EXPECT_NEAR(estimates.at("H2").minus2LnLike, 373.458386, 1e-5) << output;
    EXPECT_LE(estimates.at("H3").minus2LnLike, 372.041349 + 1e-4) << output;
    EXPECT_LT(estimates.at("H3").theta, 0.1) << output;
}

}  // namespace
