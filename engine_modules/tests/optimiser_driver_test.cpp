// The bounded search alone, and driving the stand-in engine through
// the bridge, whose optimum is known in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>
#include <vector>

#include "engine_standin.h"
#include "optimiser_driver.h"
#include "standin_likelihood.h"

namespace {

TEST(BoundedSearch, NeverTakesARejectedPointAndGetsToTheBarrier) {
    // Minimum of the unconstrained quadratic at (2, 0.9): outside x <= 1;
    // points with x + y > 1.5 are infeasible.
    int infeasibleSeen = 0;
    const SearchObjective objective = [&](const std::vector<double>& p, double* value) {
        if (p[0] + p[1] > 1.5) {
            ++infeasibleSeen;
            return false;
        }
        *value = (p[0] - 2) * (p[0] - 2) + (p[1] - 0.9) * (p[1] - 0.9);
        return true;
    };
    const SearchResult result =
        boundedSearch(objective, {0.2, 0.2}, {0.0, 0.0}, {1.0, 1.0}, {true, true});
    ASSERT_TRUE(result.feasible);
    EXPECT_GT(infeasibleSeen, 0);
    EXPECT_LE(result.point[0] + result.point[1], 1.5);
    double there = 0.0;
    ASSERT_TRUE(objective(result.point, &there));
    EXPECT_EQ(result.value, there) << "the value belongs to the point reported";
    // On the barrier x + y = 1.5 the nearest point to (2, 0.9) is (1, 0.5),
    // with 1.16; a model-based method gets close to a wall it cannot model.
    EXPECT_NEAR(result.point[0], 1.0, 1e-6);
    EXPECT_NEAR(result.value, 1.16, 1e-4);
    EXPECT_GT(result.iterations, 1) << "a run that met rejected points is restarted";
    EXPECT_GT(result.evaluations, result.iterations);
}

TEST(BoundedSearch, FixedEntriesKeepTheirStartValue) {
    const SearchObjective objective = [](const std::vector<double>& p, double* value) {
        *value = std::pow(p[0] - 0.3, 2) + std::pow(p[1] - 0.1, 2);
        return true;
    };
    // A fixed entry on its bound, and one outside it (a fixed distance
    // ratio of 2 under the fractions' bound of 0.5).
    for (const double fixed : {0.5, 2.0}) {
        const SearchResult result =
            boundedSearch(objective, {fixed, 0.5}, {0.0, 0.0}, {0.5, 1.0}, {false, true});
        EXPECT_EQ(result.point[0], fixed);
        EXPECT_NEAR(result.point[1], 0.1, 1e-7);
    }
}

TEST(BoundedSearch, AStartOfKnownValueIsNotEvaluatedAgain) {
    std::vector<std::vector<double>> evaluated;
    const SearchObjective objective = [&](const std::vector<double>& p, double* value) {
        evaluated.push_back(p);
        *value = std::pow(p[0] - 0.3, 2) + std::pow(p[1] - 0.1, 2);
        return true;
    };
    const std::vector<double> start = {0.6, 0.5};
    const SearchResult unknown =
        boundedSearch(objective, start, {0.0, 0.0}, {1.0, 1.0}, {true, true});
    evaluated.clear();
    const SearchResult known =
        boundedSearch(objective, start, {0.0, 0.0}, {1.0, 1.0}, {true, true}, {}, 0.25);
    EXPECT_EQ(std::count(evaluated.begin(), evaluated.end(), start), 0);
    EXPECT_EQ(known.evaluations, unknown.evaluations - 1);
    EXPECT_EQ(known.point, unknown.point);
    EXPECT_EQ(known.value, unknown.value);
}

TEST(BoundedSearch, ACorrelatedValleyIsFollowedToItsMinimum) {
    // A narrow diagonal valley: coordinate steps alone crawl along it.
    const SearchObjective objective = [](const std::vector<double>& p, double* value) {
        const double along = p[0] + p[1] - 0.8, across = p[0] - p[1] - 0.2;
        *value = along * along + 1000.0 * across * across;
        return true;
    };
    const SearchResult result =
        boundedSearch(objective, {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}, {true, true});
    EXPECT_NEAR(result.point[0], 0.5, 1e-5);
    EXPECT_NEAR(result.point[1], 0.3, 1e-5);
    EXPECT_LT(result.value, 1e-10);
}

TEST(BoundedSearch, EveryCoordinateIsLocatedWhateverItsFirstStep) {
    // Binomial -2 ln L of three proportions, at their maximum at 0.3, 0.2
    // and 0.6. A start near a bound gets a first step far smaller than the
    // others; that must not loosen where the others end.
    const std::vector<double> hat = {0.3, 0.2, 0.6};
    const SearchObjective objective = [&hat](const std::vector<double>& p, double* value) {
        *value = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k)
            *value -= 2000.0 * (hat[k] * std::log(p[k]) + (1 - hat[k]) * std::log(1 - p[k]));
        return true;
    };
    const SearchResult result = boundedSearch(objective, {0.5, 2e-6, 0.5}, {1e-12, 1e-12, 1e-12},
                                              {0.9, 0.9, 0.9}, {true, true, true});
    for (std::size_t k = 0; k < hat.size(); ++k)
        EXPECT_NEAR(result.point[k], hat[k], 1e-6) << "coordinate " << k;
}

