// The stand-in engine's likelihood worked out from its model, for checking
// the values that the optimiser and the bridge report.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <random>
#include <vector>

#include "engine_standin.h"

// -2 ln L at first male fraction theta and first-block frequencies p.
inline double standinMinus2LnLike(double theta, const std::vector<double>& p) {
    const StandinModel& m = standinModel;
    double ln =
        m.recombinants * std::log(theta) + (m.meioses - m.recombinants) * std::log(1 - theta);
    for (std::size_t a = 0; a < p.size(); ++a)
        ln += m.alleleCounts[a] * std::log(p[a]);
    return -2.0 * ln;
}

// A maximum of the stand-in's likelihood and where it lies.
struct StandinEstimate {
    double minus2LnLike = HUGE_VAL;
    double theta = 0.5;
    std::vector<double> p, c;
};

// The maximum of the stand-in's likelihood over a hypothesis, found by
// expectation-maximisation (which shares nothing with the optimiser under
// test) from many starts: the phase of each heterozygous carrier is the
// missing datum, and given the phases every parameter is a proportion of
// counts. Without linkage theta is 0.5; without disequilibrium c = p.
class StandinMaximum {
  public:
    StandinMaximum(std::size_t alleles, bool linked, bool ld)
        : n_(alleles), linked_(linked), ld_(ld) {}

    StandinEstimate find(int starts = 60, int steps = 20000) const {
        std::mt19937 random(7);
        std::gamma_distribution<double> gamma(1.0, 1.0);
        const auto draw = [&] {
            std::vector<double> v(n_);
            std::generate(v.begin(), v.end(), [&] { return gamma(random); });
            return normalised(v);
        };
        StandinEstimate best;
        for (int s = 0; s < starts; ++s) {
            StandinEstimate e;
            e.theta = linked_ ? 0.5 * (s % 10 + 0.5) / 10 : 0.5;
            e.p = s == 0 ? std::vector<double>(n_, 1.0 / n_) : draw();
            e.c = ld_ ? (s == 0 ? e.p : draw()) : e.p;
            e = climb(e, steps);
            if (e.minus2LnLike < best.minus2LnLike)
                best = e;
        }
        return best;
    }

  private:
    static std::vector<double> normalised(std::vector<double> v) {
        const double sum = std::accumulate(v.begin(), v.end(), 0.0);
        std::transform(v.begin(), v.end(), v.begin(), [sum](double x) { return x / sum; });
        return v;
    }

    double minus2LnLike(const StandinEstimate& e) const {
        return -2.0 * standinLnLike(e.theta, e.p, e.c);
    }

    StandinEstimate climb(StandinEstimate e, int steps) const {
        const StandinModel& m = standinModel;
        e.minus2LnLike = minus2LnLike(e);
        for (int step = 0; step < steps; ++step) {
            std::vector<double> p = m.alleleCounts, c = m.condAlleleCounts;
            p.resize(n_);
            c.resize(n_);
            double recombinants = m.recombinants, meioses = m.meioses;
            for (const StandinCarrier& k : m.carriers) {
                const auto a = static_cast<std::size_t>(k.first);
                const auto b = static_cast<std::size_t>(k.second);
                const double nearA = e.c[a] * e.p[b] * (k.passedFirst ? 1.0 - e.theta : 1.0);
                const double nearB = e.c[b] * e.p[a] * (k.passedFirst ? e.theta : 1.0);
                const double share = a == b ? 1.0 : nearA / (nearA + nearB);
                c[a] += k.count * share;
                p[b] += k.count * share;
                c[b] += k.count * (1.0 - share);
                p[a] += k.count * (1.0 - share);
                if (k.passedFirst && a != b) {
                    recombinants += k.count * (1.0 - share);
                    meioses += k.count;
                }
            }
            if (ld_) {
                e.p = normalised(p);
                e.c = normalised(c);
            } else {
                std::transform(p.begin(), p.end(), c.begin(), p.begin(), std::plus<>());
                e.p = e.c = normalised(p);
                // Tied, a carrier's phases weigh alike whatever theta.
                recombinants = m.recombinants;
                meioses = m.meioses;
            }
            if (linked_)
                e.theta = meioses > 0 ? std::min(0.5, recombinants / meioses) : 0.5;
            const double value = minus2LnLike(e);
            const bool settled = e.minus2LnLike - value < 1e-13;
            e.minus2LnLike = value;
            if (settled)
                break;
        }
        return e;
    }

    std::size_t n_;
    bool linked_, ld_;
};
