/*
 * Drives a whole run over one shared Pedigrees store. readInputFiles first refuses bad options and
 * output names and marks engine files as checked. It then copies the settings into the store and
 * reads the map, pedigrees, phenotypes, marker selection, model and locus data, checking the model
 * against the data. run() then builds the HRR, singlepoint (basic, then nuclear) and multipoint
 * analyses over that store, in that order. writeResults tries every result file before reporting
 * failure, and cleanUp removes engine files only once the check has passed.
 */
#include "orlex.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "locus_file.h"
#include "run_files.h"
#include "utilities.h"

// Always returns false, so callers can write `return failed(...)` or `check || failed(...)`.
static bool failed(const std::string& message) {
    std::cout << "Error: " << message << std::endl;
    return false;
}

// The one store is made here and lent through get() to each analysis object built later.
Orlex::Orlex() : pedigrees(std::make_unique<Pedigrees>()) {}

Orlex::~Orlex() = default;

std::string Orlex::welcome() {
    // A rule of 79 dashes frames the banner above and below.
    const std::string rule(79, '-');
    return rule + "\n" +
           "orlex - parametric linkage analysis of pedigree data\n"
           "Version 1.0.0\n"
           "Part of the orlex and vantrel package; likelihoods by the FASTLINK engine\n"
           "Report faults, with the command line used, to the package's issue tracker\n" +
           rule + "\n";
}

// The input files given on the command line, with the option naming each.
std::vector<std::pair<std::string, std::string>> Orlex::givenInputFiles() const {
    // Only the files whose option was given are listed, each with the option that named it, in a
    // fixed order.
    std::vector<std::pair<std::string, std::string>> files;
    const auto add = [&files](bool given, const char* option, const std::string& name) {
        if (given) {
            files.emplace_back(option, name);
        }
    };
    add(pedigreeFileGiven, "--ped", pedigreeFile);
    add(mapFileGiven, "--map", mapFile);
    add(phenotypeFileGiven, "--phen", phenotypeFile);
    add(modelFileGiven, "--model", modelFile);
    add(locusFileGiven, "--dat", locusFile);
    add(onlyMarkersGiven, "--onlymarkers", onlyMarkersFile);
    return files;
}

std::vector<std::string> Orlex::outputFiles() const {
    std::vector<std::string> files;
    // These names are checked against the inputs before the run, and their leftovers are removed.
    // They must match the names the writers build: for example, the base "_singlepoint" plus
    // "_by_family" and ".out" in writeSinglepointResults.
    const auto add = [this, &files](const std::string& suffix) {
        files.push_back(outputPrefix + suffix);
    };
    if (statistics) {
        for (const char* suffix :
             {"_markerinfo_statistics.info", "_hrr_markerinfo_statistics.info",
              "_tdt_markerinfo_statistics.info", "_sib_pair_markerinfo_statistics.info",
              "_pedigree_statistics.info", "_genotype_statistics.info",
              "_number_of_hrr_tdt_sibpair_peds.info"}) {
            add(suffix);
        }
    }
    if (hrrAnalysis) {
        add("_hrr.out");
        add("_hrr.ps");
    }
    if (singlepointAnalysis) {
        std::vector<std::string> bases{"_singlepoint"};
        if (nuclearAnalysis) {
            // The nuclear files are listed only with singlepoint, matching writeResults, which
            // writes them only after the basic analysis.
            bases.emplace_back("_singlepoint_nuc");
        }
        for (const std::string& base : bases) {
            add(base + ".out");
            add(base + ".ps");
            if (byFamily) {
                add(base + "_by_family.out");
            }
            if (singlepointCurves) {
                add(base + "_curves.out");
                add(base + "_curves.ps");
            }
            if (hlodAnalysis) {
                add(base + "_het.out");
                add(base + "_het.ps");
            }
        }
    }
    if (multipointAnalysis) {
        add("_multipoint.out");
        add("_multipoint.ps");
        add("_multipoint_het.out");
        // The multipoint het file is always listed, but the by-family file only with byFamily, as
        // in writeMultipointResults.
        if (byFamily) {
            add("_multipoint_by_family.out");
        }
    }
    if (hrrAnalysis || singlepointAnalysis) {
        // Same condition as the summary write in writeResults: an HRR or a basic singlepoint
        // analysis.
        add("_summary.out");
    }
    return files;
}

