#include "nested_maximisation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "engine_globals.h"
#include "ilink_nomad_bridge.h"

using namespace engine_search;

namespace {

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

// Likewise an LD hypothesis with linkage whose searches end no more than
// this below the unlinked hypothesis's optimum may have stayed on it, every
// fraction at its upper bound, where the likelihood may be flat in the
// fractions or have a saddle: the LD searches of a set of trios all ended
// there, at the unlinked value, while the optimum lies at 0, 2.67 of -2 ln L
// below. Such a hypothesis is searched once more from a point with the
// fractions off that bound.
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

// The hypotheses nested in the one the datafile asks for, as restrictions
// of its parameters: every iterated fraction at its upper bound (no
// linkage), and the disease-conditional frequencies equal to the others (no
// disequilibrium).
struct Restrictions {
    bool unlinked = false;
    bool tied = false;
};

auto at(const EnginePoint& point) {
    return [&point](const Start& start) { return start.point == point; };
}

// Whether a point lies within the loose search's tolerance of the point in
// every entry: the same optimum, as a loose search locates it.
auto near(const EnginePoint& point) {
    return [&point](const EnginePoint& other) {
        return std::equal(point.begin(), point.end(), other.begin(), [](double a, double b) {
            return std::fabs(a - b) <= looseSearch().settings.pointTolerance;
        });
    };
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
        best.evaluations = evaluations_.count();
        best.iterations = iterations_;
        return best;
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
        // above the maximum at 0). At two alleles, where the conditional
        // frequencies have a single entry that the searches from the linkage
        // hypothesis's optimum move as well, only where those searches ended
        // on the unlinked optimum (kNoLinkageGain): over the published SNP
        // sets' 2,574 runs the search made always never ended better than
        // the others and cost 8% of all their evaluations, while where they
        // ended on it, it alone reaches some published SNPs' H3 maximum
        // inside (11 of the optimiser bench's 2,662 H3 runs, up to 1.42 of
        // -2 ln L; a search started at the other vertex of the conditional
        // frequencies found no maximum more there, and cost a tenth of their
        // evaluations). A linkage hypothesis without LD is not searched so:
        // where its searches ended on the unlinked optimum, no hypothesis of
        // the optimiser bench's sets or of 450 simulated studies of the
        // engine stand-in gained by it.
        if (!r.unlinked && linkable() && !r.tied && tieable() && best.feasible) {
            const Outcome unlinked = maximise(Restrictions{true, false});
            if (unlinked.feasible &&
                (best.value > unlinked.value - kNoLinkageGain || blockLength() > 1))
                best = std::min(
                    best, climb(Start{linked(unlinked.point), std::nullopt}, r, looseSearch()),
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
            best = polishWithRivals(best, r);
        best = leaveUnlinkedBound(best, r);
        solved_[key(r)] = best;
        return best;
    }

    // The polish of the best loose optimum, and then of every other loose
    // optimum of the hypothesis, at another point, whose value is above the
    // best one's by less than that polish gained: a loose search locates an
    // optimum only roughly, so that where the polish gains much, the order
    // of two loose optima close in value says little about that of their
    // maxima. In a 24-allele set of cases and controls the runner-up
    // search's optimum, 0.026 of -2 ln L above the best loose one, was
    // polished to a maximum 0.149 below the best one's, whose polish gained
    // 0.146.
    Outcome polishWithRivals(const Outcome& best, const Restrictions& r) {
        Outcome polished =
            std::min(best, climb(Start{best.point, best.value}, r, polishOf(r)), isBetter);
        const double polishGain = best.value - polished.value;
        std::vector<Outcome> rivals = looseOptima_[key(r)];
        std::sort(rivals.begin(), rivals.end(), isBetter);
        std::vector<EnginePoint> polishedFrom = {best.point};
        for (const Outcome& rival : rivals) {
            if (rival.value >= best.value + polishGain)
                break;
            if (std::any_of(polishedFrom.begin(), polishedFrom.end(), near(rival.point)))
                continue;
            polishedFrom.push_back(rival.point);
            polished = std::min(polished, climb(Start{rival.point, rival.value}, r, polishOf(r)),
                                isBetter);
        }
        return polished;
    }

    // A linkage hypothesis's optimum on the unlinked bound, or, where a
    // fraction of the look along the fractions (kFractionLookPoints) beats
    // it by more than kMetGain, the polished best of those.
    Outcome leaveUnlinkedBound(const Outcome& best, const Restrictions& r) {
        if (r.unlinked || !linkable() || !best.feasible || !isUnlinked(best.point))
            return best;
        const auto gains = [&best](const Outcome& found) {
            return found.feasible && found.value < best.value - kMetGain;
        };
        Outcome found = endedInside_[key(r)] && !ownsConditionals(r)
                            ? lookAlongFractions(best.point, r)
                            : Outcome{};
        if (!gains(found))
            return best;
        return std::min(found, climb(Start{found.point, found.value}, r, polishOf(r)), isBetter);
    }

    // Whether the hypothesis has disease-conditional frequencies of its own:
    // such an LD hypothesis with linkage is searched from the optimum of the
    // linkage hypothesis nested in it, which has had its own look along the
    // fractions, and on the optimiser bench's sets a look of its own never
    // gained.
    bool ownsConditionals(const Restrictions& r) const { return !r.tied && tieable(); }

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

    // The value of the point of the hypothesis, where the engine admits it.
    std::optional<double> evaluate(const EnginePoint& point, const Restrictions& r) {
        std::vector<double> searched = searchPoint(point, r.tied);
        const std::optional<double> value = evaluations_.at(searched);
        if (!value || !std::isfinite(*value))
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
        return !onlyFrequencies && !frequencyBlocks(r.tied).empty() && blockLength() > 1
                   ? sharePolish()
                   : polishSearch();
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
    // turn, and off all of them. Of those starts, searches go on from the
    // likeliest (offTheOptimum); where they lead to a better optimum, that
    // optimum is kept, however little it gains, and the alleles that carry
    // the mass there give the next starts while it gains more than
    // kOtherAllelesGain. A start is made once.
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
            const Outcome found = offTheOptimum(ranked(starts, r), best, r);
            const bool gainsEnough = found.feasible && found.value < best.value - kOtherAllelesGain;
            best = std::min(best, found, isBetter);
            if (!gainsEnough)
                break;
        }
        return best;
    }

    // The best end of the searches from the starts, in their order, up to
    // the first that ends off the optimum the starts were made to leave,
    // above or below it by more than kOtherAllelesGain. A search that ends
    // back on that optimum has tried no other, so the next start is searched
    // then: the likeliest start is often the one moved least from the tied
    // optimum, and leads back. In a simulated study of 8 alleles H2 ended at
    // 82.43 of -2 ln L with the disease haplotypes on alleles 1, 4, 7 and 8,
    // and H3 at 82.10: the likeliest start, off allele 4, led back to 82.43,
    // while the next, off allele 7, led to 82.10, and a start off allele 8
    // from there to the maximum of both, 81.64 (on alleles 1, 4, 6 and 7).
    Outcome offTheOptimum(const std::vector<Start>& starts, const Outcome& optimum,
                          const Restrictions& r) {
        Outcome found;
        for (const Start& start : starts) {
            const Outcome end = climb(start, r, looseSearch(), false, /*stopsOnEarlier=*/false);
            found = std::min(found, end, isBetter);
            if (!end.feasible || std::fabs(end.value - optimum.value) > kOtherAllelesGain)
                break;
        }
        return found;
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

    // The feasible starts with their values, likeliest first.
    std::vector<Start> ranked(const std::vector<Start>& starts, const Restrictions& r) {
        std::vector<Start> feasible;
        for (const Start& start : starts)
            if (const std::optional<double> value = evaluate(start.point, r))
                feasible.push_back(Start{start.point, value});
        std::stable_sort(feasible.begin(), feasible.end(),
                         [](const Start& a, const Start& b) { return *a.value < *b.value; });
        return feasible;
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

    bool isUnlinked(const EnginePoint& point) const {
        for (int j = 0; j < fractionCount(); ++j)
            if (varies_[j] && point[j] < upper_[j])
                return false;
        return true;
    }

    // The point with the fractions off the unlinked bound and the
    // disease-conditional frequencies halfway towards the others.
    EnginePoint linked(EnginePoint point) const {
        point = withFractionsAt(std::move(point), kLinkedShare);
        const auto first = point.begin() + firstFrequency;
        const auto second = point.begin() + lastFrequency + 1;
        std::transform(first, first + blockLength(), second, second,
                       [](double p, double c) { return 0.5 * (p + c); });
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

    // A climb in the hypothesis, its evaluations and runs counted, an end
    // inside noted (endsInside) and a loose optimum kept (polishWithRivals).
    // With stopsOnEarlier, a loose run stops where it is back on a loose
    // optimum that an earlier search of the hypothesis reached: within the
    // loose search's tolerance of it in every entry and within
    // kOtherAllelesGain of its value, it would only locate that optimum
    // again, and the best loose optimum is the one polished. Starts often
    // lead to one optimum (the datafile's and the nested optimum's in a
    // linkage hypothesis): over the optimiser bench's sets this saved 2% of
    // the evaluations, every maximum the same within 4e-6, and as much over
    // 1,200 hypotheses of simulated studies of the engine stand-in, up to a
    // quarter of a hypothesis's, every maximum the same. The searches on
    // other alleles run to their end: one stopped back on the optimum it
    // left goes on to the next start, where, run to its end, it can locate
    // that optimum more than kOtherAllelesGain below its loose value and
    // end them. Stopped too, they saved the bench's sets another 3.9%, but
    // a simulated 4-allele study's H2 took 322 evaluations, not 220, on
    // three more such starts.
    Outcome climb(const Start& start, const Restrictions& r, const Stage& stage,
                  bool runnerUp = false, bool stopsOnEarlier = true) {
        static const std::vector<Outcome> none;
        const std::vector<Outcome>& earlier = stopsOnEarlier ? looseOptima_[key(r)] : none;
        const Hypothesis hypothesis{
            lower_,
            upper_,
            variesUnder(r),
            r.tied,
            [this, &r](EnginePoint point) { return restricted(std::move(point), r); },
            [&earlier](const EnginePoint& point, double value) {
                return std::any_of(earlier.begin(), earlier.end(), [&](const Outcome& optimum) {
                    return std::fabs(value - optimum.value) <= kOtherAllelesGain &&
                           near(optimum.point)(point);
                });
            }};
        const Climb found = engine_search::climb(start, hypothesis, stage, evaluations_, runnerUp);
        iterations_ += found.iterations;
        const auto inside = [this](const std::vector<double>& end) { return endsInside(end); };
        if (!r.unlinked && linkable() && std::any_of(found.ends.begin(), found.ends.end(), inside))
            endedInside_[key(r)] = true;
        if (stage.loose && found.best.feasible)
            looseOptima_[key(r)].push_back(found.best);
        return found.best;
    }

    const EnginePoint start_;
    const std::vector<double> lower_, upper_;
    const std::vector<bool> varies_;
    std::optional<Outcome> solved_[4];
    // Whether a search of the hypothesis ended inside (endsInside).
    bool endedInside_[4] = {false, false, false, false};
    // The optima of the loose searches of each hypothesis (polishWithRivals).
    std::vector<Outcome> looseOptima_[4];
    Evaluations evaluations_;
    int iterations_ = 0;
};

}  // namespace

Outcome maximiseNested(EnginePoint start, std::vector<double> lower, std::vector<double> upper,
                       std::vector<bool> varies, const std::vector<NestedOptimum>& seeds) {
    NestedMaximisation search(std::move(start), std::move(lower), std::move(upper),
                              std::move(varies));
    for (const NestedOptimum& optimum : seeds)
        search.seed(optimum);
    return search.maximise();
}
