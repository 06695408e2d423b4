// Simulated studies for the stand-in engine's disequilibrium block, and
// the runs of the four hypotheses on them as the joint program makes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "engine_standin.h"
#include "optimiser_driver.h"

// Founders carry (trait allele, marker allele) haplotypes; a disease
// haplotype draws its marker allele from weights that favour the first two
// alleles, a normal one from weights that fall with the allele's number.
// Trios are a carrier parent who passed the disease allele, with the marker
// allele beside it unless a recombination (probability theta) put the other
// there, and the other parent's untransmitted allele; cases are unrelated
// carriers; controls carry two normal haplotypes; `meioses` phase-known
// meioses at theta add a binomial. The draws are made from the raw 32-bit
// words of mt19937, whose sequence the language fixes, so that a seed is the
// same study everywhere.
struct Study {
    unsigned seed = 1;
    int alleles = 2;
    int trios = 0;
    int cases = 0;
    int controls = 0;
    double theta = 0.5;
    int meioses = 0;
};

class StudySimulator {
  public:
    explicit StudySimulator(const Study& study) : study_(study), random_(study.seed) {
        for (int a = 0; a < study.alleles; ++a) {
            normal_.push_back(1.0 + 4.0 / (1.0 + a));
            disease_.push_back(normal_.back() + (a < 2 ? 3.0 : 0.0));
        }
    }

    // Loads the study into the stand-in's model.
    void load() {
        StandinModel& m = standinModel;
        m.alleleCounts.assign(static_cast<std::size_t>(study_.alleles), 0.0);
        for (int t = 0; t < study_.trios; ++t) {
            const int near = draw(disease_), other = draw(normal_);
            const bool recombined = uniform() < study_.theta;
            m.carriers.push_back({recombined ? other : near, recombined ? near : other, true});
            m.alleleCounts[static_cast<std::size_t>(draw(normal_))] += 1.0;
        }
        for (int c = 0; c < study_.cases; ++c)
            m.carriers.push_back({draw(disease_), draw(normal_), false});
        for (int c = 0; c < 2 * study_.controls; ++c)
            m.alleleCounts[static_cast<std::size_t>(draw(normal_))] += 1.0;
        m.meioses = study_.meioses;
        m.recombinants = 0;
        for (int k = 0; k < study_.meioses; ++k)
            m.recombinants += uniform() < study_.theta ? 1 : 0;
    }

  private:
    double uniform() { return static_cast<double>(random_()) / 4294967296.0; }

    int draw(const std::vector<double>& weights) {
        const double u = uniform() * std::accumulate(weights.begin(), weights.end(), 0.0);
        double sum = 0.0;
        for (std::size_t a = 0; a + 1 < weights.size(); ++a)
            if (u < (sum += weights[a]))
                return static_cast<int>(a);
        return static_cast<int>(weights.size()) - 1;
    }

    const Study study_;
    std::mt19937 random_;
    std::vector<double> normal_, disease_;
};

// The frequencies counted among the study's typed alleles, each at least
// 1e-5, from which the joint program starts every hypothesis.
inline std::vector<double> countedFrequencies(int alleles) {
    const StandinModel& m = standinModel;
    std::vector<double> counts = m.alleleCounts;
    for (const StandinCarrier& carrier : m.carriers) {
        counts[static_cast<std::size_t>(carrier.first)] += carrier.count;
        counts[static_cast<std::size_t>(carrier.second)] += carrier.count;
    }
    counts.resize(static_cast<std::size_t>(alleles));
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    std::transform(counts.begin(), counts.end(), counts.begin(),
                   [total](double n) { return std::max(n / total, 1e-5); });
    const double sum = std::accumulate(counts.begin(), counts.end(), 0.0);
    std::transform(counts.begin(), counts.end(), counts.begin(),
                   [sum](double p) { return p / sum; });
    return counts;
}

// One of the four hypotheses: with or without linkage (theta estimated or
// 0.5) and disequilibrium (a second frequency block, disfreqs).
struct Hypothesis {
    bool linked = false;
    bool ld = false;
};

struct HypothesisRun {
    double minus2LnLike = 0.0;
    double theta = 0.5;
    int evaluations = 0;
};

// Maximises the hypothesis from the joint program's start: theta at
// `startTheta` and both frequency blocks at the counted frequencies. The
// run searches the hypotheses nested in it itself.
inline HypothesisRun runHypothesis(const Study& study, Hypothesis h, double startTheta) {
    standinReset(2);
    standinSetLocus(2, study.alleles);
    StudySimulator(study).load();
    disfreqs = h.ld ? 1 : 0;
    const std::vector<double> p = countedFrequencies(study.alleles);
    const int n = study.alleles - 1;
    nall = 1 + n * (h.ld ? 2 : 1);
    xall[0] = startTheta;
    for (int block = 0; block < (h.ld ? 2 : 1); ++block)
        std::copy_n(p.begin(), n, xall + 1 + block * n);
    std::fill(itp, itp + nall, 1);
    itp[0] = h.linked ? 1 : 0;
    nomad_maximise();
    return {f, maletheta->fractions[0], nfe};
}
