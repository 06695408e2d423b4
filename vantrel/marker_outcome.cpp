// The text of a marker's outcome: one word per line item, each number as
// "%.17g" prints it, which strtod reads back to the same double (nan and
// inf too).
#include "marker_outcome.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The buffer is larger than the longest text "%.17g" prints for a double: a sign, 17 digits, a
// point and an exponent come to about 24 characters.
std::string exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One line holds the count and then each value, so that readValues can size the vector before
// reading. An empty vector gives the line "0".
void writeValues(std::ostringstream& out, const std::vector<double>& values) {
    out << values.size();
    for (const double value : values) {
        out << ' ' << exact(value);
    }
    out << '\n';
}

// The number is taken as a whole word and given to strtod. It is accepted only when strtod used
// every character of the word, so a word such as "1.5x" fails.
bool readDouble(std::istringstream& in, double& value) {
    std::string word;
    if (!(in >> word)) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size();
}

bool readValues(std::istringstream& in, std::vector<double>& values) {
    std::size_t count = 0;
    if (!(in >> count)) {
        return false;
    }
    // The resize drops whatever the vector held. After a failed read, the vector keeps the values
    // read so far and zeros for the rest.
    values.resize(count);
    for (double& value : values) {
        if (!readDouble(in, value)) {
            return false;
        }
    }
    return true;
}

bool readEstimate(std::istringstream& in, Likelihood& estimate) {
    // The fields are read in the order outcomeText writes them: four numbers and the two counts,
    // then the four value lines. The && stops at the first field that fails.
    return readDouble(in, estimate.minus2LnLike) && readDouble(in, estimate.lodScore) &&
           (in >> estimate.iterations >> estimate.evaluations) &&
           readDouble(in, estimate.lastLineValue) && readValues(in, estimate.alleleFrequencies) &&
           readValues(in, estimate.condAlleleFrequencies) &&
           readValues(in, estimate.haplotypeFrequencies) && readValues(in, estimate.thetas);
}

std::unique_ptr<Likelihoods> readRun(std::istringstream& in) {
    std::string notes;
    int linkage = 0;
    int ld = 0;
    int alleles = 0;
    int bestIndex = 0;
    std::size_t estimates = 0;
    // std::ws skips the newline left after the hypothesis number, and getline then takes the whole
    // notes line, blanks included.
    if (!(in >> std::ws) || !std::getline(in, notes) ||
        !(in >> linkage >> ld >> alleles >> bestIndex >> estimates)) {
        return nullptr;
    }
    auto run = std::make_unique<Likelihoods>(notes, linkage != 0, ld != 0, alleles);
    for (std::size_t i = 0; i < estimates; ++i) {
        auto estimate = std::make_unique<Likelihood>();
        if (!readEstimate(in, *estimate)) {
            return nullptr;
        }
        run->estimates.push_back(std::move(estimate));
    }
    // bestIndex must point at an estimate, or be 0 when there are none. For example, 3 estimates
    // allow 0 to 2, and 0 estimates allow only 0.
    if (bestIndex < 0 ||
        static_cast<std::size_t>(bestIndex) >= std::max<std::size_t>(1, estimates)) {
        return nullptr;
    }
    run->bestIndex = bestIndex;
    return run;
}

}  // namespace

std::string outcomeText(const MarkerOutcome& outcome) {
    std::ostringstream out;
    // An empty listedAs is written as "-" because a >> read needs a word. The count of runs
    // follows so that the reader knows how many records come next.
    out << (outcome.listedAs.empty() ? "-" : outcome.listedAs) << ' ' << (outcome.complete ? 1 : 0)
        << ' ' << outcome.added.size() << '\n';
    for (const auto& [hypothesis, run] : outcome.added) {
        out << hypothesis << '\n'
            << run->notes << '\n'
            << (run->modelLinkage ? 1 : 0) << ' ' << (run->modelLD ? 1 : 0) << ' '
            << run->numberOfAlleles << ' ' << run->bestIndex << ' ' << run->estimates.size()
            << '\n';
        for (const auto& estimate : run->estimates) {
            out << exact(estimate->minus2LnLike) << ' ' << exact(estimate->lodScore) << ' '
                << estimate->iterations << ' ' << estimate->evaluations << ' '
                << exact(estimate->lastLineValue) << '\n';
            writeValues(out, estimate->alleleFrequencies);
            writeValues(out, estimate->condAlleleFrequencies);
            writeValues(out, estimate->haplotypeFrequencies);
            writeValues(out, estimate->thetas);
        }
    }
    return out.str();
}

// The runs are appended to `runs`, which is not cleared first. After a false return, `outcome` and
// `runs` may hold what was read before the failure.
bool readOutcomeText(const std::string& text, MarkerOutcome& outcome,
                     std::vector<std::pair<int, std::unique_ptr<Likelihoods>>>& runs) {
    std::istringstream in(text);
    int complete = 0;
    std::size_t count = 0;
    if (!(in >> outcome.listedAs >> complete >> count)) {
        return false;
    }
    if (outcome.listedAs == "-") {
        outcome.listedAs.clear();
    }
    outcome.complete = complete != 0;
    for (std::size_t i = 0; i < count; ++i) {
        int hypothesis = 0;
        if (!(in >> hypothesis)) {
            return false;
        }
        std::unique_ptr<Likelihoods> run = readRun(in);
        if (run == nullptr) {
            return false;
        }
        runs.emplace_back(hypothesis, std::move(run));
    }
    return true;
}
