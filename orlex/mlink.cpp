/*
 * Runs two-point linkage analysis one marker at a time through an external engine and collects the
 * results per phenotype. MLink::run checks the request, selects markers and phenotypes, then for
 * each phenotype builds one SideBySideJob per marker. A job's work writes the marker's pedigree
 * and locus exchange files and runs UNKNOWN and then MLINK. Its gather reads the engine's result
 * file into a new MLinkMarker. Each gather sets currentMarkerIndex before reading, so the record
 * is named from selectedMarkers; records are appended to currentMarkers, which becomes one row of
 * results, while markerRecords owns every record.
 */
#include "mlink.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <system_error>

#include "commands.h"
#include "engine_exchange.h"
#include "locus_file.h"
#include "marker_info.h"
#include "marker_map.h"
#include "mlink_likelihoods.h"
#include "pedigrees.h"
#include "run_files.h"
#include "utilities.h"

// ---------------------------------------------------------------------------
// MLinkMarker

void MLinkMarker::addLikelihoods(double theta, FastlinkLikelihoods* point) {
    // points owns the block; the map and the name list hold raw pointers to the same object.
    points.emplace_back(point);
    // Keys are the doubleToString text of theta, so getLikelihoods finds a block only through the
    // same conversion.
    const std::string key = doubleToString(theta);
    likelihoodsNames.push_back(key);
    likelihoods[key] = point;
}

FastlinkLikelihoods* MLinkMarker::getLikelihoods(double theta) const {
    // Any theta whose text matches a key finds that block; an unknown theta gives null.
    const auto found = likelihoods.find(doubleToString(theta));
    return found == likelihoods.end() ? nullptr : found->second;
}

FastlinkLikelihoods* MLinkMarker::getLikelihoodWithMaxLodScore() const {
    FastlinkLikelihoods* best = nullptr;
    for (const std::string& name : likelihoodsNames) {
        // A repeated name looks up the map's later point on both visits.
        FastlinkLikelihoods* const point = likelihoods.at(name);
        if (best == nullptr || point->getLodScore() > best->getLodScore()) {
            best = point;
        }
    }
    return best;
}

std::vector<std::string> MLinkMarker::leaveOutImpossiblePedigrees() {
    if (likelihoodsNames.empty()) {
        return {};
    }
    const std::vector<std::string> ids =
        likelihoods.at(likelihoodsNames.front())->getImpossiblePedigrees();
    // With nothing impossible, the totals read from the file stand unchanged.
    if (!ids.empty()) {
        for (const auto& point : points) {
            // The first block is also trimmed, so later calls on it see the same left-out list.
            point->leaveOut(ids);
            point->setLodScore(point->keptLodScoreSum());
        }
    }
    return ids;
}

bool MLinkMarker::isAnalysed() const {
    // A marker without blocks counts as analysed; readMarkerResults rejects it afterwards for
    // having no results.
    if (likelihoodsNames.empty()) {
        return true;
    }
    const FastlinkLikelihoods& first = *likelihoods.at(likelihoodsNames.front());
    // Analysed while at least one pedigree of the first block is kept: three pedigrees with three
    // left out gives false.
    return first.getLeftOutPedigrees().size() < first.getPedigreeNames().size();
}

// ---------------------------------------------------------------------------
// The engine's two-point result file

bool readTwoPointBlocks(std::istream& input, const std::string& fileName, int pedigreeCount,
                        MLinkMarker& marker) {
    std::vector<std::unique_ptr<FastlinkLikelihoods>> blocks;
    // Blocks read before a failure are still handed to the marker, and the failure is then
    // returned.
    const bool read = readTwoPointBlocks(input, fileName, pedigreeCount, blocks);
    for (std::unique_ptr<FastlinkLikelihoods>& block : blocks) {
        const double theta = block->getRecombinationFraction();
        // Ownership passes to the marker, which keys the block by its own recombination fraction.
        marker.addLikelihoods(theta, block.release());
    }
    return read;
}

void reportUnknownMarker(const Pedigrees& store, const std::string& name) {
    std::cout << "Error: Cannot find given marker " << name << " (--marker) in the map file "
              << store.mapFileName << std::endl;
}

