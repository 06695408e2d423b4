#include "optimiser_driver.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine_exchange.h"
#include "engine_globals.h"
#include "ilink_nomad_bridge.h"
#include "recombination_table.h"

extern "C" {
int nomad_requested = 0;
}

namespace {

// BOBYQA draws nothing at random, but NLopt's generator is seeded all the
// same, so that the same inputs always give the same "final.dat".
constexpr unsigned long kSeed = 20231;

// NLopt scales each coordinate by its initial step, and BOBYQA moves a start
// coordinate that lies within one step of a bound onto that bound. Steps in
// proportion to the square root of the distance to the nearer bound make a
// multinomial likelihood about equally curved along every scaled frequency,
// and no step exceeds half that distance, so a start frequency is never
// moved to 0. A coordinate closer to a bound than kAtBound (after a
// previous run) counts as on it, so that it does not shrink every step.
constexpr double kAtBound = 1e-6;

// A share or other coordinate on its bound is first stepped as one of
// 1e-3 would be: its own distance to the bound gives no scale.
constexpr double kScaleAtBound = 1e-3;

// What a run of BOBYQA sees: where it starts, its bounds, its first step
// and the tolerance that ends it, per coordinate.
struct RunGeometry {
    std::vector<double> start, lower, upper, steps, tolerances;
};

// The coordinates in which a search moves the free entries of a point:
// the entries themselves, or, for each frequency block given, shares: the
// first entry's share of 1, each next entry's share of what the entries
// before it leave. A block is searched in shares only when every entry of
// it is free.
class Coordinates {
  public:
    Coordinates(std::vector<std::size_t> free, const std::vector<FrequencyBlock>& blocks)
        : free_(std::move(free)) {
        for (const FrequencyBlock& block : blocks) {
            const auto first = std::find(free_.begin(), free_.end(), block.first);
            const auto offset = static_cast<std::size_t>(first - free_.begin());
            if (block.count > 0 && offset + block.count <= free_.size() &&
                free_[offset + block.count - 1] == block.first + block.count - 1)
                shares_.push_back(ShareBlock{block, offset});
        }
    }

    const std::vector<std::size_t>& free() const { return free_; }

    // The values the method sees at the point.
    std::vector<double> of(const std::vector<double>& point) const {
        std::vector<double> values = gather(point);
        for (const ShareBlock& share : shares_) {
            double rest = 1.0;
            for (std::size_t t = 0; t < share.block.count; ++t) {
                const double p = point[share.block.first + t];
                values[share.offset + t] = rest > 0.0 ? p / rest : 0.0;
                rest -= p;
            }
        }
        return values;
    }

    // Writes the point of the values into its free entries.
    void place(const double* values, std::vector<double>& point) const {
        for (std::size_t k = 0; k < free_.size(); ++k)
            point[free_[k]] = values[k];
        for (const ShareBlock& share : shares_) {
            double rest = 1.0;
            for (std::size_t t = 0; t < share.block.count; ++t) {
                double& p = point[share.block.first + t];
                p = values[share.offset + t] * rest;
                rest -= p;
            }
        }
    }

    RunGeometry geometry(const std::vector<double>& point, const std::vector<double>& lower,
                         const std::vector<double>& upper, const SearchSettings& settings) const {
        RunGeometry run;
        run.start = of(point);
        run.lower = gather(lower);
        run.upper = gather(upper);
        double largestStep = 0.0;
        if (shares_.empty()) {
            run.steps = initialSteps(run.start, run.lower, run.upper, settings.initialStep);
            largestStep = *std::max_element(run.steps.begin(), run.steps.end());
        } else {
            boundShares(point, run.upper);
            const std::vector<double> scales = scalesOf(point, run);
            run.steps = stepsOf(scales, run, settings.initialStep);
            largestStep = settings.initialStep * *std::max_element(scales.begin(), scales.end());
        }
        // NLopt measures the trust region in units of each coordinate's first
        // step and ends the run at the loosest coordinate's tolerance; a
        // tolerance in proportion to the step locates every coordinate to
        // within pointTolerance, where one tolerance for all would locate the
        // coordinates of large steps only to within pointTolerance times the
        // ratio of the largest step to the smallest.
        run.tolerances.resize(run.steps.size());
        std::transform(run.steps.begin(), run.steps.end(), run.tolerances.begin(),
                       [&](double step) { return settings.pointTolerance * step / largestStep; });
        return run;
    }

  private:
    struct ShareBlock {
        FrequencyBlock block;
        std::size_t offset;  // of its first entry among the free ones
    };

    std::vector<double> gather(const std::vector<double>& full) const {
        std::vector<double> values(free_.size());
        std::transform(free_.begin(), free_.end(), values.begin(),
                       [&full](std::size_t j) { return full[j]; });
        return values;
    }

    // A share's bounds are those of its frequency as a share of what the
    // entries before it leave, and no more than 1, so that no point of the
    // search has a block that sums above 1.
    void boundShares(const std::vector<double>& point, std::vector<double>& upper) const {
        for (const ShareBlock& share : shares_) {
            double rest = 1.0;
            for (std::size_t t = 0; t < share.block.count; ++t) {
                double& bound = upper[share.offset + t];
                bound = rest > 0.0 ? std::min(1.0, bound / rest) : 1.0;
                rest -= point[share.block.first + t];
            }
        }
    }

    // In shares, a multinomial likelihood is a product of binomials, one per
    // share, so that it is curved along each share alone, by about the
    // inverse of the share's binomial variance v (1 - v) / rest; steps in
    // proportion to the square root of that variance make it equally curved
    // along every scaled share, and BOBYQA's first model, built from steps
    // along single coordinates, is close to the likelihood's own. Entries
    // outside the blocks (the fractions) are scaled by the square root of
    // their distance to the nearer bound.
    std::vector<double> scalesOf(const std::vector<double>& point, const RunGeometry& run) const {
        std::vector<double> scales(free_.size());
        for (std::size_t k = 0; k < free_.size(); ++k)
            scales[k] = std::sqrt(isOffBound(run, k) ? room(run, k) : kScaleAtBound);
        for (const ShareBlock& share : shares_) {
            double rest = 1.0;
            for (std::size_t t = 0; t < share.block.count; ++t) {
                const std::size_t k = share.offset + t;
                const double v = run.start[k];
                const double variance = isOffBound(run, k) ? v * (1.0 - v) : kScaleAtBound;
                scales[k] = std::sqrt(variance / std::max(rest, kScaleAtBound));
                rest -= point[share.block.first + t];
            }
        }
        return scales;
    }