void Orlex::cleanUp() const {
    // Before the check, any engine file in the working directory was the
    // user's; after it, only this run can have made them.
    if (engineFilesChecked) {
        delete_intermediate_files();
    }
}

bool Orlex::checkOptions() const {
    // Sib pair alone passes this check, although run() only warns for it.
    if (!hrrAnalysis && !sibpairAnalysis && !singlepointAnalysis && !multipointAnalysis) {
        return failed(
            "No analysis selected: give --singlepoint, --multipoint, --hrrrand or --sibpair");
    }
    // Refuses a phenotype name equal to the liability class column's name.
    if (phenotypeName == liabilityClassPhenotype) {
        return failed(std::string(liabilityClassPhenotype) +
                      " is the liability class of the trait beside it, not a phenotype to "
                      "analyse: name an affection phenotype with --phenotype");
    }
    if (frequencyType != "a" && frequencyType != "f" && frequencyType != "u") {
        return failed("Unknown allele frequency type \"" + frequencyType +
                      "\" given with --freq: use a, f or u");
    }
    // Type u needs a locus file, because the marker frequencies come from it.
    if (frequencyType == "u" && !locusFileGiven) {
        return failed(
            "Allele frequency type u takes the marker allele frequencies from a LINKAGE locus "
            "file: give one with --dat");
    }
    return true;
}

bool Orlex::checkInputNames() const {
    return checkInputsAreNotEngineFiles(givenInputFiles());
}

bool Orlex::checkOutputs() const {
    return checkOutputFiles(outputFiles(), givenInputFiles());
}

// Called in readInputFiles before any file is read, so every setting is in the store before its
// readers run.
void Orlex::copySettingsIntoStore() {
    pedigrees->outputPrefix = outputPrefix;
    pedigrees->affectionStatusColumn = affectionStatus;
    pedigrees->linkageFormat = postMakeped;
    pedigrees->liabilityClassColumn = liabilityClass;
    pedigrees->xlinked = xlinked;
    pedigrees->verbose = verbose;
    pedigrees->singlepointCurves = singlepointCurves;
    pedigrees->frequencyType = frequencyType;
    pedigrees->trimRequested = trim;
    if (modelFileGiven) {
        pedigrees->modelFileName = modelFile;
    }
    if (phenotypeFileGiven) {
        pedigrees->phenotypeFileName = phenotypeFile;
    }
    if (locusFileGiven) {
        pedigrees->linkageLocusFileName = locusFile;
    }
}

bool Orlex::readPedigrees() {
    // Where the reader's Error line names the file and the line, it is the
    // only one.
    if (postMakeped) {
        if (pedigrees->readPedigreeFile(pedigreeFile)) {
            return true;
        }
        // When the reader's own Error line already named the file, failed is skipped, yet the
        // expression is still false: !true gives false.
        return !pedigrees->failureNamedFile && failed("Reading the pedigree file " + pedigreeFile +
                                                      " failed" + pedigrees->familyErrorsNote());
    }
    if (pedigrees->readAndConvertPreToLinkage(pedigreeFile)) {
        return true;
    }
    // Mendelian errors found during conversion end the read with only this note; no second Error
    // line is printed.
    if (pedigrees->mendelianErrorsFound) {
        // The refusal's Error line said how to go on; this is what that way gives.
        std::cout << "On the converted file, orlex leaves each pedigree out of the analysis of "
                     "every marker at which it has a Mendelian error; the other markers keep it."
                  << std::endl;
        return false;
    }
    return !pedigrees->failureNamedFile &&
           failed("Reading and converting the pre-MAKEPED pedigree file " + pedigreeFile +
                  " failed" + pedigrees->familyErrorsNote());
}

bool Orlex::generateLocusModel() {
    // Set before building, so a later liability-class refusal names the model file as the trait
    // locus source.
    traitLocusSource = "the model file " + modelFile;
    return pedigrees->makeLinkageLocusFile() ||
           failed("Generating the LINKAGE locus file from the model failed");
}