void reportUnknownPhenotype(const Pedigrees& store, const std::string& name) {
    // The phenotype file is named only when the store has a non-empty name for it.
    std::cout << "Error: Cannot find given phenotype " << name
              << " (--phenotype) in the pedigree file " << store.pedigreeFileName
              << (store.phenotypeFileName.empty() ? "" : " or the phenotype file ")
              << store.phenotypeFileName << std::endl;
}

// ---------------------------------------------------------------------------
// MLink

static const char* const unknownProgram = "unknownorlex";

// The recombination fractions that each marker's datafile asks MLINK for:
// theta runs from 0 by the increment while it stays below the finishing
// value, after the engine's opening evaluation at 0.5.
static constexpr double thetaIncrement = 0.02;
static constexpr double thetaFinishingValue = 0.49;

// The keys of the blocks that MLINK writes for that grid, in file order.
static std::vector<std::string> thetaGridKeys() {
    // The grid opens with the engine's evaluation at 0.5.
    std::vector<std::string> keys{doubleToString(0.5)};
    // Each theta is step times the increment, so no error accumulates: steps 0 to 24 give 0 to
    // 0.48, and step 25 gives 0.5, which is not below 0.49. That makes 26 keys in all.
    for (int step = 0; step * thetaIncrement < thetaFinishingValue; ++step) {
        keys.push_back(doubleToString(step * thetaIncrement));
    }
    return keys;
}

// An "Error: " line when the marker's blocks are not the grid's, block for
// block: a file cut at a block boundary reads without a fault, and its best
// LOD would be the best of the blocks that happen to be there.
static bool holdsTheThetaGrid(const MLinkMarker& marker, const std::string& fileName) {
    // Built once and shared by every later call.
    static const std::vector<std::string> grid = thetaGridKeys();
    const std::vector<std::string>& read = marker.likelihoodsNames;
    // Finds the first position where the keys differ, or the end of the shorter list.
    const auto [gridAt, readAt] = std::mismatch(grid.begin(), grid.end(), read.begin(), read.end());
    // True only when both lists run out together, that is, the same keys in the same order.
    if (gridAt == grid.end() && readAt == read.end()) {
        return true;
    }
    const std::string where = fileName + " for marker " + marker.getIndex();
    // The file ran out first, so it holds fewer blocks than the grid.
    if (readAt == read.end()) {
        std::cout << "Error: " << where << " holds " << read.size() << " of the " << grid.size()
                  << " recombination fractions that the engine evaluates (0.5, then 0 to "
                  << grid.back() << " by " << doubleToString(thetaIncrement)
                  << "): the file ends before theta " << *gridAt << std::endl;
    } else {
        // Either a block carries a different theta or an extra block follows the last grid point;
        // the block number is counted from 1.
        std::cout << "Error: " << where << ": block " << (readAt - read.begin()) + 1
                  << " is for theta " << *readAt << ", where the engine evaluates "
                  << (gridAt == grid.end() ? "no further theta" : "theta " + *gridAt) << std::endl;
    }
    return false;
}

// The least cores a marker's job starts on out of a budget of `threads`: a
// quarter of them, up to 4. A job spends about a third of its time in
// unknown, on one core whatever it holds, and the rest in MLINK, which takes
// all it holds; on a 263-pedigree study at --threads 8, two cores per job
// ran the markers in less CPU time than one or four.
static int leastCoresPerMarker(int threads) {
    // Examples: 8 threads give 2, 2 threads give 1 (the floor), and 32 threads give 4 (the cap).
    return std::clamp(threads / 4, 1, 4);
}

MLink::MLink(Pedigrees* store) : pedigrees(store) {}

MLink::~MLink() = default;

// Gives the number of pedigrees each block of the result file is expected to hold for that kind;
// an unknown kind gives 0, although run rejects such kinds first.
int MLink::pedigreeCount(const std::string& kind) const {
    if (kind == "basic") {
        return pedigrees->pedigreeTree->count;
    }
    if (kind == "nuclear") {
        return pedigrees->getNuclearPedigreeCount();
    }
    if (kind == "hrr") {
        return pedigrees->getHrrPedigreeCount();
    }
    if (kind == "tdt") {
        return pedigrees->getTdtPedigreeCount();
    }
    if (kind == "sibpair") {
        return pedigrees->getSibPairPedigreeCount();
    }
    return 0;
}

