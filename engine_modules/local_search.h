// The bounded local search the optimiser runs, NLopt's BOBYQA (Powell's
// derivative-free trust-region method on quadratic models), and the climb:
// the runs of that search, in the engine's parameters, from one start of a
// hypothesis.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Returns false when the point is infeasible; the search never takes the
// value of such a point for a real one.
using SearchObjective = std::function<bool(const std::vector<double>& point, double* value)>;

struct SearchSettings {
    double initialStep = 0.1;      // the largest first step, as a fraction of each range
    double pointTolerance = 1e-5;  // how closely every varying entry is located
    int maximumEvaluations = 100000;
    int restarts = 2;  // from the best point, only after runs that met rejected points
    // Where given, a run stops at the first best point met at which this
    // holds (the point as the objective sees it, and its value).
    std::function<bool(const std::vector<double>& point, double value)> settled;
};

struct SearchResult {
    std::vector<double> point;
    double value = 0.0;
    bool feasible = false;  // false when no feasible point was met
    int iterations = 0;     // runs of the method (the first and its restarts)
    int evaluations = 0;    // objective calls, infeasible ones included
    bool settled = false;   // stopped where settings.settled held
};

// Minimises the objective over lower <= point <= upper. Entries whose
// `varies` flag is false stay at their start value.
SearchResult boundedSearch(const SearchObjective& objective, const std::vector<double>& start,
                           const std::vector<double>& lower, const std::vector<double>& upper,
                           const std::vector<bool>& varies, const SearchSettings& settings = {});

// The same from a start whose value the caller knows, which is not
// evaluated again.
SearchResult boundedSearch(const SearchObjective& objective, const std::vector<double>& start,
                           const std::vector<double>& lower, const std::vector<double>& upper,
                           const std::vector<bool>& varies, const SearchSettings& settings,
                           double startValue);

// Entries first .. first + count - 1 of a point: the frequencies of all of
// a locus's alleles but one, whose frequency is 1 minus their sum.
struct FrequencyBlock {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The same search with the frequencies of each block in shares: the first
// entry's share of 1, each next entry's share of what the entries before it
// leave. A share lies between 0 and 1 whatever the others, and a
// multinomial likelihood is curved along each share alone, so that a search
// near an optimum gets there in far fewer evaluations. A block with an entry
// that does not vary keeps its frequencies. The first step of a coordinate
// is settings.initialStep times its scale: the square root of a share's
// binomial variance, or of another entry's distance to its nearer bound;
// pointTolerance locates the coordinate of the largest scale, the others in
// proportion.
SearchResult shareSearch(const SearchObjective& objective, const std::vector<double>& start,
                         const std::vector<double>& lower, const std::vector<double>& upper,
                         const std::vector<bool>& varies, const std::vector<FrequencyBlock>& blocks,
                         const SearchSettings& settings, std::optional<double> startValue);

// The searches of the engine's parameters, from which the driver's staged
// maximisation is built; a namespace of their own keeps them apart from the
// bench drivers', which include this header.
namespace engine_search {

// NLopt scales each coordinate by its initial step, and BOBYQA moves a start
// coordinate that lies within one step of a bound onto that bound. Steps in
// proportion to the square root of the distance to the nearer bound make a
// multinomial likelihood about equally curved along every scaled frequency,
// and no step exceeds half that distance, so a start frequency is never
// moved to 0. A coordinate closer to a bound than kAtBound (after a
// previous run) counts as on it, so that it does not shrink every step.
inline constexpr double kAtBound = 1e-6;

// A run from the best point with a fresh trust region, and the dependent
// alleles chosen anew there, follows a run while it gains more than its
// stage's restart gain.
inline constexpr int kMostRuns = 6;

// The settings of each run of a stage of the search, and the least gain of
// a run for which the stage goes on with another.
struct Stage {
    SearchSettings settings;
    double restartGain = 1e-6;
    bool inShares = false;  // frequencies searched in shares (shareSearch)
    bool loose = false;     // a search of a start, not the polish of an optimum
};

// The loose search of every start of a hypothesis, the polish of its best
// optimum, and that polish in shares.
Stage looseSearch();
Stage polishSearch();
Stage sharePolish();

// The engine's iterated fractions, which come first in a point, and the
// number of entries of each frequency block.
int fractionCount();
int blockLength();

// The engine's parameters, where the dependent allele of each frequency
// block is the last one; the searches see another dependent allele.
using EnginePoint = std::vector<double>;

struct Outcome {
    EnginePoint point;
    double value = 0.0;
    bool feasible = false;
    int iterations = 0;
    int evaluations = 0;
};

// A point to search from, with its value where an earlier search has it.
struct Start {
    EnginePoint point;
    std::optional<double> value;
};

// The largest frequency of each block, the bridge's rule for the start.
// With runnerUp, the first block's dependent allele is that of its second
// largest frequency instead.
std::pair<int, int> dependentAlleles(const EnginePoint& point, bool tied, bool runnerUp = false);

// Sets the engine's dependent alleles for searches around the point and
// returns the point as those searches see it.
std::vector<double> searchPoint(EnginePoint point, bool tied, bool runnerUp = false);

// The point of a search, as the engine sees it.
EnginePoint enginePoint(std::vector<double> point);

// The frequency blocks of a search point: the disease-conditional block
// only where it is not tied to the other.
std::vector<FrequencyBlock> frequencyBlocks(bool tied);

// A hypothesis as a climb sees it. With tied, the disease-conditional
// frequencies are those of the other block; restricted puts a search's end
// back into the hypothesis.
struct Hypothesis {
    const std::vector<double>& lower;
    const std::vector<double>& upper;
    std::vector<bool> varies;
    bool tied = false;
    std::function<EnginePoint(EnginePoint)> restricted;
    // Whether a loose run may stop at the point of the hypothesis with the
    // value: where it is back on an optimum an earlier search reached.
    std::function<bool(const EnginePoint& point, double value)> reached;
};

// The engine's values at the points of one maximisation, each point
// evaluated once. The engine's value is a function of the point it is
// given and of the dependent alleles the searches set, so a point met
// again, exactly, takes its value from here: searches from the same start,
// or from starts that differ only in an entry their first steps do not
// touch, make the same first evaluations.
class Evaluations {
  public:
    // The engine's value at the point, as the searches see it under the
    // dependent alleles set now; none where the engine rejects the point.
    std::optional<double> at(const std::vector<double>& point);

    // The points the engine evaluated.
    int count() const { return count_; }

  private:
    std::map<std::vector<double>, std::optional<double>> known_;
    int count_ = 0;
};

// The best point of a climb, and the evaluations and runs of the method it
// took.
struct Climb {
    Outcome best;
    int evaluations = 0;
    int iterations = 0;
    std::vector<std::vector<double>> ends;  // of its feasible runs, as the searches see them
};

Climb climb(const Start& start, const Hypothesis& hypothesis, const Stage& stage,
            Evaluations& evaluations, bool runnerUp = false);

}  // namespace engine_search