bool Orlex::readLocusModel() {
    // With no locus file given, or an empty name, the locus file is always built from the model.
    if (!locusFileGiven || locusFile.empty()) {
        return generateLocusModel();
    }
    pedigrees->linkageLocusFile->setMarkerMap(pedigrees->getMarkerMap());
    if (pedigrees->linkageLocusFile->readLocusFile(locusFile)) {
        traitLocusSource = "the LINKAGE locus file " + locusFile;
        const int loci = pedigrees->linkageLocusFile->getNumberOfLoci();
        // Worked case: a map of 10 markers needs 11 loci, the trait locus plus one per marker.
        if (loci != pedigrees->markerCount + 1) {
            return failed("The LINKAGE locus file " + locusFile + " has " + IntToString(loci) +
                          " loci, but the map file " + mapFile + " has " +
                          IntToString(pedigrees->markerCount) +
                          " markers: a trait locus and one locus per marker are needed (" +
                          IntToString(pedigrees->markerCount + 1) + " loci)");
        }
        // Only with --freq u do the alleles keep the numbers the file's
        // frequencies belong to.
        return frequencyType == "u" || pedigrees->useCountedMarkerFrequencies();
    }
    // A file that was read and refused is the user's to correct; one that
    // could not be read at all may only be misnamed.
    const std::string whatBefell =
        pedigrees->linkageLocusFile->contentRejected() ? "was rejected" : "could not be read";
    // With type u there is nothing to fall back on, since the frequencies can only come from this
    // file.
    if (frequencyType == "u") {
        return failed("Allele frequency type u needs the LINKAGE locus file " + locusFile +
                      ", which " + whatBefell +
                      ": correct the file, or count the marker allele frequencies from the "
                      "pedigrees with --freq a (or --freq f)");
    }
    if (!modelFileGiven || modelFile.empty()) {
        return failed("The LINKAGE locus file " + locusFile + " " + whatBefell +
                      " and no model file was given: correct the file, or give the disease "
                      "model with --model");
    }
    // The failed read may have left a header and loci behind.
    delete pedigrees->linkageLocusFile;
    pedigrees->linkageLocusFile = new LinkageLocusFile();
    std::cout << "Warning: The LINKAGE locus file " << locusFile << " " << whatBefell
              << "; building it from the model file " << modelFile << " instead" << std::endl;
    // Falls back to the model with a fresh locus file object and only a Warning line.
    return generateLocusModel();
}

bool Orlex::checkLocusModel() const {
    // Non-X-linked data skip this check.
    if (!xlinked) {
        return true;
    }
    return pedigrees->linkageLocusFile->hasSexLinkedTraitLocus() ||
           failed(
               "X-linked data (--xlinked) need a sex-linked disease model with male "
               "penetrances, and the " +
               std::string(locusFileGiven ? "LINKAGE locus file" : "model") + " has none");
}

// A pedigree file whose classes the trait locus does not have would make the
// engine read every later column one token off.
bool Orlex::checkLiabilityClasses() const {
    const Locus* trait = pedigrees->linkageLocusFile->getLocus(0);
    // With no trait locus at index 0 there is nothing to compare, so the check passes.
    return trait == nullptr || pedigrees->checkLiabilityClasses(*trait, traitLocusSource);
}

// The phenotypes analysed with an affection locus reach the engine as
// affection statuses: a value other than 1 or 2 (a quantitative phenotype of
// the phenotype file, say) crashes it. The association tests start no engine.
bool Orlex::checkAffectionValues() const {
    const bool engineRuns =
        singlepointAnalysis || nuclearAnalysis || hlodAnalysis || multipointAnalysis;
    const Locus* trait = pedigrees->linkageLocusFile->getLocus(0);
    // Passes when no engine runs, when there is no trait locus, or when the trait is not an
    // affection locus.
    return !engineRuns || trait == nullptr || trait->type != Locus::affectionType ||
           pedigrees->checkAffectionValues(phenotypeName);
}