bool MLink::readResultsFile(const std::string& fileName, const std::string& kind) {
    std::ifstream input(fileName);
    if (!input) {
        std::cout << "Error: Unable to open stream file " << fileName << " for reading."
                  << std::endl;
        return false;
    }
    // If reading fails, the record is destroyed here and is never stored in markerRecords.
    auto marker = std::make_unique<MLinkMarker>();
    if (!readTwoPointBlocks(input, fileName, pedigreeCount(kind), *marker)) {
        return false;
    }
    // When currentMarkerIndex lies outside selectedMarkers, the record keeps an empty name.
    if (currentMarkerIndex >= 0 && currentMarkerIndex < static_cast<int>(selectedMarkers.size())) {
        marker->setIndex(selectedMarkers[currentMarkerIndex]);
    }
    // A file without blocks is reported by the caller.
    if (!marker->likelihoodsNames.empty() && !holdsTheThetaGrid(*marker, fileName)) {
        return false;
    }
    // Runs after the grid check, so pedigrees are left out only of a complete set of blocks.
    const std::vector<std::string> leftOut = marker->leaveOutImpossiblePedigrees();
    if (!leftOut.empty()) {
        warnLeftOut(*marker, leftOut);
    }
    // When every pedigree is left out, the row shows the mark instead of a LOD.
    if (!marker->isAnalysed()) {
        std::cout << std::right << std::setw(20) << marker->getIndex() << "   "
                  << noPedigreeLeftMark << std::endl;
    } else if (const FastlinkLikelihoods* best = marker->getLikelihoodWithMaxLodScore()) {
        // Later tables print at the stream's own precision and notation.
        const std::ios_base::fmtflags flags = std::cout.flags();
        // The flags and precision are saved so they can be restored after the fixed-point row.
        const std::streamsize precision = std::cout.precision();
        std::cout << std::right << std::fixed << std::setw(20) << marker->getIndex()
                  << std::setw(13) << std::setprecision(6) << best->getLodScore() << std::setw(10)
                  << std::setprecision(2) << best->getRecombinationFraction() << std::endl;
        std::cout.flags(flags);
        std::cout.precision(precision);
    }
    // currentMarkers only borrows the record; readMarkerResults relies on it being the last
    // element.
    currentMarkers.push_back(marker.get());
    // markerRecords takes ownership of the record, which lives as long as the MLink object.
    markerRecords.push_back(std::move(marker));
    return true;
}

std::string MLink::pedigreeLabel(const std::string& id) const {
    // Nuclear pedigrees are numbered on their own: a whole pedigree's
    // original id under the same number is another family's.
    const std::string original = analysisType == "nuclear" ? "" : pedigrees->getOrigPedigreeID(id);
    // Falls back to the engine id for nuclear analyses, and whenever the store returns no original
    // id.
    return original.empty() ? id : original;
}

void MLink::warnLeftOut(const MLinkMarker& marker, const std::vector<std::string>& ids) {
    // One id gives "pedigree 7 is"; several give "pedigrees 7, 9 ... they are", with each id shown
    // through pedigreeLabel.
    const char* const kind = analysisType == "nuclear" ? "nuclear pedigree" : "pedigree";
    std::cout << "Warning: Marker " << marker.getIndex() << ": the likelihood of " << kind
              << (ids.size() > 1 ? "s " : " ");
    for (size_t i = 0; i < ids.size(); ++i) {
        std::cout << (i == 0 ? "" : ", ") << pedigreeLabel(ids[i]);
    }
    std::cout << " is zero (impossible genotypes, as with a Mendelian error); "
              << (ids.size() > 1 ? "they are" : "it is") << " left out of the marker's LOD scores"
              << std::endl;
}

