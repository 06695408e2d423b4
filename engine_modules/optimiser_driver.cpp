#include "optimiser_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine_exchange.h"
#include "engine_globals.h"
#include "ilink_nomad_bridge.h"
#include "nested_maximisation.h"
#include "recombination_table.h"

extern "C" {
int nomad_requested = 0;
}

namespace {

// Every evaluation allocates and frees the engine's work arrays; with the
// default trim threshold the heap is grown and shrunk each time, and those
// system calls cost more than the likelihood of a large marker.
void keepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
}

// A hair above 0 for every lower bound. At 0 the engine recomputes a
// dependent frequency as 1 minus the others and can get -1e-17, which it
// rejects, and a fraction or frequency of 0 that the data contradict has
// likelihood 0: holes in the objective that BOBYQA's quadratic models cannot
// step over. The likelihood changes by far less than its printed digits.
constexpr double kLowestValue = 1e-12;

// The optima that vantrel wrote beside the datafile, one line per nested
// hypothesis; without the file every nested hypothesis is searched in the
// run. A line that cannot be read is said on standard error and left out:
// its hypothesis is then searched as though the line were not there.
std::vector<NestedOptimum> readNestedOptima() {
    std::vector<NestedOptimum> optima;
    std::ifstream in(engine_file::nestedfile);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const auto optimum = parseNestedOptimum(line))
            optima.push_back(*optimum);
        else
            std::fprintf(stderr, "ilinkvant: %s line %d is not a nested optimum; left out\n",
                         engine_file::nestedfile, number);
    }
    return optima;
}

}  // namespace

extern "C" void nomad_maximise(void) {
    keepFreedMemory();
    const std::size_t count = static_cast<std::size_t>(nall);
    std::vector<double> start(count), lower(count), upper(count);
    nomad_get_startx(start.data(), lower.data(), upper.data());
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](double bound) { return std::max(bound, kLowestValue); });
    std::vector<bool> varies(count);
    std::transform(itp, itp + nall, varies.begin(), [](int flag) { return flag != 0; });

    const engine_search::Outcome best =
        maximiseNested(engine_search::enginePoint(start), lower, upper, varies, readNestedOptima());
    if (!best.feasible) {
        std::fprintf(stderr,
                     "ilinkvant: no admissible parameter values were found from the start "
                     "values of %s\n",
                     engine_file::datafile);
        std::exit(EXIT_FAILURE);
    }
    std::vector<double> solution = engine_search::searchPoint(best.point, false);
    nomad_save_solution(solution.data(), best.iterations, best.evaluations, best.value);
    // What the engine writes next must belong to the optimum, not to the
    // last point evaluated.
    setparam();
    recombination();
}