bool Orlex::readInputFiles() {
    if (!pedigreeFileGiven) {
        return failed("Pedigree file is not set");
    }
    if (!mapFileGiven) {
        return failed("Map file is not set");
    }
    if (!modelFileGiven && !locusFileGiven) {
        return failed("Model file or Linkage locus file must be given");
    }
    // Short-circuits at the first failed check. engineFilesChecked is set only after all of them
    // pass, so cleanUp never removes engine files that were present before the run.
    if (!checkOptions() || !checkInputNames() || !checkOutputs() || !refuseExistingEngineFiles()) {
        return false;
    }
    engineFilesChecked = true;
    // Leftovers are looked for under the same names the run is about to write.
    removeLeftoverTemporaries(outputFiles());
    std::cout << "prefix: " << outputPrefix << std::endl;
    copySettingsIntoStore();

    if (mapFile.empty()) {
        return failed("The map file name is empty");
    }
    if (!pedigrees->readMapFile(mapFile)) {
        return failed("Reading the map file " + mapFile + " failed");
    }
    if (!readPedigrees()) {
        return false;
    }
    // Statistics the user asked for and did not get fail the run.
    if (statistics && !pedigrees->writeStatistics()) {
        return failed("Writing the statistics files (--stats) failed");
    }
    if (phenotypeFileGiven && !phenotypeFile.empty() &&
        !pedigrees->readPhenotypeFile(phenotypeFile)) {
        return failed("Reading the phenotype file " + phenotypeFile + " failed");
    }
    if (onlyMarkersGiven && !onlyMarkersFile.empty() &&
        !pedigrees->readOnlyMarkersFile(onlyMarkersFile)) {
        return failed("Reading the marker selection file " + onlyMarkersFile + " failed");
    }
    // The frequencies of the locus file belong to the alleles by their
    // numbers: merged or renumbered, an allele would take another's.
    const bool givenFrequencies = frequencyType == "u";
    if (!givenFrequencies) {
        // Allele collapsing and the new allele names are only used when frequencies are counted
        // from the pedigrees.
        pedigrees->collapseAlleles();
        pedigrees->useNewAlleleNames = true;
    }
    if (modelFileGiven && !modelFile.empty() && !pedigrees->readModelFile(modelFile)) {
        return failed("Reading the model file " + modelFile + " failed");
    }
    // Runs in order and stops at the first failure. The allele checks come only with type u, and
    // the engine file limits only when both singlepoint and nuclear analyses will run.
    if (!readLocusModel() ||
        (givenFrequencies && (!pedigrees->checkDeclaredAlleles() ||
                              !pedigrees->checkCarriedAllelesHaveFrequencies())) ||
        !checkLocusModel() || !pedigrees->checkEngineLimits() ||
        (singlepointAnalysis && nuclearAnalysis && !pedigrees->checkEngineFileLimits(true)) ||
        !checkLiabilityClasses() || !checkAffectionValues()) {
        return false;
    }
    std::cout << "Done reading input files." << std::endl;
    return true;
}

bool Orlex::runSinglepoint() {
    // Fewer alleles are allowed only when the frequency type was given explicitly and is u.
    const bool fewerAlleles = frequencyTypeGiven && frequencyType == "u";
    basicMLink = std::make_unique<MLink>(pedigrees.get());
    basicMLink->slow = slow;
    basicMLink->threads = threads;
    basicMLink->fewerAllelesAllowed = fewerAlleles;
    if (!basicMLink->run("basic", markerName, phenotypeName)) {
        return false;
    }
    // HLODs are maximized right after each successful run, and the result writers read them from
    // the same MLink object.
    if (hlodAnalysis) {
        basicMLink->maximizeHLod();
    }
    if (!nuclearAnalysis) {
        return true;
    }
    // The nuclear analysis always runs the ordinary engine build.
    nuclearMLink = std::make_unique<MLink>(pedigrees.get());
    nuclearMLink->fewerAllelesAllowed = fewerAlleles;
    nuclearMLink->threads = threads;
    if (!nuclearMLink->run("nuclear", markerName, phenotypeName)) {
        return false;
    }
    if (hlodAnalysis) {
        nuclearMLink->maximizeHLod();
    }
    return true;
}