// Precedence: the store's onlyMarkerNames list, then every marker of the map when --marker is
// empty, and otherwise the one named marker after checking it exists.
bool MLink::selectMarkers() {
    selectedMarkers.clear();
    const MarkerMap* map = pedigrees->getMarkerMap();
    if (!pedigrees->onlyMarkerNames.empty()) {
        selectedMarkers = pedigrees->onlyMarkerNames;
        return true;
    }
    if (markerName.empty()) {
        // Map indices run from 0 to markerCount minus 1 as text; an index with no name is skipped.
        for (int index = 0; index < pedigrees->markerCount; ++index) {
            const std::string name = map->getMarkerName(IntToString(index));
            if (!name.empty()) {
                selectedMarkers.push_back(name);
            }
        }
        return true;
    }
    // An unknown --marker stops the run before any engine work.
    if (map->getMarkerWithName(markerName) == nullptr) {
        reportUnknownMarker(*pedigrees, markerName);
        return false;
    }
    selectedMarkers.push_back(markerName);
    return true;
}

bool MLink::selectPhenotypes() {
    selectedPhenotypes.clear();
    // The liability class belongs to the trait beside it and is never analysed.
    const std::vector<std::string> names = pedigrees->getTraitPhenotypeNames();
    // An empty --phenotype selects every trait phenotype, in the store's order.
    if (phenotypeName.empty()) {
        selectedPhenotypes = names;
        return true;
    }
    if (std::find(names.begin(), names.end(), phenotypeName) == names.end()) {
        reportUnknownPhenotype(*pedigrees, phenotypeName);
        return false;
    }
    selectedPhenotypes.push_back(phenotypeName);
    return true;
}

bool MLink::run(const std::string& kind, const std::string& marker, const std::string& phenotype) {
    // These fields are kept for the jobs and the writers that run after this call.
    analysisType = kind;
    markerName = marker;
    phenotypeName = phenotype;
    // Only results is reset here; the checks below can still fail after it, leaving results empty.
    results.clear();

    static const std::vector<std::string> kinds = {"basic", "nuclear", "hrr", "tdt", "sibpair"};
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
        std::cout << "Error: Unknown kind of two-point analysis: " << kind << std::endl;
        return false;
    }
    // The checks run in this order, and the first failure prints its error and returns.
    if (pedigrees->markerCount == 0) {
        std::cout << "Error: No markers to analyse: the marker map is empty" << std::endl;
        return false;
    }
    if (!pedigrees->pedigreeFileRead) {
        std::cout << "Error: No pedigree file has been read" << std::endl;
        return false;
    }
    if (!selectMarkers() || !selectPhenotypes()) {
        return false;
    }

    // Only basic and nuclear analyses print a heading.
    if (kind == "basic") {
        std::cout << "\nParametric Linkage analysis" << std::endl;
    } else if (kind == "nuclear") {
        std::cout << "\nParametric Linkage analysis for nuclear pedigrees" << std::endl;
    }

    for (const std::string& selected : selectedPhenotypes) {
        std::cout << "Phenotype: " << selected << std::endl;
        std::cout << std::right << std::setw(20) << "Marker" << std::setw(13)
                  << (kind == "nuclear" ? "NucLodHom" : "LodHom") << std::setw(10) << "Theta"
                  << std::endl;
        // The row is emptied per phenotype; gather callbacks append to it as their markers finish.
        currentMarkers.clear();
        std::vector<SideBySideJob> jobs;
        for (size_t i = 0; i < selectedMarkers.size(); ++i) {
            jobs.push_back(markerJob(selected, i));
        }
        // The cap on jobs comes from leastCoresPerMarker. A failure ends the run before this
        // phenotype's row reaches results.
        if (!runSideBySide(jobs, threads, "orlex", true, leastCoresPerMarker(threads))) {
            return false;
        }
        results.push_back(currentMarkers);
    }
    return true;
}

