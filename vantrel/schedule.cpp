// The four-hypothesis schedule: for one trait model, every phenotype and
// marker is maximised under H0 (no linkage, no LD), H1 (linkage), H2 (LD)
// and H3 (linkage and LD), and the runs are gathered per phenotype.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_exchange.h"
#include "ilink_likelihoods.h"
#include "marker_info.h"
#include "marker_map.h"
#include "marker_outcome.h"
#include "side_by_side.h"
#include "text_files.h"
#include "utilities.h"
#include "vantrel.h"
#include "vt_results.h"

namespace {

void announce(const char* hypothesis) {
    std::cout << hypothesis << "\n" << std::string(78, '=') << std::endl;
}

std::string modelTagOf(const std::string& model) {
    if (model == "Dominant") {
        return "dom";
    }
    if (model == "Recessive") {
        return "rec";
    }
    return "model-based";
}

}  // namespace

// A run whose best likelihood is zero has no -2 ln L, LOD or p-value to give:
// the marker is listed as not analysed, as markers skipped for Mendelian
// errors are. True when the run is so.
static bool notAnalysable(Vantrel& vantrel, MarkerOutcome& outcome, const Likelihoods& run,
                          const std::string& marker, const std::string& index,
                          const std::string& phenotype, const std::string& model,
                          const char* hypothesis) {
    if (!run.bestIsImpossible()) {
        return false;
    }
    const bool mendelian = vantrel.pedigrees->getMarkerMendelErrorStatus(index);
    std::cout << "Warning: Marker " << marker << " not analysed (" << model << ", phenotype "
              << phenotype << "): its likelihood under " << hypothesis
              << " is zero, as some pedigree's genotypes are impossible at it"
              << (mendelian ? " (Mendelian errors, see mendel.err)" : "") << std::endl;
    outcome.listedAs = mendelian ? "mendel" : "impossible";
    std::vector<std::string>& list =
        mendelian ? vantrel.mendelErrorMarkers : vantrel.impossibleMarkers;
    if (std::find(list.begin(), list.end(), marker) == list.end()) {
        list.push_back(marker);
    }
    return true;
}

// Each hypothesis contains those nested in it (H0 in H1 and H2, both in
// H3), so its maximum can never be worse than theirs; a run that ends worse
// by more than this stopped short, and its p-values would be wrong.
constexpr double kNestingTolerance = 1e-4;

// -2 ln L as the tables print it, so that the numbers of the warning are
// those the user compares.
static std::string minus2LnLText(const Likelihoods& run) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(6) << run.getMinLikelihood();
    return out.str();
}

// Prints a "Warning: " for every hypothesis of the marker whose -2 ln L is
// above that of a hypothesis nested in it.
static void checkNesting(const std::string& marker, const std::string& model,
                         const std::vector<const Likelihoods*>& runs) {
    const std::pair<int, int> nested[] = {{1, 0}, {2, 0}, {3, 1}, {3, 2}};
    for (const auto& [outer, inner] : nested) {
        const double above = runs[outer]->getMinLikelihood() - runs[inner]->getMinLikelihood();
        if (above > kNestingTolerance) {
            std::cout << "Warning: Marker " << marker << ", model " << model << ": -2 ln L of H"
                      << outer << " (" << minus2LnLText(*runs[outer]) << ") is above that of H"
                      << inner << " nested in it (" << minus2LnLText(*runs[inner])
                      << "); the maximisation of H" << outer << " stopped short" << std::endl;
        }
    }
}

// One hypothesis run after H0: its datafile, then the engine. The
// recombination fraction is estimated exactly when there is linkage, the
// marker frequencies always. Null after a failure.
static Likelihoods* maximise(Vantrel& vantrel, int marker, const std::string& model, bool linkage,
                             bool ld) {
    const bool thetasFixed = !linkage;
    if (!vantrel.make_datafile(marker, linkage, ld, model, false, thetasFixed)) {
        return nullptr;
    }
    return vantrel.maximize_likelihood(linkage, ld, false);
}