bool Orlex::runHrr() {
    // The store is lent to the HRR analysis, which reads the marker and phenotype names given on
    // the command line.
    hrr = std::make_unique<Hrr>(pedigrees.get());
    hrr->quiet = quiet;
    return hrr->run(markerName, phenotypeName);
}

bool Orlex::runMultipoint() {
    linkmap = std::make_unique<Linkmap>(pedigrees.get());
    linkmap->slow = slow;
    linkmap->threads = threads;
    linkmap->fewerAllelesAllowed = frequencyTypeGiven && frequencyType == "u";
    // An empty phenotype name leaves phenotypeGiven unset, so the multipoint analysis keeps its
    // own choice.
    if (!phenotypeName.empty()) {
        linkmap->phenotypeName = phenotypeName;
        linkmap->phenotypeGiven = true;
    }
    linkmap->windowSize = windowSize;
    linkmap->steps = steps;
    if (!linkmap->run()) {
        return false;
    }
    // HLODs are counted only after a successful run.
    linkmap->countHLods();
    return true;
}

bool Orlex::writeMultipointResults() {
    if (!multipointAnalysis || !linkmap || !linkmap->resultsPresent) {
        // Absent or empty multipoint results count as written, so they never fail writeResults.
        return true;
    }
    const std::string base = outputPrefix + "_multipoint";
    // Each writer sits left of &&, so every file is tried even after one fails.
    bool written = linkmap->writeResults(base + ".out");
    written = linkmap->writeResultsPostScript(base) && written;
    written = linkmap->writeHLodResults(base + "_het") && written;
    if (byFamily) {
        written = linkmap->writeHLodResultsByFamily(base + "_by_family") && written;
    }
    return written;
}

bool Orlex::run() {
    // The analyses run in the order HRR, singlepoint, multipoint, and the first failure stops the
    // rest.
    if (hrrAnalysis && !runHrr()) {
        return false;
    }
    if (singlepointAnalysis && !runSinglepoint()) {
        return false;
    }
    if (multipointAnalysis && !runMultipoint()) {
        return false;
    }
    if (sibpairAnalysis) {
        std::cout << "Warning: Sib pair linkage analysis (--sibpair) is not available: nothing "
                     "is run for it"
                  << std::endl;
    }
    return true;
}

bool Orlex::writeResults() {
    // A file that cannot be written ends the run with status 255 after every
    // other file is tried, so that each lost one gets its Error line; the
    // run then puts none of its results in place of the earlier run's.
    bool allWritten = true;
    if (hrr != nullptr) {
        allWritten = hrr->writeGenotypeAndAlleleCounts(outputPrefix + "_hrr") && allWritten;
    }
    if (basicMLink) {
        allWritten = writeSinglepointResults(*basicMLink, "_singlepoint") && allWritten;
        if (nuclearAnalysis && nuclearMLink) {
            allWritten = writeSinglepointResults(*nuclearMLink, "_singlepoint_nuc") && allWritten;
        }
    }
    allWritten = writeMultipointResults() && allWritten;
    // The summary is written when an HRR or a basic singlepoint analysis exists, the same
    // condition outputFiles uses to list it.
    if (basicMLink != nullptr || hrr != nullptr) {
        allWritten = writeSummaryFile(outputPrefix + "_summary") && allWritten;
    }
    // A report the pedigree checks could not write is as lost as a result
    // file; its "Error: " line was printed when it was lost.
    return allWritten && !pedigrees->reportFileLost;
}

bool Orlex::writeSinglepointResults(MLink& mlink, const std::string& suffix) {
    // The suffixes added here must stay equal to those in outputFiles, or the pre-run checks would
    // cover other names.
    const std::string base = outputPrefix + suffix;
    bool written = mlink.writeResultsFile(base);
    if (byFamily) {
        written = mlink.writeResultsByFamilyFile(base + "_by_family") && written;
    }
    if (singlepointCurves) {
        written = mlink.writeAllLODScoresFile(base + "_curves") && written;
    }
    if (hlodAnalysis) {
        // The .out grid and the .ps histograms of the HLODs share the base "_het".
        written = mlink.writeHLodFile(base + "_het") && written;
        written = mlink.writeHLodPostscript(base + "_het") && written;
    }
    return written;
}