SideBySideJob MLink::markerJob(const std::string& phenotype, size_t number) {
    // The name is copied because the lambdas capture it by value.
    const std::string marker = selectedMarkers[number];
    SideBySideJob job;
    job.label = "marker " + marker;
    const Marker* entry = pedigrees->getMarkerMap()->getMarkerWithName(marker);
    // A marker missing from the map gets an empty index, so the skip test below catches it.
    const std::string markerIndex = entry != nullptr ? entry->getIndex() : "";
    const MarkerInfo* info = pedigrees->getMarkerInfo()->find(markerIndex);
    // The marker is skipped when it is missing from the map or the marker info, or has fewer than
    // two alleles and fewer alleles are not allowed. Its job then has no work, and its gather only
    // prints and returns true, so the run goes on.
    if (entry == nullptr || info == nullptr ||
        (info->getAlleleCount() < 2 && !fewerAllelesAllowed)) {
        job.gather = [marker](bool) {
            std::cout << "Skipping marker " << marker << ", since no informative families found"
                      << std::endl;
            return true;
        };
        return job;
    }
    if (analysisType == "nuclear" && pedigrees->nuclearPedigrees == nullptr) {
        // Built here, as the first marker's pedigree file would build it:
        // the count of its pedigrees reads each marker's results.
        pedigrees->createNuclearPedigrees();
    }
    // The engine's time per marker grew about as its alleles on a study of
    // 263 pedigrees (0.5 s at 7, 2.4 to 2.8 s at 18 and 19).
    job.cost = info->getAlleleCount();
    // Captures the strings by value; this must outlive the job.
    job.work = [this, phenotype, marker, markerIndex](bool) {
        return runMarkerEngine(phenotype, marker, markerIndex);
    };
    job.gather = [this, number, marker](bool) {
        // Must be set before the read, since readResultsFile names the new record from
        // selectedMarkers at this index.
        currentMarkerIndex = static_cast<int>(number);
        return readMarkerResults(marker);
    };
    return job;
}

bool MLink::runMarkerEngine(const std::string& phenotype, const std::string& marker,
                            const std::string& markerIndex) {
    // Only a warning: the marker is analysed anyway.
    if (fewerAllelesAllowed && fewerAllelesThanLocusFile(*pedigrees, markerIndex)) {
        warnOfFewerAlleles(marker);
    }
    // The pedigree file is written first; the locus file is not attempted if it fails.
    if (!writePedigreeFile(phenotype, markerIndex, marker) ||
        !writeLocusFile(markerIndex, marker)) {
        return false;
    }
    const bool verbose = pedigrees->verbose;
    // Loops are broken after the pedigree file is written and before any engine program runs.
    if (pedigrees->hasLoops && !pedigrees->break_loops(false, verbose)) {
        return false;
    }
    // A result left by the previous marker must never pass for this one's.
    std::remove(engine_file::outfile);
    // The engine shares the marker's pedigrees (unknown) and recombination
    // fractions (mlink) out over the cores this job has, so a marker alone
    // at the end of a run, or a study of fewer markers than cores, still
    // keeps them busy.
    const EngineCores cores;
    // Both engine programs get the same workers switch.
    const std::string workers = engineWorkersSwitch(cores.count());
    // UNKNOWN must succeed before MLINK runs on its output.
    if (!runEngine("UNKNOWN", "unknown", unknownProgram + workers)) {
        return false;
    }
    // slow chooses the other MLINK build.
    const std::string mlinkProgram = slow ? "mlinkorlexslow" : "mlinkorlex";
    return runEngine("MLINK", "mlink", mlinkProgram + workers);
}

bool MLink::readMarkerResults(const std::string& marker) {
    std::error_code error;
    // A missing file and a file without blocks are reported alike, each after
    // reportFullEngineDisk.
    if (!std::filesystem::exists(engine_file::outfile, error)) {
        reportFullEngineDisk();
        std::cout << "Error: The engine left no results in " << engine_file::outfile
                  << " for marker " << marker << std::endl;
        return false;
    }
    if (!readResultsFile(engine_file::outfile, analysisType)) {
        return false;
    }
    // back() is the record that readResultsFile has just appended.
    if (currentMarkers.back()->likelihoodsNames.empty()) {
        reportFullEngineDisk();
        std::cout << "Error: The engine left no results in " << engine_file::outfile
                  << " for marker " << marker << std::endl;
        return false;
    }
    return true;
}

bool fewerAllelesThanLocusFile(const Pedigrees& pedigrees, const std::string& markerIndex) {
    const MarkerInfo* info = pedigrees.getMarkerInfo()->find(markerIndex);
    // Locus 0 is the trait, so map index "3" is locus 4; without a locus file the answer is false.
    const Locus* locus = pedigrees.linkageLocusFile != nullptr
                             ? pedigrees.linkageLocusFile->getLocus(stringToInt(markerIndex) + 1)
                             : nullptr;
    // A marker with no info counts as having no alleles, so any locus that defines alleles counts
    // as having more.
    const int present = info != nullptr ? info->getAlleleCount() : 0;
    return locus != nullptr && present < locus->getNumberOfAlleles();
}

