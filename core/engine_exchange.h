// The files that the programs and the engine exchange in the working
// directory, by name, and the one line format whose both sides are ours: the
// nested optima that vantrel hands to ilinkvant. Nothing here needs more than
// the standard library, so that the engine modules, compiled into the engine
// and linking nothing of core, include this header too.
#pragma once

#include <cmath>
#include <iomanip>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace engine_file {

// The LINKAGE locus file of the run.
inline constexpr char datafile[] = "datafile.dat";
// The pedigrees of the run, one line per person.
inline constexpr char pedfile[] = "pedfile.dat";
// The pedigrees as unknown leaves them for the analysis programs.
inline constexpr char ipedfile[] = "ipedfile.dat";
// The pedigrees with their loops broken, as unknown -l leaves them.
inline constexpr char lpedfile[] = "lpedfile.dat";
// The likelihoods of an mlink or linkmap run.
inline constexpr char outfile[] = "outfile.dat";
// The estimate of an ilinkvant run.
inline constexpr char finalfile[] = "final.dat";
// The optima of the hypotheses nested in an ilinkvant run.
inline constexpr char nestedfile[] = "nested.dat";
// Where the engine appends what it cannot allocate.
inline constexpr char errorfile[] = "FASTLINK.err";

}  // namespace engine_file

// The optimum of a hypothesis nested in a run, as an earlier run of the same
// marker found it: with linkage or not, its fraction, its frequencies and,
// for an LD hypothesis, its disease-conditional frequencies (empty without LD).
struct NestedOptimum {
    bool linked = false;
    double fraction = 0.5;
    std::vector<double> frequencies;
    std::vector<double> conditionalFrequencies;
};

// One line of engine_file::nestedfile: linkage (0 or 1), LD (0 or 1), the
// fraction, the number of alleles n, then the n frequencies and, with LD, the
// n conditional ones. 17 digits, so that the engine reads back the very values
// the earlier run reported.
inline std::string nestedOptimumLine(const NestedOptimum& optimum) {
    const bool ld = !optimum.conditionalFrequencies.empty();
    std::ostringstream out;
    out << std::setprecision(17) << (optimum.linked ? 1 : 0) << ' ' << (ld ? 1 : 0) << ' '
        << optimum.fraction << ' ' << optimum.frequencies.size();
    for (const double p : optimum.frequencies) {
        out << ' ' << p;
    }
    for (const double p : optimum.conditionalFrequencies) {
        out << ' ' << p;
    }
    out << '\n';
    return out.str();
}

// The optimum on a line of engine_file::nestedfile, or none when the line is
// not one: a flag other than 0 or 1, fewer than 2 alleles, a frequency
// missing, not finite or outside [0, 1], a block of frequencies summing to 0,
// a fraction that is not finite, or anything after the last frequency.
inline std::optional<NestedOptimum> parseNestedOptimum(const std::string& line) {
    std::istringstream in(line);
    int linked = 0;
    int ld = 0;
    int alleles = 0;
    NestedOptimum optimum;
    if (!(in >> linked >> ld >> optimum.fraction >> alleles) || linked < 0 || linked > 1 ||
        ld < 0 || ld > 1 || alleles < 2) {
        return std::nullopt;
    }
    optimum.linked = linked == 1;
    // Value by value: a damaged count must not size a block before its
    // values are there.
    const auto readBlock = [&in, alleles](std::vector<double>& block) {
        for (int i = 0; i < alleles; ++i) {
            double p = 0.0;
            if (!(in >> p) || !std::isfinite(p) || p < 0.0 || p > 1.0) {
                return false;
            }
            block.push_back(p);
        }
        return std::accumulate(block.begin(), block.end(), 0.0) > 0.0;
    };
    if (!readBlock(optimum.frequencies) ||
        (ld == 1 && !readBlock(optimum.conditionalFrequencies))) {
        return std::nullopt;
    }
    std::string rest;
    if (in >> rest || !std::isfinite(optimum.fraction)) {
        return std::nullopt;
    }
    return optimum;
}
