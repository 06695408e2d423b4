#include "local_search.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "engine_globals.h"
#include "ilink_nomad_bridge.h"

namespace {

// BOBYQA draws nothing at random, but NLopt's generator is seeded all the
// same, so that the same inputs always give the same "final.dat".
constexpr unsigned long kSeed = 20231;

using engine_search::kAtBound;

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
            if (run_ != nullptr && settled_ && settled_(point_, value)) {
                result_.settled = true;
                nlopt_force_stop(run_);
            }
        }
        return value;
    }

    // The run of the method under way, which a settled point stops.
    void runBy(nlopt_opt run, const SearchSettings& settings) {
        run_ = run;
        settled_ = settings.settled;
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
    nlopt_opt run_ = nullptr;
    std::function<bool(const std::vector<double>&, double)> settled_;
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
    objective.runBy(opt, settings);
    // Whatever NLopt reports, the best feasible point met is the result.
    nlopt_optimize(opt, run.start.data(), &value);
    objective.runBy(nullptr, {});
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
        for (int restart = 0; restart < settings_.restarts && !objective_.result().settled &&
                              objective_.takeRejections() > 0;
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

namespace engine_search {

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
    stage.loose = true;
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

int fractionCount() {
    return firstFrequency == 0 ? nall : firstFrequency;
}

int blockLength() {
    return lastFrequency - firstFrequency + 1;
}

namespace {

int secondLargest(const double* block, int n) {
    std::vector<int> alleles(static_cast<std::size_t>(n));
    std::iota(alleles.begin(), alleles.end(), 0);
    std::partial_sort(alleles.begin(), alleles.begin() + 2, alleles.end(),
                      [block](int a, int b) { return block[a] > block[b]; });
    return alleles[1];
}

}  // namespace

std::pair<int, int> dependentAlleles(const EnginePoint& point, bool tied, bool runnerUp) {
    if (itsys == 0 || disequi)
        return {-1, -1};
    const int n = blockLength();
    const int first =
        runnerUp ? secondLargest(point.data() + firstFrequency, n)
                 : choose_largest_prob(const_cast<double*>(point.data()) + firstFrequency, n);
    if (!disfreqs)
        return {first, -1};
    return {first,
            tied ? first
                 : choose_largest_prob(const_cast<double*>(point.data()) + lastFrequency + 1, n)};
}

std::vector<double> searchPoint(EnginePoint point, bool tied, bool runnerUp) {
    std::tie(allele_index, dallele_index) = dependentAlleles(point, tied, runnerUp);
    swap_alleles(point.data());
    return point;
}

EnginePoint enginePoint(std::vector<double> point) {
    swap_alleles(point.data());
    return point;
}

std::optional<double> Evaluations::at(const std::vector<double>& point) {
    // The point as the engine takes it, each block's frequencies in their
    // own order: points of two searches with other dependent alleles can
    // be the same point there. A block whose free frequencies sum above 1
    // is rejected before the engine sees it, with the dependent one set to
    // 0, which a feasible point can have too: whether it was is part of
    // the key.
    std::vector<double> engineOrder = point;
    const int rejected = swap_alleles(engineOrder.data());
    engineOrder.push_back(rejected);
    const auto [entry, isNew] = known_.try_emplace(std::move(engineOrder));
    if (isNew) {
        std::vector<double> given = point;
        double value = 0.0;
        int feasible = 0;
        eval_x(&value, given.data(), &feasible);
        ++count_;
        if (feasible != 0)
            entry->second = value;
    }
    return entry->second;
}

std::vector<FrequencyBlock> frequencyBlocks(bool tied) {
    if (itsys == 0 || disequi)
        return {};
    const auto n = static_cast<std::size_t>(blockLength());
    std::vector<FrequencyBlock> blocks = {{static_cast<std::size_t>(firstFrequency), n}};
    if (disfreqs && !tied)
        blocks.push_back({static_cast<std::size_t>(lastFrequency + 1), n});
    return blocks;
}

// A run whose largest frequency in a block is no longer the dependent one
// models that block poorly: a frequency that grows towards 1 from a small
// start leaves the others to reach 0 on the edge of the infeasible region,
// where a run stalls. Such a run is followed by one from its best point with
// a fresh trust region and the dependent alleles chosen anew, while that
// gains. Of two alleles the other dependent one only mirrors the free
// frequency, and is no reason for another run. (A run that met rejected
// points was followed so too: on the optimiser bench's sets and on simulated
// studies of the engine stand-in that never gained, and cost two hypotheses
// of the bundled example 24 evaluations.) With runnerUp, every run takes the
// first block's runner-up allele as its dependent. The start's value, where
// known, and the best point's of a run are not evaluated again.
Climb climb(const Start& start, const Hypothesis& hypothesis, const Stage& stage,
            Evaluations& evaluations, bool runnerUp) {
    EnginePoint point = start.point;
    std::optional<double> known = start.value;
    const bool tied = hypothesis.tied;
    const std::vector<FrequencyBlock> blocks = frequencyBlocks(tied);
    const std::size_t second = static_cast<std::size_t>(lastFrequency + 1);
    const std::size_t n = static_cast<std::size_t>(blockLength());
    std::vector<double> buffer(point.size());
    const SearchObjective minus2LnLike = [&](const std::vector<double>& p, double* value) {
        std::copy(p.begin(), p.end(), buffer.begin());
        if (tied)
            std::copy_n(buffer.begin() + firstFrequency, n, buffer.begin() + second);
        const std::optional<double> found = evaluations.at(buffer);
        *value = found.value_or(0.0);
        return found.has_value();
    };
    const int evaluationsBefore = evaluations.count();
    const std::vector<double>& lower = hypothesis.lower;
    const std::vector<double>& upper = hypothesis.upper;
    const std::vector<bool>& varies = hypothesis.varies;
    SearchSettings settings = stage.settings;
    if (stage.loose && hypothesis.reached)
        settings.settled = [&](const std::vector<double>& p, double value) {
            std::copy(p.begin(), p.end(), buffer.begin());
            if (tied)
                std::copy_n(buffer.begin() + firstFrequency, n, buffer.begin() + second);
            return hypothesis.reached(hypothesis.restricted(enginePoint(buffer)), value);
        };
    Climb found;
    Outcome& best = found.best;
    for (int run = 0; run < kMostRuns; ++run) {
        const std::pair<int, int> dependent = dependentAlleles(point, tied, runnerUp);
        const std::vector<double> from = searchPoint(point, tied, runnerUp);
        const SearchResult result =
            stage.inShares
                ? shareSearch(minus2LnLike, from, lower, upper, varies, blocks, settings, known)
            : known ? boundedSearch(minus2LnLike, from, lower, upper, varies, settings, *known)
                    : boundedSearch(minus2LnLike, from, lower, upper, varies, settings);
        found.iterations += result.iterations;
        if (!result.feasible)
            break;
        found.ends.push_back(result.point);
        const double gain = best.feasible ? best.value - result.value : HUGE_VAL;
        if (gain > 0.0) {
            best.point = hypothesis.restricted(enginePoint(result.point));
            best.value = result.value;
            best.feasible = true;
            point = best.point;
            known = best.value;
        }
        const bool stalled = blockLength() > 1 && dependentAlleles(point, tied) != dependent;
        if (gain <= stage.restartGain || !stalled || result.settled)
            break;
    }
    found.evaluations = evaluations.count() - evaluationsBefore;
    return found;
}

}  // namespace engine_search
