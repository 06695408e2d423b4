// One maximisation run with the engine on the "pedfile.dat" and
// "datafile.dat" of the working directory.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "engine_exchange.h"
#include "ilink_likelihoods.h"
#include "text_files.h"
#include "vantrel.h"

namespace {

// The optima of the hypotheses nested in a run, as the runs' best estimates
// hold them. The engine reads them from their file beside the datafile when
// it is there and takes them instead of searching for them again.
std::string nestedOptimaText(const std::vector<const Likelihoods*>& runs) {
    std::string text;
    for (const Likelihoods* run : runs) {
        const std::vector<double> thetas = run->getMinLikelihoodEstThetas();
        NestedOptimum optimum;
        optimum.linked = run->modelLinkage;
        optimum.fraction = thetas.empty() ? 0.5 : thetas.front();
        optimum.frequencies = run->getMinLikelihoodEstAlleleFreqs();
        if (run->modelLD) {
            optimum.conditionalFrequencies = run->getMinLikelihoodEstAlleleFreqsCond();
        }
        text += nestedOptimumLine(optimum);
    }
    return text;
}

// Writes the file for the runs, or removes it when there are none, so that
// no run takes another marker's optima. False after an "Error: " line.
bool handOnNestedOptima(const std::vector<const Likelihoods*>& runs) {
    std::error_code error;
    std::filesystem::remove(engine_file::nestedfile, error);
    if (error) {
        std::cout << "Error: Unable to remove the previous run's " << engine_file::nestedfile
                  << ": " << error.message() << std::endl;
        return false;
    }
    if (runs.empty()) {
        return true;
    }
    // Written through a replacement file, so that a full disk is named as
    // the cause and no part of the file is left for the engine to read.
    return writeTextFile(engine_file::nestedfile, nestedOptimaText(runs));
}

}  // namespace

Likelihoods* Vantrel::maximize_likelihood(bool linkage, bool ld, bool frequenciesFixed) {
    const Locus* markerLocus = currentDatafile != nullptr ? currentDatafile->getLocus(1) : nullptr;
    if (markerLocus == nullptr) {
        std::cout << "Error: No " << engine_file::datafile
                  << " with a marker locus was made for this run" << std::endl;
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
    std::filesystem::remove(engine_file::finalfile, error);
    if (error) {
        std::cout << "Error: Unable to remove the previous run's " << engine_file::finalfile << ": "
                  << error.message() << std::endl;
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