void warnOfFewerAlleles(const std::string& markerName) {
    std::cout << "Warning: Pedigree file contains less alleles than defined in linkage data "
                 "file for marker "
              << markerName << " (analyzing anyway)" << std::endl;
}

bool MLink::writePedigreeFile(const std::string& phenotype, const std::string& markerIndex,
                              const std::string& marker) {
    const bool verbose = pedigrees->verbose;
    if (verbose) {
        std::cout << "Writing needed " << engine_file::pedfile << " for marker " << marker
                  << std::endl;
    }
    // Without a trait locus the locus file step reports the fault.
    const Locus* trait = pedigrees->linkageLocusFile->getLocus(0);
    // With a trait locus, the store plans the trait columns for the phenotype; otherwise the
    // phenotype column stands alone.
    const std::vector<std::string> phenotypes =
        trait != nullptr ? pedigrees->getTraitColumnPlan(phenotype, *trait)
                         : std::vector<std::string>{phenotype};
    // The file carries the single marker in work.
    const std::vector<std::string> markers{markerIndex};
    const bool nuclear = analysisType == "nuclear";
    const bool written =
        nuclear ? pedigrees->writeNuclearPedigreeFile(engine_file::pedfile, phenotypes, markers)
                : pedigrees->writePedigreeFile(engine_file::pedfile, phenotypes, markers);
    // Pedigrees are counted after the write, so a file that holds no pedigree fails.
    const int count =
        nuclear ? pedigrees->getNuclearPedigreeCount() : pedigrees->pedigreeTree->count;
    const bool ok = written && count >= 1;
    if (verbose) {
        std::cout << (ok ? "...done" : "...failed") << std::endl;
    }
    // The writer names its own open failure.
    if (written && count < 1) {
        std::cout << "Error: No pedigrees to analyse for marker " << marker << std::endl;
    }
    return ok;
}

bool MLink::writeLocusFile(const std::string& markerIndex, const std::string& marker) {
    const LinkageLocusFile& store = *pedigrees->linkageLocusFile;
    const Locus* trait = store.getLocus(0);
    const Locus* locus = store.getMarkerLocus(markerIndex);
    // Both loci are checked before any file is written.
    if (trait == nullptr || locus == nullptr) {
        std::cout << "Error: The LINKAGE locus model has no "
                  << (trait == nullptr ? "trait locus" : "locus for marker " + marker) << std::endl;
        return false;
    }
    const bool verbose = pedigrees->verbose;
    if (verbose) {
        std::cout << "Writing needed " << engine_file::datafile << " for marker " << marker
                  << std::endl;
    }
    const auto file = LinkageLocusFile::engineDatafile(LinkageLocusFile::mlinkProgram,
                                                       store.getXlinked(), {1, 2});
    // The datafile gets copies of the trait and marker loci, in that order.
    file->addLocus(new Locus(trait));
    file->addLocus(new Locus(locus));
    // These settings must produce the grid that holdsTheThetaGrid checks after the run, built from
    // the same constants.
    file->setRecombinationVaried(1);
    file->setIncrement(thetaIncrement);
    file->setFinishingValue(thetaFinishingValue);
    file->addRecombinationFraction(0.0);
    const bool written = file->writeLocusFile(engine_file::datafile, {});
    if (verbose) {
        std::cout << (written ? "...done" : "...failed") << std::endl;
    }
    return written;
}

bool MLink::runEngine(const std::string& program, const std::string& label,
                      const std::string& command) {
    const bool verbose = pedigrees->verbose;
    if (verbose) {
        std::cout << "Running external program " << label << " to create " << engine_file::outfile;
    }
    // A failure leaves the verbose line without its "...done".
    if (!runEngineProgram(program, command, verbose)) {
        return false;
    }
    if (verbose) {
        std::cout << "...done" << std::endl;
    }
    return true;
}