TEST(BoundedSearch, NoFeasiblePointIsReported) {
    const SearchObjective objective = [](const std::vector<double>&, double*) { return false; };
    SearchSettings settings;
    settings.maximumEvaluations = 500;
    const SearchResult result = boundedSearch(objective, {0.5}, {0.0}, {1.0}, {true}, settings);
    EXPECT_FALSE(result.feasible);
    EXPECT_LE(result.evaluations, 500);
}

// A fraction with a binomial likelihood (4 recombinants in 40 meioses),
// then the frequencies of 19 of a marker's 20 alleles, whose last allele is
// the most frequent: a multinomial likelihood of allele counts, one of them
// 0. The maximum is known in closed form.
struct FractionAndAlleles {
    std::vector<double> counts = {120, 100, 90, 80, 70, 60, 55, 50, 45, 40,
                                  35,  30,  25, 20, 15, 12, 10, 8,  0,  135};
    double total = std::accumulate(counts.begin(), counts.end(), 0.0);

    bool operator()(const std::vector<double>& point, double* value) const {
        const double theta = point[0];
        const double last = 1.0 - std::accumulate(point.begin() + 1, point.end(), 0.0);
        if (last <= 0.0)
            return false;
        *value = -2.0 * (4.0 * std::log(theta) + 36.0 * std::log(1.0 - theta));
        for (std::size_t k = 0; k < counts.size(); ++k)
            if (counts[k] > 0.0)
                *value -= 2.0 * counts[k] * std::log(k + 1 < counts.size() ? point[k + 1] : last);
        return true;
    }

    double minimum() const {
        std::vector<double> hat = {0.1};
        std::transform(counts.begin(), counts.end() - 1, std::back_inserter(hat),
                       [this](double n) { return std::max(n / total, 1e-12); });
        double value = 0.0;
        (*this)(hat, &value);
        return value;
    }
};

TEST(ShareSearch, GetsToTheMaximumOfAMultinomialInFewerEvaluationsThanFrequencies) {
    const FractionAndAlleles likelihood;
    const SearchObjective objective = std::cref(likelihood);
    // A start near the maximum, as a polish has it: every estimate a tenth
    // off, up or down in turn.
    std::vector<double> start = {0.11};
    for (std::size_t k = 0; k + 1 < likelihood.counts.size(); ++k)
        start.push_back((likelihood.counts[k] + 0.5) / likelihood.total * (k % 2 ? 0.9 : 1.1));
    const std::vector<double> lower(20, 1e-12), upper = [] {
        std::vector<double> bounds(20, 1.0);
        bounds[0] = 0.5;
        return bounds;
    }();
    const std::vector<bool> varies(20, true);
    double startValue = 0.0;
    ASSERT_TRUE(objective(start, &startValue));

    SearchSettings polish;
    polish.initialStep = 0.01;
    polish.pointTolerance = 1e-5;
    const SearchResult inFrequencies =
        boundedSearch(objective, start, lower, upper, varies, polish, startValue);
    polish.initialStep = 0.03;
    int evaluatedAtStart = 0;
    const SearchObjective counting = [&](const std::vector<double>& point, double* value) {
        evaluatedAtStart += point == start ? 1 : 0;
        return objective(point, value);
    };
    const SearchResult inShares =
        shareSearch(counting, start, lower, upper, varies, {{1, 19}}, polish, startValue);

    ASSERT_TRUE(inShares.feasible);
    EXPECT_NEAR(inShares.value, likelihood.minimum(), 1e-6);
    EXPECT_NEAR(inShares.point[0], 0.1, 1e-4);
    for (std::size_t k = 0; k + 1 < likelihood.counts.size(); ++k)
        EXPECT_NEAR(inShares.point[k + 1], likelihood.counts[k] / likelihood.total, 1e-4)
            << "allele " << k + 1;
    EXPECT_LT(inShares.point[19], 1e-9) << "the allele never seen is put on its bound";
    double there = 0.0;
    ASSERT_TRUE(objective(inShares.point, &there));
    EXPECT_EQ(inShares.value, there) << "the value belongs to the point reported";
    EXPECT_EQ(evaluatedAtStart, 0) << "the start's value was known";
    EXPECT_NEAR(inFrequencies.value, likelihood.minimum(), 1e-5);
    EXPECT_LT(inShares.evaluations, inFrequencies.evaluations * 3 / 4)
        << inShares.evaluations << " in shares, " << inFrequencies.evaluations << " in frequencies";
}