// The marker's four runs into the phenotype's results; false at the first
// failure, whose message has been printed.
static bool analyseMarker(Vantrel& vantrel, VTResults& result, const std::string& phenotype,
                          int marker, const std::string& model, MarkerOutcome& outcome) {
    Pedigrees& store = *vantrel.pedigrees;
    const std::string index = IntToString(marker - 1);
    const std::string name = store.getMarkerMap()->getMarkerName(index);
    std::cout << "Marker: " << name << "\n" << std::endl;

    if (!vantrel.make_datafile(marker, false, false, model, false, true)) {
        return false;
    }
    // The trait columns are those the engine reads for the datafile's trait
    // locus: a class column only where that locus has classes.
    const std::vector<std::string> traitColumns =
        store.getTraitColumnPlan(phenotype, *vantrel.currentDatafile->getLocus(0));
    if (!store.writePedigreeFile(engine_file::pedfile, traitColumns, {index})) {
        return false;
    }
    // "pedfile.dat" is new for every marker, so its loops are broken anew.
    if ((store.hasLoops || vantrel.forceLoopBreak) && !store.break_loops(true, vantrel.verbose)) {
        return false;
    }

    announce("Hypothesis H0: Linkage=No, LD=No");
    vantrel.nestedRuns.clear();
    Likelihoods* run = vantrel.maximize_likelihood(false, false, false);
    if (run == nullptr) {
        return false;
    }
    if (notAnalysable(vantrel, outcome, *run, name, index, phenotype, model, "H0")) {
        return true;
    }
    result.addH0(name, run);
    outcome.added.emplace_back(0, run);
    std::vector<const Likelihoods*> runs = {run};
    std::cout << std::endl;

    announce("Hypothesis H1: Linkage=Yes, LD=No");
    vantrel.nestedRuns = {runs[0]};
    if ((run = maximise(vantrel, marker, model, true, false)) == nullptr) {
        return false;
    }
    if (notAnalysable(vantrel, outcome, *run, name, index, phenotype, model, "H1")) {
        return true;
    }
    result.addH1(name, run);
    outcome.added.emplace_back(1, run);
    vantrel.bestH1 = run;
    runs.push_back(run);
    std::cout << std::endl;

    announce("Hypothesis H2: Linkage=No, LD=Yes");
    vantrel.nestedRuns = {runs[0]};
    if ((run = maximise(vantrel, marker, model, false, true)) == nullptr) {
        return false;
    }
    if (notAnalysable(vantrel, outcome, *run, name, index, phenotype, model, "H2")) {
        return true;
    }
    result.addH2(name, run);
    outcome.added.emplace_back(2, run);
    runs.push_back(run);
    std::cout << std::endl;

    announce("Hypothesis H3: Linkage=Yes, LD=Yes");
    vantrel.nestedRuns = runs;
    if ((run = maximise(vantrel, marker, model, true, true)) == nullptr) {
        return false;
    }
    if (notAnalysable(vantrel, outcome, *run, name, index, phenotype, model, "H3")) {
        return true;
    }
    result.addH3(name, run);
    outcome.added.emplace_back(3, run);
    runs.push_back(run);
    checkNesting(name, model, runs);

    const Marker* mapEntry = store.getMarkerMap()->getMarkerWithName(name);
    MarkerInfo* info =
        mapEntry != nullptr ? store.getMarkerInfo()->find(mapEntry->getIndex()) : nullptr;
    if (info == nullptr) {
        std::cout << "Error: No allele statistics for marker " << name << std::endl;
        return false;
    }
    result.addMarkerName(name);
    result.addMarkerInfo(name, info);
    outcome.complete = true;
    result.printInterMediateResults(name);
    return true;
}

// The file in a side-by-side job's folder that hands the marker's outcome
// to the run.
static const char* const outcomeFileName = "marker_outcome.txt";