    // No first step exceeds half the distance to the nearer bound, so that
    // BOBYQA does not move a start onto it.
    static std::vector<double> stepsOf(const std::vector<double>& scales, const RunGeometry& run,
                                       double initialStep) {
        std::vector<double> steps(scales.size());
        for (std::size_t k = 0; k < scales.size(); ++k) {
            steps[k] = initialStep * scales[k];
            if (isOffBound(run, k))
                steps[k] = std::min(steps[k], 0.5 * room(run, k));
        }
        return steps;
    }

    static double room(const RunGeometry& run, std::size_t k) {
        return std::min(run.start[k] - run.lower[k], run.upper[k] - run.start[k]);
    }

    static bool isOffBound(const RunGeometry& run, std::size_t k) {
        return room(run, k) > kAtBound;
    }

    static std::vector<double> initialSteps(const std::vector<double>& x,
                                            const std::vector<double>& lower,
                                            const std::vector<double>& upper, double fraction) {
        const auto room = [&](std::size_t k) { return std::min(x[k] - lower[k], upper[k] - x[k]); };
        double smallestRoom = 1.0;
        for (std::size_t k = 0; k < x.size(); ++k)
            if (room(k) > kAtBound)
                smallestRoom = std::min(smallestRoom, room(k));
        std::vector<double> steps(x.size());
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double range = upper[k] - lower[k];
            const double distance = room(k) > kAtBound ? room(k) : range;
            steps[k] = std::min(fraction * range, 0.5 * std::sqrt(distance * smallestRoom));
        }
        return steps;
    }

    const std::vector<std::size_t> free_;
    std::vector<ShareBlock> shares_;
};

// The objective over the free entries in their coordinates, as NLopt sees
// it. Keeps the best feasible point met. An infeasible point, or one whose
// value is not a finite number, never becomes the best point; NLopt is told
// the worst feasible value met so far, since an infinite one would ruin
// every quadratic model built on it and end the run where it stands.
class FreeSpaceObjective {
  public:
    FreeSpaceObjective(const SearchObjective& objective, std::vector<double> start,
                       const Coordinates& coordinates)
        : objective_(objective), point_(std::move(start)), coordinates_(coordinates) {}

    static double call(unsigned, const double* values, double*, void* self) {
        return static_cast<FreeSpaceObjective*>(self)->evaluate(values);
    }

    double evaluate(const double* values) {
        // Each run of the method starts by evaluating the best point so far,
        // whose value is known.
        if (result_.feasible && std::equal(bestValues_.begin(), bestValues_.end(), values))
            return result_.value;
        coordinates_.place(values, point_);
        ++result_.evaluations;
        double value = 0.0;
        if (!objective_(point_, &value) || !std::isfinite(value)) {
            ++rejections_;
            return result_.feasible ? worst_ : HUGE_VAL;
        }
        worst_ = std::max(worst_, value);
        if (!result_.feasible || value < result_.value) {
            result_.point = point_;
            result_.value = value;
            result_.feasible = true;
            bestValues_.assign(values, values + bestValues_.size());
        }
        return value;
    }

    // Takes the start's value from the caller instead of evaluating it.
    void know(const std::vector<double>& start, double value) {
        worst_ = std::max(worst_, value);
        result_.point = start;
        result_.value = value;
        result_.feasible = true;
        bestValues_ = coordinates_.of(start);
    }

    // The best point's values, which the next run starts from.
    const std::vector<double>& bestValues() const { return bestValues_; }
    SearchResult& result() { return result_; }
    const SearchResult& result() const { return result_; }
    // Rejected points met since the last call.
    int takeRejections() { return std::exchange(rejections_, 0); }

  private:
    const SearchObjective& objective_;
    std::vector<double> point_;  // the last point evaluated
    const Coordinates& coordinates_;
    std::vector<double> bestValues_ = std::vector<double>(coordinates_.free().size());
    double worst_ = -HUGE_VAL;  // of the feasible points
    int rejections_ = 0;
    SearchResult result_;
};

void runBobyqa(FreeSpaceObjective& objective, const Coordinates& coordinates,
               const std::vector<double>& lower, const std::vector<double>& upper,
               const SearchSettings& settings) {
    RunGeometry run = coordinates.geometry(objective.result().point, lower, upper, settings);
    // The best point's own values, whose value the objective knows, rather
    // than the same point's values worked out again, which may differ in
    // the last bit.
    std::transform(objective.bestValues().begin(), objective.bestValues().end(), run.lower.begin(),
                   run.start.begin(),
                   [](double value, double lower) { return std::max(value, lower); });
    std::transform(run.start.begin(), run.start.end(), run.upper.begin(), run.start.begin(),
                   [](double value, double upper) { return std::min(value, upper); });
    nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, static_cast<unsigned>(run.start.size()));
    nlopt_set_lower_bounds(opt, run.lower.data());
    nlopt_set_upper_bounds(opt, run.upper.data());
    nlopt_set_initial_step(opt, run.steps.data());
    nlopt_set_min_objective(opt, &FreeSpaceObjective::call, &objective);
    // Only the trust region's size ends the run: a value tolerance also
    // stopped it after single steps that happened to gain nothing, far from
    // the optimum.
    nlopt_set_xtol_abs(opt, run.tolerances.data());
    nlopt_set_maxeval(opt, settings.maximumEvaluations);
    double value = 0.0;
    // Whatever NLopt reports, the best feasible point met is the result.
    nlopt_optimize(opt, run.start.data(), &value);
    nlopt_destroy(opt);
    ++objective.result().iterations;
}

// A search from one start: a first run of the method, then restarts from
// the best point while runs meet rejected points.
class LocalSearch {
  public:
    LocalSearch(const SearchObjective& objective, const std::vector<double>& start,
                const std::vector<double>& lower, const std::vector<double>& upper,
                const std::vector<bool>& varies, const std::vector<FrequencyBlock>& blocks,
                const SearchSettings& settings, std::optional<double> startValue)
        : lower_(lower),
          upper_(upper),
          settings_(settings),
          coordinates_(freeEntries(lower, upper, varies), blocks),
          start_(boundedStart(start, lower, upper, varies)),
          startValue_(startValue),
          objective_(objective, start_, coordinates_) {}