TEST(ShareSearch, ABlockWithAFixedEntryKeepsItsFrequencies) {
    // The first frequency stays where the start has it; the others move,
    // so the block cannot be searched in shares of it.
    const std::vector<double> hat = {0.2, 0.3, 0.1};
    const SearchObjective objective = [&hat](const std::vector<double>& p, double* value) {
        const double last = 1.0 - p[0] - p[1] - p[2];
        if (last <= 0.0)
            return false;
        *value = -2000.0 * (hat[1] * std::log(p[1]) + hat[2] * std::log(p[2]) +
                            (1.0 - hat[1] - hat[2] - 0.2) * std::log(last));
        return true;
    };
    const SearchResult result =
        shareSearch(objective, {0.2, 0.25, 0.25}, {1e-12, 1e-12, 1e-12}, {1.0, 1.0, 1.0},
                    {false, true, true}, {{0, 3}}, {}, std::nullopt);
    ASSERT_TRUE(result.feasible);
    EXPECT_EQ(result.point[0], 0.2);
    EXPECT_NEAR(result.point[1], 0.3, 1e-5);
    EXPECT_NEAR(result.point[2], 0.1, 1e-5);
}

// Two loci: the fraction, then three estimated frequencies of the marker.
void setUpStandinRun(double startTheta, int thetaIterated) {
    standinReset(2, 3, 2);
    standinSetLocus(2, 4);
    standinModel.recombinants = 3;
    standinModel.meioses = 20;
    standinModel.alleleCounts = {10, 30, 20, 40};
    nall = 4;
    const double start[] = {startTheta, 0.25, 0.25, 0.25};
    std::copy(start, start + 4, xall);
    std::fill(itp, itp + nall, 1);
    itp[0] = thetaIterated;
}

TEST(NomadMaximise, ReachesTheMaximumLikelihoodEstimates) {
    setUpStandinRun(0.05, 1);
    testing::internal::CaptureStdout();
    nomad_maximise();
    testing::internal::GetCapturedStdout();
    // theta = 3/20; frequencies = counts / 100.
    EXPECT_NEAR(outsavex[0], 0.15, 1e-5);
    EXPECT_NEAR(outsavex[1], 0.10, 1e-5);
    EXPECT_NEAR(outsavex[2], 0.30, 1e-5);
    EXPECT_NEAR(outsavex[3], 0.20, 1e-5);
    EXPECT_NEAR(f, standinMinus2LnLike(0.15, {0.1, 0.3, 0.2, 0.4}), 1e-6);
    EXPECT_EQ(outsavefvalue, f);
    EXPECT_GT(nfe, nit);
    // The engine is left at the optimum, not at the last point polled.
    EXPECT_NEAR(maletheta->fractions[0], 0.15, 1e-5);
    EXPECT_NEAR(standinModel.frequencies[3], 0.40, 1e-5);
    EXPECT_EQ(xall[0], outsavex[0]);
}

TEST(NomadMaximise, AFractionThatIsNotIteratedStaysAtItsStartValue) {
    setUpStandinRun(0.5, 0);
    testing::internal::CaptureStdout();
    nomad_maximise();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(xall[0], 0.5);
    EXPECT_EQ(maletheta->fractions[0], 0.5);
    EXPECT_NEAR(outsavex[0], 0.10, 1e-5) << "only the iterated entries are saved";
    EXPECT_NEAR(f, standinMinus2LnLike(0.5, {0.1, 0.3, 0.2, 0.4}), 1e-6);
}

TEST(NomadMaximiseDeathTest, NoAdmissibleStartEndsTheRun) {
    // Interference on the logistic scale with every value in [0, 0.5]: each
    // class probability is at least 1 / (1 + e^0.5), so c4 is always < 0.
    standinReset(3);
    interfer = 1;
    nall = 3;
    std::fill(itp, itp + nall, 1);
    EXPECT_EXIT(nomad_maximise(), testing::ExitedWithCode(1), "no admissible parameter values");
}

}  // namespace
