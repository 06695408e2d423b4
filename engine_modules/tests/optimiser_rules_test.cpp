// Each rule of the staged search against the smallest simulated study of
// the stand-in engine that needs it: a study on which the search without
// the rule ends short of the maximum, or, for a rule that exists to save
// evaluations, spends more than the ceiling. The maximum comes from
// expectation-maximisation from many starts, which shares nothing with the
// search.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "optimiser_driver.h"
#include "standin_likelihood.h"
#include "standin_study.h"
#include "test_support.h"

namespace {

constexpr Hypothesis kH0{false, false}, kH1{true, false}, kH2{false, true}, kH3{true, true};

struct RuleCase {
    const char* rule;
    Study study;
    Hypothesis hypothesis;
    int mostEvaluations = 0;  // none where 0
};

std::string nameOf(const testing::TestParamInfo<RuleCase>& info) {
    return info.param.rule;
}

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.rule;
}

// In a fresh folder: the engine reads the nested optima from its working
// directory.
class OptimiserRule : public test_support::TempDirTest,
                      public testing::WithParamInterface<RuleCase> {};

// The joint program's starts: theta 0.05 under H1 and H1's estimate
// under H3.
HypothesisRun runAsTheJointProgram(const Study& study, Hypothesis h) {
    testing::internal::CaptureStdout();
    const double theta = h.linked && h.ld ? runHypothesis(study, kH1, 0.05).theta : 0.05;
    const HypothesisRun run = runHypothesis(study, h, h.linked ? theta : 0.5);
    testing::internal::GetCapturedStdout();
    return run;
}

TEST_P(OptimiserRule, ReachesTheMaximum) {
    const RuleCase& c = GetParam();
    const HypothesisRun run = runAsTheJointProgram(c.study, c.hypothesis);
    const StandinEstimate known = StandinMaximum(static_cast<std::size_t>(c.study.alleles),
                                                 c.hypothesis.linked, c.hypothesis.ld)
                                      .find();
    EXPECT_NEAR(run.minus2LnLike, known.minus2LnLike, 1e-4)
        << "at theta " << run.theta << "; the maximum at theta " << known.theta;
    if (c.mostEvaluations > 0) {
        EXPECT_LE(run.evaluations, c.mostEvaluations);
    }
}

// Study fields: seed, alleles, trios, cases, controls, theta, phase-known
// meioses.
INSTANTIATE_TEST_SUITE_P(
    SmallestStudies, OptimiserRule,
    testing::Values(
        RuleCase{"OffTheBoundFromTheUnlinkedLdOptimum", {358, 5, 3, 2, 11, 0.40, 0}, kH3},
        RuleCase{"OffTheTieWhereTheSearchesEndOnIt", {86, 3, 18, 16, 1, 0.10, 33}, kH2},
        RuleCase{"OnOtherAllelesAgainWhileThatGains", {244, 6, 8, 17, 2, 0.40, 0}, kH2},
        RuleCase{"OnOtherAllelesKeepsASmallGain", {14226, 3, 12, 7, 1, 0.50, 4}, kH3},
        RuleCase{"RunnerUpAsTheDependentAllele", {158, 5, 3, 17, 3, 0.5, 0}, kH3},
        RuleCase{"LooseRestarts", {124, 6, 3, 2, 1, 0.05, 0}, kH2, 380},
        RuleCase{"RestartWhereTheDependentAlleleChanged", {329, 6, 18, 17, 6, 0.05, 0}, kH2},
        RuleCase{
            "LooseRestartsOnlyWhileARunGainsHalfAUnit", {372, 4, 30, 0, 18, 0.20, 34}, kH2, 250},
        RuleCase{"LooseTolerance", {167, 4, 12, 6, 15, 0.05, 32}, kH1, 150},
        RuleCase{"MetGain", {262, 4, 21, 4, 8, 0.20, 0}, kH3, 420},
        RuleCase{"PolishInShares", {194, 6, 18, 8, 0, 0.15, 24}, kH1, 190},
        RuleCase{"MarkerFrequenciesPolishedInFrequencies", {161, 3, 11, 13, 11, 0.20, 0}, kH0, 16},
        RuleCase{"ShareStep", {84, 6, 14, 17, 13, 0.15, 0}, kH3, 1050},
        RuleCase{"StartsAtTheTiedOptimumDropped", {5, 2, 28, 10, 2, 0.30, 0}, kH3, 190},
        RuleCase{"LookOnlyAfterAnInsideEnd", {275, 2, 8, 8, 13, 0.5, 12}, kH1, 56},
        RuleCase{"NoLookWithConditionalsOfItsOwn", {1133, 2, 4, 6, 0, 0.50, 0}, kH3, 125},
        RuleCase{"PolishOfTheRivalsOfTheBestLooseOptimum", {2321, 3, 3, 4, 9, 0.30, 0}, kH3},
        RuleCase{"OnOtherAllelesPastAStartLeadingBack", {1980, 8, 4, 3, 2, 0.50, 12}, kH3},
        RuleCase{"LooseSearchStopsBackOnAnEarlierOptimum", {107, 4, 12, 1, 9, 0.45, 6}, kH3, 650}),
    nameOf);

// Searches from starts that differ only in entries their first steps do
// not touch make the same first evaluations (the search on other alleles in
// H3 repeats those of H2 where H1's optimum is unlinked): each point is
// evaluated once.
TEST(OptimiserEvaluations, NoPointIsEvaluatedTwice) {
    for (const Study& study : {Study{244, 6, 8, 17, 2, 0.40, 0}, Study{14226, 3, 12, 7, 1, 0.50, 4},
                               Study{358, 5, 3, 2, 11, 0.40, 0}}) {
        runAsTheJointProgram(study, kH3);
        std::vector<std::vector<double>> points = standinModel.evaluatedPoints;
        std::sort(points.begin(), points.end());
        EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end())
            << "seed " << study.seed;
    }
}

}  // namespace