    // Evaluates the start, unless its value is known, and, when it is
    // feasible, makes the first run.
    void run() {
        if (startValue_ && std::isfinite(*startValue_))
            objective_.know(start_, *startValue_);
        else
            objective_.evaluate(coordinates_.of(start_).data());
        if (!objective_.result().feasible) {
            // BOBYQA cannot model a region without a single value in it.
            objective_.result().point = start_;
            return;
        }
        if (coordinates_.free().empty())
            return;
        nlopt_srand(kSeed);
        runBobyqa(objective_, coordinates_, lower_, upper_, settings_);
    }

    // A run that met rejected points may have stopped at their edge rather
    // than at the optimum; a fresh model from the best point goes on from
    // there. Runs that meet none, the engine's usual case, are not repeated.
    void refine() {
        if (!objective_.result().feasible)
            return;
        for (int restart = 0; restart < settings_.restarts && objective_.takeRejections() > 0;
             ++restart)
            runBobyqa(objective_, coordinates_, lower_, upper_, settings_);
    }

    const SearchResult& result() const { return objective_.result(); }

  private:
    static std::vector<std::size_t> freeEntries(const std::vector<double>& lower,
                                                const std::vector<double>& upper,
                                                const std::vector<bool>& varies) {
        std::vector<std::size_t> free;
        for (std::size_t j = 0; j < varies.size(); ++j)
            if (varies[j] && upper[j] > lower[j])
                free.push_back(j);
        return free;
    }

    // Only the varying entries are brought into their bounds: a fixed entry
    // keeps its start value even outside them.
    static std::vector<double> boundedStart(std::vector<double> point,
                                            const std::vector<double>& lower,
                                            const std::vector<double>& upper,
                                            const std::vector<bool>& varies) {
        for (std::size_t j = 0; j < point.size(); ++j)
            if (varies[j])
                point[j] = std::clamp(point[j], lower[j], upper[j]);
        return point;
    }

    const std::vector<double> lower_, upper_;
    const SearchSettings settings_;
    const Coordinates coordinates_;
    const std::vector<double> start_;
    const std::optional<double> startValue_;
    FreeSpaceObjective objective_;
};

SearchResult search(const SearchObjective& objective, const std::vector<double>& start,
                    const std::vector<double>& lower, const std::vector<double>& upper,
                    const std::vector<bool>& varies, const std::vector<FrequencyBlock>& blocks,
                    const SearchSettings& settings, std::optional<double> startValue) {
    LocalSearch search(objective, start, lower, upper, varies, blocks, settings, startValue);
    search.run();
    search.refine();
    return search.result();
}

}  // namespace

SearchResult boundedSearch(const SearchObjective& objective, const std::vector<double>& start,
                           const std::vector<double>& lower, const std::vector<double>& upper,
                           const std::vector<bool>& varies, const SearchSettings& settings) {
    return search(objective, start, lower, upper, varies, {}, settings, std::nullopt);
}

SearchResult boundedSearch(const SearchObjective& objective, const std::vector<double>& start,
                           const std::vector<double>& lower, const std::vector<double>& upper,
                           const std::vector<bool>& varies, const SearchSettings& settings,
                           double startValue) {
    return search(objective, start, lower, upper, varies, {}, settings, startValue);
}

