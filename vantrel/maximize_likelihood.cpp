// One maximisation run with the engine on the "pedfile.dat" and
// "datafile.dat" of the working directory.
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "likelihoods.h"
#include "vantrel.h"

namespace {

// The optima of the hypotheses nested in a run, which the engine reads from
// this file beside the datafile when it is there and takes instead of
// searching for them again.
const char* const nestedOptimaFileName = "nested.dat";

void writeValues(std::ostream& out, const std::vector<double>& values) {
    for (const double value : values) {
        out << ' ' << value;
    }
}

// One line per run: linkage, LD, the fraction, the number of alleles, the
// frequencies and, with LD, the disease-conditional frequencies, all as the
// run's best estimate holds them.
std::string nestedOptimaText(const std::vector<const Likelihoods*>& runs) {
    std::ostringstream out;
    out << std::setprecision(17);
    for (const Likelihoods* run : runs) {
        const std::vector<double> thetas = run->getMinLikelihoodEstThetas();
        out << (run->modelLinkage ? 1 : 0) << ' ' << (run->modelLD ? 1 : 0) << ' '
            << (thetas.empty() ? 0.5 : thetas.front()) << ' ' << run->getNumberOfAlleles();
        writeValues(out, run->getMinLikelihoodEstAlleleFreqs());
        if (run->modelLD) {
            writeValues(out, run->getMinLikelihoodEstAlleleFreqsCond());
        }
        out << '\n';
    }
    return out.str();
}

// Writes the file for the runs, or removes it when there are none, so that
// no run takes another marker's optima. False after an "Error: " line.
bool handOnNestedOptima(const std::vector<const Likelihoods*>& runs) {
    std::error_code error;
    std::filesystem::remove(nestedOptimaFileName, error);
    if (error) {
        std::cout << "Error: Unable to remove the previous run's " << nestedOptimaFileName << ": "
                  << error.message() << std::endl;
        return false;
    }
    if (runs.empty()) {
        return true;
    }
    std::ofstream out(nestedOptimaFileName);
    out << nestedOptimaText(runs);
    out.close();
    if (!out) {
        std::cout << "Error: Unable to write " << nestedOptimaFileName << std::endl;
        std::filesystem::remove(nestedOptimaFileName, error);
        return false;
    }
    return true;
}

}  // namespace

Likelihoods* Vantrel::maximize_likelihood(bool linkage, bool ld, bool frequenciesFixed) {
    const Locus* markerLocus = currentDatafile != nullptr ? currentDatafile->getLocus(1) : nullptr;
    if (markerLocus == nullptr) {
        std::cout << "Error: No datafile.dat with a marker locus was made for this run"
                  << std::endl;
        return nullptr;
    }
    auto run =
        std::make_unique<Likelihoods>("Hypothesis", linkage, ld, markerLocus->getNumberOfAlleles());
    // With LD both programs read the marker's two frequency lines.
    const std::string preparation = std::string("unknownvant") + (ld ? " -c " : "");

    if (!runEngineProgram("UNKNOWNVANT", preparation, verbose)) {
        return nullptr;
    }
    // A run that writes no estimate must not hand on the previous run's.
    std::error_code error;
    std::filesystem::remove("final.dat", error);
    if (error) {
        std::cout << "Error: Unable to remove the previous run's final.dat: " << error.message()
                  << std::endl;
        return nullptr;
    }
    // The cores free now: another marker's runs may have ended since the
    // previous hypothesis.
    const EngineCores cores;
    const std::string maximisation = std::string("ilinkvant") + " -n " + (linkage ? " -b " : "") +
                                     (ld ? " -c " : "") + engineWorkersSwitch(cores.count());
    if (!handOnNestedOptima(nestedRuns) || !runEngineProgram("ILINKVANT", maximisation, verbose) ||
        !run->readFinalDat(frequenciesFixed)) {
        return nullptr;
    }
    runRecords.push_back(std::move(run));
    return runRecords.back().get();
}
