// The engine entry point that maximises the ILINK likelihood through the
// optimiser bridge, and the bounded local search it runs: NLopt's BOBYQA
// (Powell's derivative-free trust-region method on quadratic models).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// Returns false when the point is infeasible; the search never takes the
// value of such a point for a real one.
using SearchObjective = std::function<bool(const std::vector<double>& point, double* value)>;

struct SearchSettings {
    double initialStep = 0.1;      // the largest first step, as a fraction of each range
    double pointTolerance = 1e-5;  // how closely every varying entry is located
    int maximumEvaluations = 100000;
    int restarts = 2;  // from the best point, only after runs that met rejected points
};

struct SearchResult {
    std::vector<double> point;
    double value = 0.0;
    bool feasible = false;  // false when no feasible point was met
    int iterations = 0;     // runs of the method (the first and its restarts)
    int evaluations = 0;    // objective calls, infeasible ones included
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

extern "C" {
// Set by the engine's option parser when the -n switch asks for this search
// instead of the engine's own optimiser.
extern int nomad_requested;

// Maximises the likelihood over the iterated parameters, stores the best
// point as the engine's solution and leaves the engine's state there. Ends
// the process with status 1 when no admissible point is found.
void nomad_maximise(void);
}