SearchResult shareSearch(const SearchObjective& objective, const std::vector<double>& start,
                         const std::vector<double>& lower, const std::vector<double>& upper,
                         const std::vector<bool>& varies, const std::vector<FrequencyBlock>& blocks,
                         const SearchSettings& settings, std::optional<double> startValue) {
    return search(objective, start, lower, upper, varies, blocks, settings, startValue);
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

// A run from the best point with a fresh trust region, and the dependent
// alleles chosen anew there, follows a run while it gains more than its
// stage's restart gain.
constexpr int kMostRuns = 6;

// The settings of each run of a stage of the search, and the least gain of
// a run for which the stage goes on with another.
struct Stage {
    SearchSettings settings;
    double restartGain = 1e-6;
    bool inShares = false;  // frequencies searched in shares (shareSearch)
};

// Each start of a hypothesis is searched loosely, to about 1e-2 of every
// range, and only the best of those searches is polished to 1e-5: the starts
// differ in which optimum they lead to, not in how closely they locate it,
// and locating every one of them closely cost most of the evaluations. A
// tolerance of 3e-2 stopped a 6-allele LD run 0.18 short of its optimum.
// A loose search goes on with runs from its best point only while they gain
// more than 0.5 of -2 ln L: at 20 alleles the runs that followed a gain of
// 0.31 or less gained 0.04 or less, at 80 evaluations each, gains that the
// polish of the best search makes in passing.
Stage looseSearch() {
    Stage stage;
    stage.restartGain = 0.5;
    SearchSettings& settings = stage.settings;
    settings.initialStep = 0.1;
    settings.pointTolerance = 1e-2;
    settings.restarts = 0;
    return stage;
}

// The polish starts next to an optimum, where a small first trust region
// saves the evaluations a large one spends on shrinking back to it.
Stage polishSearch() {
    Stage stage;
    SearchSettings& settings = stage.settings;
    settings.initialStep = 0.01;
    settings.pointTolerance = 1e-5;
    settings.restarts = 0;
    return stage;
}

// The polish in shares: from the best loose optimum of a 20-allele LD
// hypothesis it reached the same optimum in 600 to 630 evaluations where
// the polish in frequencies took 880 to 1,030, with a first step of three
// hundredths of each scale (a tenth took more than twice as many; a
// hundredth a tenth fewer, but more on a small X-linked set).
Stage sharePolish() {
    Stage stage = polishSearch();
    stage.settings.initialStep = 0.03;
    stage.inShares = true;
    return stage;
}

// An LD hypothesis whose searches end no more than this below the tied
// hypothesis's optimum may have stopped on it where it is a saddle, with a
// direction flat there. Where every disease carrier among the founders is
// typed 1/2 at a marker of two equally frequent alleles, the carriers'
// genotypes have the probability c1 p2 + c2 p1 = 1/2 whatever the
// disease-conditional frequencies c: at the tied start the likelihood is
// flat along c and at its maximum along p, and BOBYQA's first model, built
// from steps along single coordinates, sees no way up, while moving c and p
// together gains (1.36 of -2 ln L at M2 of the joint-analysis test's
// families). Such a hypothesis is searched once more from a point off the
// tie, where p is no longer held at its tied optimum. A linked hypothesis
// whose tied optimum has every fraction at its upper bound is not: that
// off-tie point lies in the unlinked LD hypothesis, whose own search went
// off the tie from there, and whose optimum is among the starts.
constexpr double kNoAssociationGain = 1e-4;

// Likewise a linkage hypothesis whose searches end no more than this below
// the unlinked hypothesis's optimum may have stayed on it, every fraction
// at its upper bound, where the likelihood may be flat in the fractions or
// have a saddle: the LD searches of a set of trios all ended there, at the
// unlinked value, while the optimum lies at 0, 2.67 of -2 ln L below. Such
// a hypothesis is searched once more from a point with the fractions off
// that bound.
constexpr double kNoLinkageGain = 1e-4;
constexpr double kLinkedShare = 0.1;

// Where the likelihood is nearly flat in the fractions, a linkage
// hypothesis can still end on the unlinked bound while an interior fraction
// is better: a loose search from the datafile's start ends near the
// interior optimum, but with the frequencies located only loosely, above
// the unlinked optimum, and a loose search from that optimum sees no gain
// in its first steps inwards. On a published X-linked pedigree H1 so ended
// at 0.5, 0.0025 of -2 ln L above its optimum at 0.307, which is better
// than 0.5 only between 0.285 and 0.325, past a ridge at 0.43 that is 0.12
// above 0.5; with the frequencies held at the unlinked optimum the
// likelihood along theta was the same to six decimals as with them
// maximised at each theta. So from such an end the likelihood is looked at
// with the other parameters held and every iterated fraction at each of
// kFractionLookPoints shares of its range, evenly spaced, and the best of
// them, where it gains more than kMetGain, is polished. The look is made
// where a search of the hypothesis ended inside, further than kLinkedShare
// of the range from the bound, a sign of an optimum there: made at every
// end on the bound, it cost the optimiser bench's sets 3.3% more
// evaluations and gained nothing, and took markers whose searches all
// ended at or next to the bound below a tenth of the mesh search's.
constexpr int kFractionLookPoints = 19;

// Which allele of a frequency block is the dependent one shapes BOBYQA's
// models, and with it which optimum a run reaches where the
// disease-conditional frequencies have several. In a 24-allele set of
// cases and controls every start, and every restart from the best point
// with the conditional frequencies moved, led to an optimum 0.149 of
// -2 ln L short; runs from the datafile's start whose dependent allele in
// the first block was that of its second largest frequency led to the
// better one, where the two largest frequencies are within 1e-3 of each
// other. So an LD hypothesis of more than two alleles is searched once
// more from the datafile's start that way, where the best point so far has
// the two largest frequencies of that block within this share of each other
// (0.70 in that set; where they were further apart, 0.43 to 0.51 in the
// optimiser bench's sets, the runner-up search never led to a better
// optimum).
constexpr double kRunnerUpShare = 0.6;

// Where no loose search of a hypothesis gains more than this over the best
// optimum of the hypotheses nested in it, that optimum, polished in its own
// run, is the hypothesis's optimum too, and a polish from it would only
// spend evaluations to confirm it: from 1e-2 of every range down, no step
// of the loose searches found a way up. The value is then exactly the
// nested one, so the nesting holds to the last digit.
constexpr double kMetGain = 1e-6;

// Where the disease-conditional frequencies have several optima, each puts
// the disease haplotypes on a set of alleles, and the searches from the
// tied optimum climb to the one their first steps point to. On published
// families (12 pedigrees of the chromosome-19 set, a 19-person family typed
// at SNPs) H2 ended 0.03 to 0.10 of -2 ln L short with the mass on one set
// of alleles where the maximum put it on others (alleles 1 and 3 against 2,
// 4 and 5 at D19S254; allele 2 against allele 1 at a SNP), and in four
// families of carriers typed 1/3 and 2/3 it ended 0.54 short on allele 3
// where the maximum splits them over alleles 1 and 2. So every LD
// hypothesis is searched once more from the tied optimum with the mass
// moved off the alleles that carry it (onOtherAlleles), and again from each
// better optimum so found while one gains more than this.
constexpr double kOtherAllelesGain = 1e-3;

// Fractions this close are the same start: vantrel writes the linkage
// run's estimate, as it read it, into both the datafile and "nested.dat".
constexpr double kSameFraction = 1e-9;

int fractionCount() {
    return firstFrequency == 0 ? nall : firstFrequency;
}

int blockLength() {
    return lastFrequency - firstFrequency + 1;
}

// The hypotheses nested in the one the datafile asks for, as restrictions
// of its parameters: every iterated fraction at its upper bound (no
// linkage), and the disease-conditional frequencies equal to the others (no
// disequilibrium).
struct Restrictions {
    bool unlinked = false;
    bool tied = false;
};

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

auto at(const EnginePoint& point) {
    return [&point](const Start& start) { return start.point == point; };
}

bool isBetter(const Outcome& a, const Outcome& b) {
    return a.feasible && (!b.feasible || a.value < b.value);
}

// Maximises the likelihood of the run and of the hypotheses nested in it.
// Each is searched from the datafile's start and from the optimum of every
// hypothesis nested in it, which it contains, and the best of those
// searches is polished: so no optimum found is worse than a nested one's,
// and where the likelihood has several optima the nested hypotheses lead to
// those the datafile's start does not reach. The nested optima are polished
// too: a run of the larger hypothesis then starts from the very value the
// run of the nested one reports, and cannot end above it.
class NestedMaximisation {
  public:
    NestedMaximisation(EnginePoint start, std::vector<double> lower, std::vector<double> upper,
                       std::vector<bool> varies)
        : start_(std::move(start)),
          lower_(std::move(lower)),
          upper_(std::move(upper)),
          varies_(std::move(varies)) {}

    // Takes the optimum of a nested hypothesis that an earlier run found
    // instead of searching for it again: its point, restricted, with the
    // value this run's likelihood gives there. A point nested in no
    // hypothesis of this run, or one the engine rejects, is left out, and
    // that hypothesis is searched as usual.
    void seed(const NestedOptimum& optimum) {
        const std::optional<Restrictions> r = restrictionsOf(optimum);
        if (!r)
            return;
        EnginePoint point = restricted(pointOf(optimum), *r);
        if (const std::optional<double> value = evaluate(point, *r))
            solved_[key(*r)] = Outcome{std::move(point), *value, true, 0, 0};
    }

    Outcome maximise() {
        Outcome best = maximise(Restrictions{});
        best.evaluations = evaluations_;
        best.iterations = iterations_;
        return best;
    }

    // Sets the engine's dependent alleles for searches around the point and
    // returns the point as those searches see it.
    static std::vector<double> searchPoint(EnginePoint point, bool tied, bool runnerUp = false) {
        std::tie(allele_index, dallele_index) = dependentAlleles(point, tied, runnerUp);
        swap_alleles(point.data());
        return point;
    }

    // The point of a search, as the engine sees it.
    static EnginePoint enginePoint(std::vector<double> point) {
        swap_alleles(point.data());
        return point;
    }

  private:
    // Whether the second largest frequency of the first block, the
    // implicit last allele's included, is at least kRunnerUpShare of the
    // largest at the point: only then are both alleles comparably good
    // dependents, so that the choice can lead to another optimum.
    static bool runnerUpIsClose(const EnginePoint& point) {
        std::vector<double> block = fullBlock(point, firstFrequency);
        std::partial_sort(block.begin(), block.begin() + 2, block.end(), std::greater<>());
        return block[1] >= kRunnerUpShare * block[0];
    }

    static int secondLargest(const double* block, int n) {
        std::vector<int> alleles(static_cast<std::size_t>(n));
        std::iota(alleles.begin(), alleles.end(), 0);
        std::partial_sort(alleles.begin(), alleles.begin() + 2, alleles.end(),
                          [block](int a, int b) { return block[a] > block[b]; });
        return alleles[1];
    }

    // The largest frequency of each block, the bridge's rule for the start.
    // With runnerUp, the first block's dependent allele is that of its
    // second largest frequency instead.
    static std::pair<int, int> dependentAlleles(const EnginePoint& point, bool tied,
                                                bool runnerUp = false) {
        if (itsys == 0 || disequi)
            return {-1, -1};
        const int n = blockLength();
        const int first =
            runnerUp ? secondLargest(point.data() + firstFrequency, n)
                     : choose_largest_prob(const_cast<double*>(point.data()) + firstFrequency, n);
        if (!disfreqs)
            return {first, -1};
        return {first, tied ? first
                            : choose_largest_prob(
                                  const_cast<double*>(point.data()) + lastFrequency + 1, n)};
    }

    // The restrictions under which this run holds the hypothesis of an
    // earlier run, when it does hold it as a proper restriction.
    std::optional<Restrictions> restrictionsOf(const NestedOptimum& optimum) const {
        const bool ld = !optimum.conditionalFrequencies.empty();
        const bool runLd = itsys != 0 && !disequi && disfreqs;
        if (itsys == 0 || disequi || fractionCount() != 1 ||
            static_cast<int>(optimum.frequencies.size()) != blockLength() + 1)
            return std::nullopt;
        if ((optimum.linked && !linkable()) || (ld && !runLd) || (!ld && runLd && !tieable()))
            return std::nullopt;
        const Restrictions r{linkable() && !optimum.linked, runLd && !ld};
        if (key(r) == 0)
            return std::nullopt;
        return r;
    }

    // The earlier run's estimates in this run's parameters: the fraction,
    // then each frequency block without its last allele, which the engine
    // makes 1 minus the others. Frequencies printed to ten decimals are made
    // to sum to 1 first, so that rounding cannot push a block over it.
    EnginePoint pointOf(const NestedOptimum& optimum) const {
        EnginePoint point = start_;
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j])
                point[j] = optimum.fraction;
        const auto place = [&point](std::vector<double> block, int at) {
            const double sum = std::accumulate(block.begin(), block.end(), 0.0);
            std::transform(block.begin(), block.end(), block.begin(),
                           [sum](double p) { return p / sum; });
            std::copy(block.begin(), block.end() - 1, point.begin() + at);
        };
        place(optimum.frequencies, firstFrequency);
        if (!optimum.conditionalFrequencies.empty())
            place(optimum.conditionalFrequencies, lastFrequency + 1);
        return point;
    }

    bool linkable() const {
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j] && upper_[j] > lower_[j])
                return true;
        return false;
    }

    // Both frequency blocks estimated in full, so that the second can follow
    // the first: tying a block with fixed entries would overwrite the values
    // the datafile fixed, and report an optimum at others.
    bool tieable() const {
        if (itsys == 0 || disequi || !disfreqs)
            return false;
        const auto begin = varies_.begin() + firstFrequency;
        return std::all_of(begin, begin + 2 * blockLength(), [](bool v) { return v; });
    }

    EnginePoint restricted(EnginePoint point, const Restrictions& r) const {
        if (r.unlinked)
            for (int j = 0; j < fractionCount(); ++j)
                if (varies_[j])
                    point[j] = upper_[j];
        if (r.tied)
            std::copy_n(point.begin() + firstFrequency, blockLength(),
                        point.begin() + lastFrequency + 1);
        return point;
    }

    std::vector<bool> variesUnder(const Restrictions& r) const {
        std::vector<bool> varies = varies_;
        if (r.unlinked)
            std::fill_n(varies.begin(), fractionCount(), false);
        if (r.tied)
            std::fill_n(varies.begin() + lastFrequency + 1, blockLength(), false);
        return varies;
    }

    static int key(const Restrictions& r) { return (r.unlinked ? 1 : 0) + (r.tied ? 2 : 0); }

    Outcome maximise(const Restrictions& r) {
        if (const auto& known = solved_[key(r)])
            return *known;
        std::vector<Start> starts = {Start{restricted(start_, r), std::nullopt}};
        Outcome nestedBest;
        if (!r.unlinked && linkable())
            nestedBest = addStart(starts, maximise(Restrictions{true, r.tied}), nestedBest);
        if (!r.tied && tieable())
            nestedBest = addStart(starts, maximise(Restrictions{r.unlinked, true}), nestedBest);
        if (!r.tied && tieable()) {
            const Outcome& tied = *solved_[key(Restrictions{r.unlinked, true})];
            dropStartAtTiedOptimum(starts, tied);
            if (!r.unlinked && linkable())
                dropUnlinkedTiedOptimum(starts, tied);
        }
        Outcome best = bestOf(starts, r, looseSearch());
        // An LD hypothesis with linkage is searched from its unlinked optimum
        // with the fractions off their bound even where its searches went off
        // that optimum: at a fraction of 0 the conditional frequencies are the
        // alleles the carriers passed on, an optimum of its own (in families
        // of carriers typed at four alleles H3 ended at 0.40, 1.32 of -2 ln L
        // above the maximum at 0).
        if (!r.unlinked && linkable() && best.feasible && !startIsLinked(r)) {
            const Outcome unlinked = maximise(Restrictions{true, r.tied});
            if (unlinked.feasible &&
                (best.value > unlinked.value - kNoLinkageGain || (!r.tied && tieable())))
                best = std::min(
                    best, climb(Start{linked(unlinked.point, r), std::nullopt}, r, looseSearch()),
                    isBetter);
        }
        if (!r.tied && tieable() && best.feasible) {
            const Outcome tied = maximise(Restrictions{r.unlinked, true});
            if (tied.feasible && best.value > tied.value - kNoAssociationGain &&
                !(linkable() && !r.unlinked && isUnlinked(tied.point)))
                best =
                    std::min(best, climb(Start{untied(tied.point), std::nullopt}, r, looseSearch()),
                             isBetter);
            if (tied.feasible)
                best = onOtherAlleles(best, tied.point, r);
        }
        if (!r.tied && tieable() && blockLength() > 2 && best.feasible &&
            runnerUpIsClose(best.point))
            best = std::min(
                best, climb(Start{restricted(start_, r), std::nullopt}, r, looseSearch(), true),
                isBetter);
        if (nestedBest.feasible && best.value > nestedBest.value - kMetGain)
            best = nestedBest;
        else if (best.feasible)
            best = std::min(best, climb(Start{best.point, best.value}, r, polishOf(r)), isBetter);
        best = leaveUnlinkedBound(best, r);
        solved_[key(r)] = best;
        return best;
    }

    // A linkage hypothesis's optimum on the unlinked bound, or, where a
    // fraction of the look along the fractions (kFractionLookPoints), or
    // the search from another vertex of the conditional frequencies,
    // beats it by more than kMetGain, the polished best of those.
    Outcome leaveUnlinkedBound(const Outcome& best, const Restrictions& r) {
        if (r.unlinked || !linkable() || !best.feasible || !isUnlinked(best.point))
            return best;
        const auto gains = [&best](const Outcome& found) {
            return found.feasible && found.value < best.value - kMetGain;
        };
        Outcome found = endedInside_[key(r)] ? lookAlongFractions(best.point, r) : Outcome{};
        if (!gains(found) && !r.tied && tieable())
            if (const std::optional<EnginePoint> start = atOtherVertex(best.point))
                found = climb(Start{*start, std::nullopt}, r, looseSearch());
        if (!gains(found))
            return best;
        return std::min(found, climb(Start{found.point, found.value}, r, polishOf(r)), isBetter);
    }

    // The best of the point's values with every iterated fraction at each
    // of kFractionLookPoints evenly spaced shares of its range.
    Outcome lookAlongFractions(const EnginePoint& from, const Restrictions& r) {
        Outcome look;
        for (int k = 1; k <= kFractionLookPoints; ++k) {
            EnginePoint point = withFractionsAt(from, k / (kFractionLookPoints + 1.0));
            if (const std::optional<double> value = evaluate(point, r))
                look = std::min(look, Outcome{std::move(point), *value, true}, isBetter);
        }
        return look;
    }

    // Whether every iterated fraction of a search's end lies further than
    // kLinkedShare of its range from its upper bound.
    bool endsInside(const std::vector<double>& point) const {
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j] && point[j] > upper_[j] - kLinkedShare * (upper_[j] - lower_[j]))
                return false;
        return true;
    }

    // The point with every iterated fraction at the share of its range.
    EnginePoint withFractionsAt(EnginePoint point, double share) const {
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j])
                point[j] = lower_[j] + share * (upper_[j] - lower_[j]);
        return point;
    }

    // At a diallelic marker whose conditional frequencies at the point put
    // every disease haplotype on one allele (within kAtBound), the linked
    // point with them halfway between the other frequencies and the other
    // vertex; none where the other frequencies are at that vertex, which is
    // then the point without LD, where the nested linkage hypothesis's
    // optimum, a start of the search, lies. There an LD hypothesis's
    // optimum on the unlinked bound may have a better one inside at the
    // other vertex, which no look with the conditional frequencies held
    // shows: at a published SNP the unlinked optimum had them at (0, 1),
    // the optimum at theta 0.241 at (1, 0) with the other frequencies moved
    // too, 0.37 of -2 ln L below. With more alleles there are several other
    // vertices; a search towards the most frequent other allele's cost H3 of
    // the published X-linked pedigree 136 evaluations and gained nothing.
    std::optional<EnginePoint> atOtherVertex(const EnginePoint& point) const {
        if (blockLength() != 1)
            return std::nullopt;
        const double p = point[firstFrequency];
        const double c = point[lastFrequency + 1];
        const double otherVertex = c < 0.5 ? 1.0 : 0.0;
        if (std::max(c, 1.0 - c) < 1.0 - kAtBound || std::fabs(p - otherVertex) < kAtBound)
            return std::nullopt;
        EnginePoint start = withFractionsAt(point, kLinkedShare);
        start[lastFrequency + 1] = 0.5 * (p + otherVertex);
        return start;
    }

    // The value of the point of the hypothesis, where the engine admits it.
    std::optional<double> evaluate(const EnginePoint& point, const Restrictions& r) {
        std::vector<double> searched = searchPoint(point, r.tied);
        double value = 0.0;
        int feasible = 0;
        eval_x(&value, searched.data(), &feasible);
        ++evaluations_;
        if (feasible == 0 || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    // The polish of a hypothesis with a fraction or disease-conditional
    // frequencies to estimate is made in shares, where a block has more than
    // one entry to share (with one, the share is the frequency). The
    // hypothesis with only the marker's frequencies to estimate keeps its
    // polish in frequencies: its optimum is where every search of the LD
    // hypotheses starts, and at 45 alleles, from the point of the same value
    // that the polish in shares left there, H2 ended 0.47 and H3 0.65 worse.
    Stage polishOf(const Restrictions& r) const {
        const bool onlyFrequencies = !(linkable() && !r.unlinked) && !(tieable() && !r.tied);
        return !onlyFrequencies && !frequencyBlocks(r).empty() && blockLength() > 1
                   ? sharePolish()
                   : polishSearch();
    }

    // The frequency blocks of a search point of the hypothesis: the
    // disease-conditional block only where it is not tied to the other.
    std::vector<FrequencyBlock> frequencyBlocks(const Restrictions& r) const {
        if (itsys == 0 || disequi)
            return {};
        const auto n = static_cast<std::size_t>(blockLength());
        std::vector<FrequencyBlock> blocks = {{static_cast<std::size_t>(firstFrequency), n}};
        if (disfreqs && !r.tied)
            blocks.push_back({static_cast<std::size_t>(lastFrequency + 1), n});
        return blocks;
    }

    Outcome bestOf(const std::vector<Start>& starts, const Restrictions& r, const Stage& stage) {
        Outcome best;
        for (const Start& start : starts)
            best = std::min(best, climb(start, r, stage), isBetter);
        return best;
    }

    // Which alleles of a block are meant.
    using Alleles = std::vector<bool>;

    // Searches of an LD hypothesis from the tied optimum with the
    // disease-conditional frequencies moved off the alleles that carry the
    // disease haplotypes at the best optimum so far: off each of them in
    // turn, and off all of them. Of those starts, a search goes on from the
    // one of highest likelihood; where it leads to a better optimum, the
    // alleles that carry the mass there give the next starts, while that
    // gains more than kOtherAllelesGain. A start is made once.
    Outcome onOtherAlleles(Outcome best, const EnginePoint& tiedPoint, const Restrictions& r) {
        std::vector<Alleles> tried;
        for (int round = 0; round < kMostRuns; ++round) {
            std::vector<Start> starts;
            for (const Alleles& allowed : otherAlleles(carriers(best.point))) {
                if (std::find(tried.begin(), tried.end(), allowed) != tried.end())
                    continue;
                tried.push_back(allowed);
                starts.push_back(Start{towards(tiedPoint, allowed), std::nullopt});
            }
            const std::optional<Start> start = likeliest(starts, r);
            if (!start)
                break;
            const Outcome found = climb(*start, r, looseSearch());
            if (!found.feasible || found.value > best.value - kOtherAllelesGain)
                break;
            best = found;
        }
        return best;
    }

    // The alleles that carry more of the disease haplotypes than of the
    // others at the point.
    static Alleles carriers(const EnginePoint& point) {
        const std::vector<double> p = fullBlock(point, firstFrequency);
        const std::vector<double> c = fullBlock(point, lastFrequency + 1);
        Alleles carrying(p.size());
        std::transform(c.begin(), c.end(), p.begin(), carrying.begin(), std::greater<>());
        return carrying;
    }

    // The sets of alleles the disease haplotypes are moved onto: every allele
    // but one of those carrying, and every allele not carrying.
    static std::vector<Alleles> otherAlleles(const Alleles& carrying) {
        std::vector<Alleles> choices;
        for (std::size_t k = 0; k < carrying.size(); ++k)
            if (carrying[k]) {
                Alleles allowed(carrying.size(), true);
                allowed[k] = false;
                choices.push_back(allowed);
            }
        Alleles others(carrying.size());
        std::transform(carrying.begin(), carrying.end(), others.begin(), std::logical_not<>());
        if (std::any_of(others.begin(), others.end(), [](bool a) { return a; }))
            choices.push_back(others);
        return choices;
    }

    // The point with the disease-conditional frequencies halfway between
    // the other frequencies and those frequencies restricted to the allowed
    // alleles, made to sum to 1.
    static EnginePoint towards(EnginePoint point, const Alleles& allowed) {
        const std::vector<double> p = fullBlock(point, firstFrequency);
        double share = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k)
            share += allowed[k] ? p[k] : 0.0;
        const auto second = point.begin() + lastFrequency + 1;
        for (int k = 0; k < blockLength(); ++k)
            second[k] = 0.5 * p[k] + (allowed[k] && share > 0.0 ? 0.5 * p[k] / share : 0.0);
        return point;
    }

    // The start of highest likelihood, with its value; none where no start
    // is feasible.
    std::optional<Start> likeliest(const std::vector<Start>& starts, const Restrictions& r) {
        std::optional<Start> best;
        for (const Start& start : starts) {
            const std::optional<double> value = evaluate(start.point, r);
            if (value && (!best || *value < *best->value))
                best = Start{start.point, value};
        }
        return best;
    }

    // A frequency block with its last allele, which the engine makes 1
    // minus the others.
    static std::vector<double> fullBlock(const EnginePoint& point, int first) {
        std::vector<double> block(point.begin() + first, point.begin() + first + blockLength());
        block.push_back(1.0 - std::accumulate(block.begin(), block.end(), 0.0));
        return block;
    }

    // The tied point with the disease-conditional frequencies moved halfway
    // towards the vertex of the most frequent allele.
    static EnginePoint untied(EnginePoint point) {
        const int n = blockLength();
        const auto first = point.begin() + firstFrequency;
        const auto second = point.begin() + lastFrequency + 1;
        const int allele = choose_largest_prob(&*first, n);
        for (int k = 0; k < n; ++k)
            second[k] = 0.5 * first[k] + (k == allele ? 0.5 : 0.0);
        return point;
    }

    // The unlinked point with every iterated fraction a tenth of its range
    // above its lower bound and, in an untied LD hypothesis, the
    // disease-conditional frequencies moved halfway towards the others, off
    // the zeros of the unlinked optimum. From a 6-allele LD optimum at 0.5,
    // the linked optimum at 0.297 was reached with the fractions at a
    // twentieth to a quarter of their range when the conditional frequencies
    // moved too, and only at a twentieth to a seventh with them kept; from
    // half their range the run went back to 0.5 either way.
    // The datafile's start of an LD hypothesis is tied, both frequency
    // blocks alike, at the fractions of the tied hypothesis's optimum (0.5,
    // or the linkage run's estimate): it differs from that optimum, which is
    // among the starts, only in frequencies that the optimum has already
    // maximised, and a search from it leads where the search from the
    // optimum leads. It is dropped then.
    void dropStartAtTiedOptimum(std::vector<Start>& starts, const Outcome& tied) const {
        if (!tied.feasible || std::none_of(starts.begin() + 1, starts.end(), at(tied.point)))
            return;
        const EnginePoint& start = starts.front().point;
        const auto first = start.begin() + firstFrequency;
        const bool blocksAlike =
            std::equal(first, first + blockLength(), start.begin() + lastFrequency + 1);
        const bool fractionsAlike =
            std::equal(start.begin(), start.begin() + fractionCount(), tied.point.begin(),
                       [](double a, double b) { return std::fabs(a - b) <= kSameFraction; });
        if (blocksAlike && fractionsAlike)
            starts.erase(starts.begin());
    }

    // In a linked LD hypothesis, a tied optimum with every fraction at its
    // upper bound is the optimum of the hypothesis nested in both (no
    // linkage, no disequilibrium), from which the unlinked LD hypothesis was
    // searched; that search's optimum is among the starts, and the
    // searches off the bound and off the tie go on from there. A search
    // from the tied optimum, or from a start at the same point, repeats it.
    void dropUnlinkedTiedOptimum(std::vector<Start>& starts, const Outcome& tied) const {
        if (!tied.feasible || !isUnlinked(tied.point) ||
            std::all_of(starts.begin(), starts.end(), at(tied.point)))
            return;
        starts.erase(std::remove_if(starts.begin(), starts.end(), at(tied.point)), starts.end());
    }

    // Whether the datafile's start is already such a point for the
    // hypothesis: where it has no disease-conditional frequencies of its
    // own to move, the search from the start went off the bound from its
    // fractions, as the linked point would, and one more search from there
    // repeats it.
    bool startIsLinked(const Restrictions& r) const {
        if (!r.tied && tieable())
            return false;
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j] && start_[j] > lower_[j] + kLinkedShare * (upper_[j] - lower_[j]))
                return false;
        return true;
    }

    bool isUnlinked(const EnginePoint& point) const {
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j] && point[j] < upper_[j])
                return false;
        return true;
    }

    EnginePoint linked(EnginePoint point, const Restrictions& r) const {
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j])
                point[j] = lower_[j] + kLinkedShare * (upper_[j] - lower_[j]);
        if (!r.tied && tieable()) {
            const auto first = point.begin() + firstFrequency;
            const auto second = point.begin() + lastFrequency + 1;
            std::transform(first, first + blockLength(), second, second,
                           [](double p, double c) { return 0.5 * (p + c); });
        }
        return point;
    }

    // Adds the nested optimum to the starts and returns the better of it
    // and the best nested optimum so far.
    static Outcome addStart(std::vector<Start>& starts, const Outcome& nested,
                            const Outcome& nestedBest) {
        if (nested.feasible && std::none_of(starts.begin(), starts.end(), at(nested.point)))
            starts.push_back(Start{nested.point, nested.value});
        return std::min(nestedBest, nested, isBetter);
    }

    // Runs of the method from the point. A run that met rejected points may
    // have stopped at their edge, and one whose largest frequency in a block
    // is no longer the dependent one models that block poorly: a frequency
    // that grows towards 1 from a small start leaves the others to reach 0
    // on the edge of the infeasible region, where a run stalls. Such a run
    // is followed by one from its best point with a fresh trust region and
    // the dependent alleles chosen anew, while that gains. Of two alleles
    // the other dependent one only mirrors the free frequency, and is no
    // reason for another run. With runnerUp, every run takes the first
    // block's runner-up allele as its dependent. The start's value, where
    // known, and the best point's of a run are not evaluated again.
    Outcome climb(const Start& start, const Restrictions& r, const Stage& stage,
                  bool runnerUp = false) {
        EnginePoint point = start.point;
        std::optional<double> known = start.value;
        const std::vector<bool> varies = variesUnder(r);
        const std::size_t second = static_cast<std::size_t>(lastFrequency + 1);
        const std::size_t n = static_cast<std::size_t>(blockLength());
        std::vector<double> buffer(point.size());
        int rejections = 0;
        const SearchObjective minus2LnLike = [&](const std::vector<double>& p, double* value) {
            std::copy(p.begin(), p.end(), buffer.begin());
            if (r.tied)
                std::copy_n(buffer.begin() + firstFrequency, n, buffer.begin() + second);
            int feasible = 0;
            eval_x(value, buffer.data(), &feasible);
            rejections += feasible == 0 ? 1 : 0;
            return feasible != 0;
        };
        Outcome best;
        for (int run = 0; run < kMostRuns; ++run) {
            const std::pair<int, int> dependent = dependentAlleles(point, r.tied, runnerUp);
            rejections = 0;
            const std::vector<double> from = searchPoint(point, r.tied, runnerUp);
            const SearchResult result =
                stage.inShares ? shareSearch(minus2LnLike, from, lower_, upper_, varies,
                                             frequencyBlocks(r), stage.settings, known)
                : known ? boundedSearch(minus2LnLike, from, lower_, upper_, varies, stage.settings,
                                        *known)
                        : boundedSearch(minus2LnLike, from, lower_, upper_, varies, stage.settings);
            evaluations_ += result.evaluations;
            iterations_ += result.iterations;
            if (result.feasible && !r.unlinked && linkable() && endsInside(result.point))
                endedInside_[key(r)] = true;
            if (!result.feasible)
                break;
            const double gain = best.feasible ? best.value - result.value : HUGE_VAL;
            if (gain > 0.0) {
                best.point = restricted(enginePoint(result.point), r);
                best.value = result.value;
                best.feasible = true;
                point = best.point;
                known = best.value;
            }
            const bool stalled = rejections > 0 || (blockLength() > 1 &&
                                                    dependentAlleles(point, r.tied) != dependent);
            if (gain <= stage.restartGain || !stalled)
                break;
        }
        return best;
    }

    const EnginePoint start_;
    const std::vector<double> lower_, upper_;
    const std::vector<bool> varies_;
    std::optional<Outcome> solved_[4];
    // Whether a search of the hypothesis ended inside (endsInside).
    bool endedInside_[4] = {false, false, false, false};
    int evaluations_ = 0;
    int iterations_ = 0;
};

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

    NestedMaximisation search(NestedMaximisation::enginePoint(start), lower, upper, varies);
    for (const NestedOptimum& optimum : readNestedOptima())
        search.seed(optimum);
    const Outcome best = search.maximise();
    if (!best.feasible) {
        std::fprintf(stderr,
                     "ilinkvant: no admissible parameter values were found from the start "
                     "values of datafile.dat\n");
        std::exit(EXIT_FAILURE);
    }
    std::vector<double> solution = search.searchPoint(best.point, false);
    nomad_save_solution(solution.data(), best.iterations, best.evaluations, best.value);
    // What the engine writes next must belong to the optimum, not to the
    // last point evaluated.
    setparam();
    recombination();
}
