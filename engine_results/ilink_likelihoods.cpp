/*
 * Reads the estimates that an ILINK-type engine leaves in "final.dat" and keeps them for one
 * hypothesis run. readFinalDat loads the whole file into a LinkageTextReader. readEstimate then
 * walks it by position, using readFrequencies for the frequency blocks. Only a complete estimate
 * reaches addEstimate, which appends it and recomputes bestIndex. The best-estimate queries all go
 * through best(), so they need at least one estimate first, and InString renders each estimate as
 * one fixed-width text line.
 */
#include "ilink_likelihoods.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include "engine_exchange.h"
#include "locus_file.h"
#include "run_files.h"
#include "utilities.h"

namespace {

// The width only pads. Values are written back to back, so the fixed flag and precision set by the
// caller decide how many characters each one takes.
void writeFixed(std::ostream& out, const std::vector<double>& values, int width) {
    for (const double value : values) {
        out << std::setw(width) << value;
    }
}

// Reads and discards the given number of words (labels such as "-2 LN(LIKE) =").
bool skipWords(LinkageTextReader& in, int count, const std::string& what) {
    std::string ignored;
    for (int i = 0; i < count; ++i) {
        // Stops at the first word the reader cannot give, handing on what to describe the missing
        // label.
        if (!in.readWord(ignored, what)) {
            return false;
        }
    }
    return true;
}

void skipLines(LinkageTextReader& in, int count) {
    for (int i = 0; i < count; ++i) {
        in.skipRestOfLine();
    }
}

}  // namespace

std::string Likelihood::InString() const {
    // Example: a minus2LnLike of 1234.5 with 12 iterations and 40 evaluations starts "
    // 1234.500000      12      40". Each theta and frequency then takes at least 10 characters
    // with six decimals.
    std::ostringstream out;
    out << std::fixed << std::setprecision(6);
    out << std::setw(13) << minus2LnLike << std::setw(8) << iterations << std::setw(8)
        << evaluations;
    writeFixed(out, thetas, 10);
    writeFixed(out, alleleFrequencies, 10);
    // The two spaces set the conditional frequencies apart from the plain ones. Without them the
    // line ends after the plain frequencies.
    if (!condAlleleFrequencies.empty()) {
        out << "  ";
        writeFixed(out, condAlleleFrequencies, 10);
    }
    out << '\n';
    return out.str();
}

Likelihoods::Likelihoods(std::string runNotes, bool linkage, bool ld, int alleles)
    : notes(std::move(runNotes)), modelLinkage(linkage), modelLD(ld), numberOfAlleles(alleles) {}

Likelihoods::~Likelihoods() = default;