// Takes the outcome of a marker analysed apart into the results, as the
// marker's own analysis would have added it.
static bool takeOutcome(Vantrel& vantrel, VTResults& result, const std::string& name) {
    std::ifstream in(outcomeFileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    MarkerOutcome outcome;
    std::vector<std::pair<int, std::unique_ptr<Likelihoods>>> runs;
    if (!in || !readOutcomeText(text.str(), outcome, runs)) {
        std::cout << "Error: The runs of marker " << name
                  << " were computed, but their record could not be read back" << std::endl;
        return false;
    }
    for (auto& [hypothesis, owned] : runs) {
        vantrel.runRecords.push_back(std::move(owned));
        Likelihoods* const run = vantrel.runRecords.back().get();
        switch (hypothesis) {
            case 0:
                result.addH0(name, run);
                break;
            case 1:
                result.addH1(name, run);
                vantrel.bestH1 = run;
                break;
            case 2:
                result.addH2(name, run);
                break;
            default:
                result.addH3(name, run);
                break;
        }
    }
    if (!outcome.listedAs.empty()) {
        std::vector<std::string>& list =
            outcome.listedAs == "mendel" ? vantrel.mendelErrorMarkers : vantrel.impossibleMarkers;
        if (std::find(list.begin(), list.end(), name) == list.end()) {
            list.push_back(name);
        }
    }
    if (outcome.complete) {
        Pedigrees& store = *vantrel.pedigrees;
        const Marker* mapEntry = store.getMarkerMap()->getMarkerWithName(name);
        result.addMarkerName(name);
        result.addMarkerInfo(name, store.getMarkerInfo()->find(mapEntry->getIndex()));
    }
    return true;
}

// What a marker's four runs cost against another marker's of the same
// study: an evaluation of the likelihood grows steeply with the marker's
// alleles, and so do the searches' evaluations (on a study of 263
// pedigrees: 38, 220 and about 2,000 ms at 7, 10 and 19 alleles; 648 and
// 1,398 evaluations at 7 and 10): about the fifth power of the alleles in
// all. Other things weigh too (on 20 of those pedigrees a marker of 10
// alleles took as long as one of 12): the cores that ended markers leave
// free absorb that.
static double markerCost(const Pedigrees& store, const std::string& name) {
    const Marker* entry = store.getMarkerMap()->getMarkerWithName(name);
    const MarkerInfo* info =
        entry != nullptr ? store.getMarkerInfo()->find(entry->getIndex()) : nullptr;
    return info != nullptr ? std::pow(static_cast<double>(info->getAlleleCount()), 5.0) : 0.0;
}

// One marker's four runs as a job: apart, the runs go into a copy of the
// results that ends with the job's process, and their record into the
// job's folder, from which they are taken into the results in marker order.
static SideBySideJob markerJob(Vantrel& vantrel, VTResults& result, const std::string& phenotype,
                               int marker, const std::string& model) {
    const std::string name =
        vantrel.pedigrees->getMarkerMap()->getMarkerName(IntToString(marker - 1));
    SideBySideJob job;
    job.label = "marker " + name;
    job.cost = markerCost(*vantrel.pedigrees, name);
    job.work = [&vantrel, &result, phenotype, marker, model](bool apart) {
        MarkerOutcome outcome;
        if (!analyseMarker(vantrel, result, phenotype, marker, model, outcome)) {
            return false;
        }
        return !apart || writeTextFile(outcomeFileName, outcomeText(outcome));
    };
    job.gather = [&vantrel, &result, name](bool apart) {
        return !apart || takeOutcome(vantrel, result, name);
    };
    return job;
}

bool Vantrel::execute_analysis(std::vector<std::string> phenotypes, std::vector<int> markers,
                               std::string model) {
    std::cout << "Number of phenotypes " << phenotypes.size() << std::endl;
    for (const std::string& phenotype : phenotypes) {
        auto result = std::make_unique<VTResults>();
        result->setName(model);
        result->setPhenotypeName(phenotype);
        result->markerMap = pedigrees->getMarkerMap();
        result->modelTag = modelTagOf(model);
        if (model == "Dominant") {
            std::cout << "Dominant Vantrel analysis ..." << std::endl;
        } else if (model == "Recessive") {
            std::cout << "Recessive Vantrel analysis ..." << std::endl;
        } else {
            result->diseaseAlleleFrequency = linkageLocusFile->getLocus(0)->getAlleleFrequency(1);
            std::cout << "Model-based Vantrel analysis..." << std::endl;
        }
        std::cout << "Phenotype: " << phenotype << std::endl;
        std::vector<SideBySideJob> jobs;
        for (const int marker : markers) {
            jobs.push_back(markerJob(*this, *result, phenotype, marker, model));
        }
        // A marker starts on its share of the cores by cost, however small:
        // the engine's workers gain far less on a study of few pedigrees than
        // markers side by side do, and a marker whose cost was underrated
        // takes the cores of ended markers into its running engine.
        if (!runSideBySide(jobs, threads, "vantrel", true, 1)) {
            return false;
        }
        results.push_back(std::move(result));
    }
    return true;
}