bool Likelihoods::readFinalDat(bool frequenciesFixed) {
    // Opened in binary so the text reaches the reader byte for byte. A directory is refused
    // separately, and the error_code form of is_directory keeps a filesystem error from throwing.
    std::ifstream file(engine_file::finalfile, std::ios::binary);
    std::error_code ignored;
    if (!file || std::filesystem::is_directory(engine_file::finalfile, ignored)) {
        std::cout << "Error: Unable to open FINAL file " << engine_file::finalfile
                  << " for reading." << std::endl;
        return false;
    }
    // The whole file becomes one string for the reader, so the file can be closed before any
    // parsing.
    LinkageTextReader in(
        std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    file.close();

    // The estimate is parsed into its own object and appended only on success, so a failed read
    // leaves estimates and bestIndex as they were.
    auto estimate = std::make_unique<Likelihood>();
    if (!readEstimate(in, frequenciesFixed, *estimate)) {
        std::cout << "Error: FINAL file " << engine_file::finalfile << ", line " << in.line()
                  << ": " << in.problem() << std::endl;
        reportFullEngineDisk();
        return false;
    }
    addEstimate(std::move(estimate));

    // The format stays set on the console: the debug start values printed
    // after a run appear in it too.
    const Likelihood& last = *estimates.back();
    // setw(20) pads only the next item, which is either the -2 ln L or the word "impossible",
    // left-aligned. The two counts take width 5 each, and the thetas follow one space apart.
    std::cout << std::left << std::fixed << std::setprecision(6) << std::setw(20);
    // A zero likelihood has no -2 ln L to show.
    if (isImpossibleMinus2LnLike(last.minus2LnLike)) {
        std::cout << "impossible";
    } else {
        std::cout << last.minus2LnLike;
    }
    std::cout << std::setw(5) << last.iterations << std::setw(5) << last.evaluations;
    for (const double theta : last.thetas) {
        std::cout << ' ' << theta;
    }
    std::cout << '\n';
    return true;
}

// The layout of "final.dat" is read by position: line 2 lists the loci (its
// characters count them), the frequency block follows unless the
// frequencies were fixed, then the thetas, -2 ln L and the iteration report.
bool Likelihoods::readEstimate(LinkageTextReader& in, bool frequenciesFixed,
                               Likelihood& estimate) const {
    if (in.atEnd()) {
        return in.fail("the file is empty", 1);
    }
    // The first line is passed over. lociLine keeps the number of the chromosome-order line for
    // the message given when it lists fewer than two loci.
    in.skipRestOfLine();
    const int lociLine = in.currentLine();
    const int loci = countElements(in.readRestOfLine());
    if (loci < 2) {
        // Without a second locus there is no recombination fraction, and an
        // estimate without one cannot start a later linkage run.
        return in.fail("expected the chromosome order of at least two loci", lociLine);
    }
    // With fixed frequencies the reader goes straight to the two lines before the thetas.
    // Otherwise four lines precede the plain frequencies, and with LD one more line precedes the
    // conditional ones.
    if (!frequenciesFixed) {
        skipLines(in, 4);
        if (!readFrequencies(in, false, estimate.alleleFrequencies)) {
            return false;
        }
        in.skipRestOfLine();
        if (modelLD) {
            in.skipRestOfLine();
            if (!readFrequencies(in, true, estimate.condAlleleFrequencies)) {
                return false;
            }
            in.skipRestOfLine();
        }
    }
    skipLines(in, 2);
    // n loci have n - 1 recombination fractions between neighbours, so for 3 loci two thetas are
    // read, in file order.
    for (int i = 0; i < loci - 1; ++i) {
        double theta = 0.0;
        if (!in.readDouble(theta, "recombination fraction " + std::to_string(i + 1))) {
            return false;
        }
        estimate.thetas.push_back(theta);
    }
    skipLines(in, 2);
    // The label is three words, "-2", "LN(LIKE)" and "=", and the value follows it.
    if (!skipWords(in, 3, "\"-2 LN(LIKE) =\"") ||
        !in.readDouble(estimate.minus2LnLike, "a finite -2 ln(likelihood)")) {
        return false;
    }
    in.skipRestOfLine();
    if (!skipWords(in, 3, "the LOD score line")) {
        return false;
    }
    // The number on the LOD line is never read: its three leading words and the rest of the line
    // are passed over, and lodScore gets -999.999.
    estimate.lodScore = -999.999;
    in.skipRestOfLine();
    // Each && stops at the first failing read, leaving that read's problem for the message in
    // readFinalDat. lastLineValue is the number after "PTG =".
    return skipWords(in, 4, "\"NUMBER OF ITERATIONS =\"") &&
           in.readInt(estimate.iterations, "the number of iterations") &&
           skipWords(in, 5, "\"NUMBER OF FUNCTION EVALUATIONS =\"") &&
           in.readInt(estimate.evaluations, "the number of function evaluations") &&
           skipWords(in, 2, "\"PTG =\"") &&
           in.readDouble(estimate.lastLineValue, "the last value of the iteration report");
}

bool Likelihoods::readFrequencies(LinkageTextReader& in, bool conditional,
                                  std::vector<double>& frequencies) const {
    const std::string kind =
        conditional ? "allele frequency (conditional on disease) " : "allele frequency ";
    frequencies.clear();
    for (int i = 0; i < numberOfAlleles; ++i) {
        double value = 0.0;
        // The word is only peeked at. A "nan" is consumed by readWord and stored as 0.0, while any
        // other word goes to readDouble.
        if (in.peekWord() == "nan") {
            // The engine's optimiser can leave an allele it never needed at
            // "nan"; the list keeps the allele's place.
            std::string nan;
            in.readWord(nan, "");
            std::cout << (conditional
                              ? "Warning: ILINK allele frequency (conditional on disease) was "
                                "\"nan\" at index "
                              : "Warning: ILINK allele frequency was \"nan\" at index ")
                      << i << std::endl;
        } else if (!in.readDouble(value, kind + std::to_string(i + 1))) {
            return false;
        } else if (value > 1.0) {
            std::cout << (conditional ? "Warning: ILINK conditional allele frequency was > 1.0 "
                                        "at index "
                                      : "Warning: ILINK allele frequency was > 1.0 at index ")
                      << i << std::endl;
        }
        frequencies.push_back(value);
    }
    return true;
}

void Likelihoods::addEstimate(std::unique_ptr<Likelihood> estimate) {
    // bestIndex is searched again over every estimate on each append. An impossible estimate, near
    // 2e20, loses to any possible one.
    estimates.push_back(std::move(estimate));
    // min_element keeps the first of equal values.
    const auto bestEstimate = std::min_element(
        estimates.begin(), estimates.end(),
        [](const auto& a, const auto& b) { return a->minus2LnLike < b->minus2LnLike; });
    bestIndex = static_cast<int>(bestEstimate - estimates.begin());
}

const Likelihood& Likelihoods::best() const {
    // bestIndex starts at 0, so at() throws std::out_of_range when nothing has been read yet.
    return *estimates.at(static_cast<size_t>(bestIndex));
}

double Likelihoods::getMinLikelihood() const {
    return best().minus2LnLike;
}

std::vector<double> Likelihoods::getMinLikelihoodEstAlleleFreqs() const {
    return best().alleleFrequencies;
}

std::vector<double> Likelihoods::getMinLikelihoodEstAlleleFreqsCond() const {
    return best().condAlleleFrequencies;
}

std::vector<double> Likelihoods::getMinLikelihoodEstThetas() const {
    return best().thetas;
}

std::vector<double> Likelihoods::getLastEstimatedThetas() const {
    // On an empty list, size() - 1 wraps to the largest size_t and at() throws.
    return estimates.at(estimates.size() - 1)->thetas;
}

std::string Likelihoods::InString() const {
    std::string text;
    // Each estimate's line ends in a newline, so the text holds one line per estimate in the order
    // read.
    for (const auto& estimate : estimates) {
        text += estimate->InString();
    }
    return text;
}
