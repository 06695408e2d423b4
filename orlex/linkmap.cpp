/*
 * Runs multipoint linkage analysis for each chosen trait phenotype. It slides a window of
 * consecutive markers along the selected markers and, for every window, runs the engine once per
 * trait position, from before the first marker to after the last. run picks markers and
 * phenotypes, bounds the window size and step count, and hands over to execute_analysis, which
 * turns each window into jobs for runSideBySide. A job's work writes the pedigree and locus
 * datafiles and runs the engine; its gather reads the output, checks each evaluation's printed
 * thetas against the places the datafile asked for, and at the window's last trait position sets
 * the window's reference likelihood. Parsed runs are owned by runs, while results and windowKeys
 * keep them per phenotype and window, in window order.
 */
#include "linkmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <numeric>
#include <sstream>
#include <system_error>

#include "commands.h"
#include "engine_exchange.h"
#include "locus_file.h"
#include "marker_info.h"
#include "marker_map.h"
#include "mlink.h"
#include "pedigrees.h"
#include "run_files.h"
#include "utilities.h"

// clampWindowAndSteps puts these in place of a window size of 1 or less and of a step count of 0
// or less.
static constexpr int defaultWindowSize = 3;
static constexpr int defaultSteps = 5;
// The engine's LINKMAP build holds the trait and the window's markers.
static constexpr int largestWindowSize = orlexEngineLimits.loci - 1;
// Each evaluation's place is checked against the engine's print of it,
// which has three decimals: beyond 500 steps neighbouring places on the
// widest interval, theta 0.5 down to 0, lie closer than that print can tell
// apart.
static constexpr int largestSteps = 500;
// The engine takes a recombination fraction below this for 0: a step of the
// trait smaller than it would never move the trait, and LINKMAP would not end.
static constexpr double engineZeroFraction = 1e-6;
// The engine's print of a recombination fraction: three decimals.
static constexpr double printedFractionHalfUnit = 0.0005;
// Ten times the default: from here on the run's engine evaluations are
// counted out before they start.
static constexpr int manySteps = 10 * defaultSteps;

Linkmap::Linkmap(Pedigrees* store) : pedigrees(store) {}

Linkmap::~Linkmap() = default;

// Joins the marker names, each followed by one blank, into the key that names a window in results
// and messages: {"D1","D2"} gives "D1 D2 ", so printers drop the last character.
static std::string windowKeyOf(const std::vector<std::string>& names) {
    return std::accumulate(
        names.begin(), names.end(), std::string(),
        [](std::string key, const std::string& name) { return std::move(key) + name + " "; });
}

// Fills markerNumbers with locus numbers of the locus file, where locus 0 is the trait and the
// marker with index string i is locus i + 1. It always returns true, so run tells an empty
// selection by markerNumbers alone.
bool Linkmap::selectMarkers(std::vector<int>& markerNumbers) const {
    const MarkerMap& map = *pedigrees->getMarkerMap();
    std::vector<int> candidates;
    // Without a name list, every marker locus from 1 to the locus count minus 1 is a candidate, in
    // locus-file order; with one, the names' order is kept and names missing from the map are
    // dropped.
    if (pedigrees->onlyMarkerNames.empty()) {
        for (int i = 1; i < pedigrees->linkageLocusFile->getNumberOfLoci(); ++i) {
            candidates.push_back(i);
        }
    } else {
        for (const std::string& name : pedigrees->onlyMarkerNames) {
            const Marker* marker = map.getMarkerWithName(name);
            if (marker == nullptr) {
                std::cout << "Warning: Marker " << name << " is not in the map...SKIPPING!"
                          << std::endl;
                continue;
            }
            candidates.push_back(stringToInt(marker->getIndex()) + 1);
        }
    }
    for (const int number : candidates) {
        const std::string index = IntToString(number - 1);
        const MarkerInfo* info = pedigrees->getMarkerInfo()->find(index);
        // A marker with fewer than two alleles is kept only when fewerAllelesAllowed is set; a
        // marker without MarkerInfo counts as having too few.
        if (fewerAllelesAllowed && fewerAllelesThanLocusFile(*pedigrees, index)) {
            warnOfFewerAlleles(map.getMarkerName(index));
        }
        if ((info != nullptr && info->getAlleleCount() > 1) || fewerAllelesAllowed) {
            markerNumbers.push_back(number);
        } else {
            std::cout << "Warning: Marker " << map.getMarkerName(index)
                      << " has less than 2 alleles...SKIPPING!" << std::endl;
        }
    }
    return true;
}

// Selects either all trait phenotypes of the pedigrees or only phenotypeName when one was given. A
// given name that is not among them leaves selected empty, so the second error follows as well.
bool Linkmap::selectPhenotypes(std::vector<std::string>& selected) const {
    const std::vector<std::string> names = pedigrees->getTraitPhenotypeNames();
    if (!phenotypeGiven) {
        selected = names;
    } else if (std::find(names.begin(), names.end(), phenotypeName) != names.end()) {
        selected.push_back(phenotypeName);
    } else {
        std::cout << "Error: Phenotype " << phenotypeName << " not found!" << std::endl;
    }
    if (selected.empty()) {
        std::cout << "Error: No phenotypes to orlex...! None of the pedigree file "
                  << pedigrees->pedigreeFileName << " is left to analyse" << std::endl;
        return false;
    }
    return true;
}

// Order matters: a window size of 1 or less first becomes 3 and is then capped at the marker
// count, so with two markers it ends at 2. Out-of-range values are corrected with a warning, while
// a window or step count beyond the engine's limits stops the run with false.
bool Linkmap::clampWindowAndSteps(int markerCount, int phenotypeCount) {
    if (windowSize <= 1) {
        std::cout << "Warning: Multipoint window size must be > 1! Setting window size to 3."
                  << std::endl;
        windowSize = defaultWindowSize;
    }
    if (windowSize > markerCount) {
        std::cout << "Warning: Multipoint window size cannot be more than number of markers! "
                  << "Setting window size to " << markerCount << std::endl;
        windowSize = markerCount;
    }
    // No evaluation, or a negative count, would leave the interval unexplored.
    if (steps <= 0) {
        std::cout << "Warning: Multipoint steps must be > 0! Setting steps to " << defaultSteps
                  << "." << std::endl;
        steps = defaultSteps;
    }
    if (windowSize > largestWindowSize) {
        std::cout << "Error: Multipoint window size " << windowSize
                  << " (--wsize) is more than the engine's LINKMAP build takes: it holds "
                  << largestWindowSize + 1 << " loci, the trait and at most " << largestWindowSize
                  << " markers" << std::endl;
        return false;
    }
    if (steps > largestSteps) {
        std::cout << "Error: Multipoint steps " << steps << " (--steps) are more than "
                  << largestSteps
                  << ": the engine prints the places of its evaluations with three decimals, "
                     "and the places of further steps could not be checked against that print"
                  << std::endl;
        return false;
    }
    // For example, 10 markers, a window of 3 and 60 steps over one phenotype give 8 windows of 60
    // + 3 * 61 = 243 evaluations, 1944 in all, against 23 per window at the default.
    if (steps > manySteps) {
        // Steps evaluations at the first trait position of a window and up to
        // one more at each later one, in every window of every phenotype.
        const long long windows = markerCount - windowSize + 1;
        const long long perWindow =
            steps + static_cast<long long>(windowSize) * (static_cast<long long>(steps) + 1);
        const long long perDefaultWindow = defaultSteps + windowSize * (defaultSteps + 1);
        std::cout << "Warning: Multipoint steps " << steps << " (--steps) ask the engine for up to "
                  << windows * perWindow * phenotypeCount << " evaluations: " << perWindow
                  << " in each of " << windows << " windows for each of " << phenotypeCount
                  << " phenotypes, where the default of " << defaultSteps << " steps asks for "
                  << perDefaultWindow << std::endl;
    }
    return true;
}

// A single marker is no failure: the run succeeds with resultsPresent false. Every other refusal,
// from markers, phenotypes, window size or the engine runs, returns false.
bool Linkmap::run() {
    if (pedigrees->linkageLocusFile->getLocus(0) == nullptr) {
        std::cout << "Error: The LINKAGE locus model has no trait locus" << std::endl;
        return false;
    }
    std::vector<int> markerNumbers;
    selectMarkers(markerNumbers);
    if (markerNumbers.empty()) {
        std::cout << "Error: No markers to orlex...! None of the map file "
                  << pedigrees->mapFileName << " is left to analyse (see the warnings above)"
                  << std::endl;
        return false;
    }
    if (markerNumbers.size() == 1) {
        std::cout << "Too few markers to orlex...!" << std::endl;
        resultsPresent = false;
        return true;
    }
    std::vector<std::string> selected;
    if (!selectPhenotypes(selected)) {
        return false;
    }
    if (!clampWindowAndSteps(static_cast<int>(markerNumbers.size()),
                             static_cast<int>(selected.size()))) {
        return false;
    }
    // The runs follow the locus model's sex link, as the two-point runs do.
    const bool modelXlinked = pedigrees->linkageLocusFile->getXlinked() == 1;
    // Only a warning: make_datafile passes the locus file's own sex link to every engine datafile.
    if (modelXlinked != pedigrees->xlinked) {
        std::cout << "Warning: The LINKAGE locus model is "
                  << (modelXlinked ? "sex-linked" : "not sex-linked") << " but --xlinked was "
                  << (pedigrees->xlinked ? "given" : "not given")
                  << ": the multipoint runs follow the locus model" << std::endl;
    }
    if (!execute_analysis(selected, markerNumbers)) {
        return false;
    }
    resultsPresent = true;
    return true;
}

// For each phenotype, builds every window's jobs and runs them all through runSideBySide. Only if
// that succeeds does it file the phenotype's windows under results and windowKeys; a failure stops
// before later phenotypes.
bool Linkmap::execute_analysis(std::vector<std::string> selectedPhenotypes,
                               std::vector<int> markerNumbers) {
    std::cout << "Multipoint linkage analysis...\n"
              << std::string(78, '=') << "\nMultipoint window size " << windowSize
              << "\nNumber of phenotypes " << selectedPhenotypes.size() << "\nNumber of markers    "
              << markerNumbers.size() << std::endl;
    // Windows start at each marker up to the last one leaving width markers: 5 markers with a
    // window of 3 give starts 0, 1 and 2.
    const size_t width = static_cast<size_t>(windowSize);
    for (const std::string& phenotype : selectedPhenotypes) {
        std::cout << "Phenotype: " << phenotype << std::endl;
        // The jobs' gathers fill windows and keys through references, so both must live until
        // runSideBySide returns, which they do inside this loop body.
        std::map<std::string, std::vector<LinkmapLikelihoods*>> windows;
        std::vector<std::string> keys;
        // One job per trait position of every window, in window order.
        std::vector<SideBySideJob> jobs;
        for (size_t start = 0; start + width <= markerNumbers.size(); ++start) {
            std::vector<std::string> indices;
            std::transform(markerNumbers.begin() + static_cast<std::ptrdiff_t>(start),
                           markerNumbers.begin() + static_cast<std::ptrdiff_t>(start + width),
                           std::back_inserter(indices),
                           [](int number) { return IntToString(number - 1); });
            const std::string problem = windowProblem(indices);
            // A window that fails the checks still takes a job, one with only a gather that prints
            // its warning, so the warning appears in the window's place among the jobs.
            if (!problem.empty()) {
                SideBySideJob skipped;
                skipped.gather = [problem](bool) {
                    std::cout << "Warning: " << problem << std::endl;
                    return true;
                };
                jobs.push_back(std::move(skipped));
                continue;
            }
            addWindowJobs(phenotype, indices, windows, keys, jobs);
        }
        if (!runSideBySide(jobs, threads, "orlex")) {
            return false;
        }
        results[phenotype] = std::move(windows);
        windowKeys[phenotype] = std::move(keys);
        phenotypes.push_back(phenotype);
    }
    return true;
}

// Checks each neighbouring pair of the window in turn and returns the message for the first pair
// that is missing from the map, spans two chromosomes, or puts the later marker at a lower
// position. An empty string means the window can be run.
std::string Linkmap::windowProblem(const std::vector<std::string>& markerIndices) const {
    const MarkerMap& map = *pedigrees->getMarkerMap();
    for (size_t k = 0; k + 1 < markerIndices.size(); ++k) {
        const Marker* first = map.getMarker(markerIndices[k]);
        const Marker* second = map.getMarker(markerIndices[k + 1]);
        if (first == nullptr || second == nullptr) {
            return "Multipoint window skipped: marker index " +
                   markerIndices[first == nullptr ? k : k + 1] + " is not in the map";
        }
        const std::string pair = "markers " + first->getName() + " and " + second->getName();
        if (first->getChromosome() != second->getChromosome()) {
            return "Multipoint window skipped: " + pair + " lie on different chromosomes (" +
                   first->getChromosome() + " and " + second->getChromosome() + ")";
        }
        if (second->getPosition() < first->getPosition()) {
            return "Multipoint window skipped: " + pair +
                   " are out of map order (a negative distance)";
        }
    }
    return "";
}

// The trait is locus 1 and the window's markers are loci 2 .. w + 1; the
// trait stands before marker t + 1, or last when t = w.
static std::vector<int> locusOrderFor(int windowSize, int traitPosition) {
    // For example, a window of 3 at trait position 1 turns loci 2, 3, 4 into 2, 1, 3, 4; position
    // 3 gives 2, 3, 4, 1.
    std::vector<int> order(static_cast<size_t>(windowSize));
    std::iota(order.begin(), order.end(), 2);
    order.insert(order.begin() + traitPosition, 1);
    return order;
}

// What the jobs of one window share: its markers, and the runs of its trait
// positions read so far.
struct Linkmap::WindowRuns {
    // The window's marker index strings, in the order of the selected markers.
    std::vector<std::string> indices;
    std::vector<std::string> names;
    // windowKeyOf of names, with its trailing blank.
    std::string key;
    // Raw pointers in the order the gathers run; the member runs owns the objects.
    std::vector<LinkmapLikelihoods*> positions;
};

// Adds windowSize + 1 jobs for one window, for trait positions 0 to windowSize. They share one
// WindowRuns through a shared_ptr, so it lives on after this call for as long as any job holds it.
void Linkmap::addWindowJobs(const std::string& phenotype, const std::vector<std::string>& indices,
                            std::map<std::string, std::vector<LinkmapLikelihoods*>>& windows,
                            std::vector<std::string>& keys, std::vector<SideBySideJob>& jobs) {
    const MarkerMap& map = *pedigrees->getMarkerMap();
    auto window = std::make_shared<WindowRuns>();
    window->indices = indices;
    std::transform(indices.begin(), indices.end(), std::back_inserter(window->names),
                   [&map](const std::string& index) { return map.getMarkerName(index); });
    window->key = windowKeyOf(window->names);
    // The genotypes the engine walks through grow as the product of the
    // window's allele counts.
    const double cost = std::accumulate(
        indices.begin(), indices.end(), 1.0, [this](double product, const std::string& index) {
            const MarkerInfo* info = pedigrees->getMarkerInfo()->find(index);
            // A marker without MarkerInfo, or with fewer than one allele, counts as one: markers
            // of 2, 3 and 4 alleles give a cost of 24.
            return product * std::max(1, info != nullptr ? info->getAlleleCount() : 1);
        });
    for (int t = 0; t <= windowSize; ++t) {
        SideBySideJob job;
        job.label = "the window " + window->key + "(trait position " + std::to_string(t) + ")";
        job.cost = cost;
        job.work = [this, phenotype, window, t](bool apart) {
            return runTraitPosition(phenotype, *window, t, apart);
        };
        // Reads this trait position's output, moves ownership into runs and keeps a raw pointer in
        // the window. The gather of the last position, t == windowSize, closes the window with
        // what has been gathered, which is every position only if gathers run in the order the
        // jobs were pushed.
        job.gather = [this, window, t, &windows, &keys](bool) {
            std::unique_ptr<LinkmapLikelihoods> position =
                readTraitPosition(window->indices, window->names, t);
            // A missing or mismatched output fails the gather; readTraitPosition has already
            // printed why.
            if (position == nullptr) {
                return false;
            }
            window->positions.push_back(position.get());
            runs.push_back(std::move(position));
            if (t == windowSize) {
                finishWindow(window->key, window->positions, windows, keys);
            }
            return true;
        };
        jobs.push_back(std::move(job));
    }
}

// Writes the engine pedigree file with the phenotype's trait columns and the window's markers.
// When the pedigrees have loops, it also writes a datafile with the trait first and breaks loops
// against it.
bool Linkmap::prepareWindow(const std::string& phenotype, const std::vector<std::string>& indices,
                            bool verbose) {
    const std::vector<std::string> traitColumns =
        pedigrees->getTraitColumnPlan(phenotype, *pedigrees->linkageLocusFile->getLocus(0));
    if (!pedigrees->writePedigreeFile(engine_file::pedfile, traitColumns, indices)) {
        return false;
    }
    // Loop breaking reads the window's datafile: it must be this window's.
    return !pedigrees->hasLoops || (make_datafile(indices, locusOrderFor(windowSize, 0)) &&
                                    pedigrees->break_loops(false, verbose));
}

// The work of one job: refuses steps too fine for the window's marker spacing, prepares the
// pedigree files when needed, then writes this trait position's datafile and runs the engine.
bool Linkmap::runTraitPosition(const std::string& phenotype, const WindowRuns& window,
                               int traitPosition, bool apart) {
    const std::string tooFine = stepsTooFine(window.indices);
    if (!tooFine.empty()) {
        // Said once, by the window's first job.
        if (traitPosition == 0) {
            std::cout << "Error: Multipoint window " << window.key.substr(0, window.key.size() - 1)
                      << ": " << tooFine << std::endl;
        }
        return false;
    }
    // A job apart has a folder of its own to prepare; in turn, the window's
    // first job prepares it for the rest, and only its messages are shown.
    if ((traitPosition == 0 || apart) &&
        !prepareWindow(phenotype, window.indices, pedigrees->verbose && traitPosition == 0)) {
        return false;
    }
    // The datafile is written after preparation because loop breaking writes engine_file::datafile
    // with the trait at position 0, and this call replaces it with the job's own order.
    return make_datafile(window.indices, locusOrderFor(windowSize, traitPosition)) && linkmap();
}

// Takes positions by value and moves them into windows under key. Appending key to keys keeps the
// windows in the order they were closed.
void Linkmap::finishWindow(const std::string& key, std::vector<LinkmapLikelihoods*> positions,
                           std::map<std::string, std::vector<LinkmapLikelihoods*>>& windows,
                           std::vector<std::string>& keys) {
    // Before the reference is taken: it is a total of the pedigrees kept.
    const std::vector<std::string> leftOut = leaveOutImpossiblePedigrees(positions);
    if (!leftOut.empty()) {
        // The key ends in a blank.
        std::cout << "Warning: Multipoint window " << key.substr(0, key.size() - 1)
                  << ": the likelihood of pedigree" << (leftOut.size() > 1 ? "s " : " ");
        for (size_t i = 0; i < leftOut.size(); ++i) {
            std::cout << (i == 0 ? "" : ", ") << pedigrees->getInputPedigreeId(leftOut[i]);
        }
        std::cout << " is zero (impossible genotypes, as with a Mendelian error); "
                  << (leftOut.size() > 1 ? "they are" : "it is")
                  << " left out of the window's LOD scores" << std::endl;
    }
    // This is the first evaluation of the first position gathered; that is trait position 0 when
    // gathers keep job order, and there askedThetas puts the trait at 0.5 from the first marker.
    // Every position of the window takes it as nullMinus2LnLike. readTraitPosition only hands back
    // positions with evaluations, so front() exists.
    const double reference = positions.front()->evaluations.front()->getMinus2LnLike();
    const bool analysed = isWindowAnalysed(positions);
    for (LinkmapLikelihoods* position : positions) {
        position->nullMinus2LnLike = reference;
        if (analysed) {
            position->printBetter();
        }
    }
    if (!analysed) {
        std::cout << "Multipoint window " << key.substr(0, key.size() - 1) << ": "
                  << noPedigreeLeftMark << std::endl;
    }
    windows[key] = std::move(positions);
    keys.push_back(key);
}

// Fills in the locus order, names, pedigree count and trait position that the out file is read
// against, then reads it. It returns the position only when there are evaluations whose places
// match the datafile; otherwise it prints an error and returns nullptr.
std::unique_ptr<LinkmapLikelihoods> Linkmap::readTraitPosition(
    const std::vector<std::string>& indices, const std::vector<std::string>& names,
    int traitPosition) {
    const std::vector<int> order = locusOrderFor(windowSize, traitPosition);
    auto position = std::make_unique<LinkmapLikelihoods>();
    position->locusOrder = order;
    position->numberOfLoci = static_cast<int>(order.size());
    position->markerNames = names;
    position->numberOfPedigrees = pedigrees->pedigreeTree->count;
    position->traitPosition = traitPosition;
    const bool read = position->readOutFile();
    if (read && !position->evaluations.empty()) {
        // Fractions and evaluation count are recomputed from the map the same way make_datafile
        // computed them, so the check compares against what the datafile held.
        const std::string problem = placeAtAskedThetas(
            *position, datafileFractions(indices, traitPosition), evaluationsAsked(indices));
        if (problem.empty()) {
            return position;
        }
        // A datafile cut short by a full disk reads as other places.
        reportFullEngineDisk();
        std::cout << "Error: " << engine_file::outfile << " for the window " << windowKeyOf(names)
                  << "(trait position " << traitPosition << ") " << problem << std::endl;
        return nullptr;
    }
    // The file is removed before every run, so a run that exits 0 without
    // it, or with an empty one, left no results; a malformed one the reader
    // has reported.
    std::error_code error;
    // A file that was not read but exists was found malformed, and the reader has said so. Only an
    // empty read or a missing file is reported here.
    if (read || !std::filesystem::exists(engine_file::outfile, error)) {
        reportFullEngineDisk();
        std::cout << "Error: The engine left no results in " << engine_file::outfile
                  << " for the window " << windowKeyOf(names) << "(trait position " << traitPosition
                  << ")" << std::endl;
    }
    return nullptr;
}

// Gathers, without duplicates, the pedigrees whose likelihood was zero at the window's two ends:
// the first evaluation of the first position and the last evaluation of the last. These are left
// out of every evaluation of the window, and the ids are returned for the warning. With one
// position only its first evaluation is consulted; an empty window leaves nothing out.
std::vector<std::string> leaveOutImpossiblePedigrees(
    const std::vector<LinkmapLikelihoods*>& window) {
    if (window.empty() || window.front()->evaluations.empty()) {
        return {};
    }
    std::vector<std::string> ids = window.front()->evaluations.front()->getImpossiblePedigrees();
    const LinkmapLikelihoods& last = *window.back();
    if (window.size() > 1 && !last.evaluations.empty()) {
        for (const std::string& id : last.evaluations.back()->getImpossiblePedigrees()) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    }
    if (!ids.empty()) {
        for (LinkmapLikelihoods* position : window) {
            for (const auto& evaluation : position->evaluations) {
                evaluation->leaveOut(ids);
            }
        }
    }
    return ids;
}

// Gives the number of evaluations asked of LINKMAP for the window: steps, or 0 when any
// neighbouring pair is closer than a fraction of 1e-5. With 0, askedThetas leaves the trait where
// it starts and placeAtAskedThetas expects one evaluation.
int Linkmap::evaluationsAsked(const std::vector<std::string>& markerIndices) const {
    const MarkerMap& map = *pedigrees->getMarkerMap();
    for (size_t k = 0; k + 1 < markerIndices.size(); ++k) {
        if (map.getRecombinationFractionBetweenWithIndex(markerIndices[k], markerIndices[k + 1]) <
            1e-5) {
            return 0;
        }
    }
    return steps;
}

// Example: neighbours at a fraction of 0.0004 with 500 steps move the trait by 8e-7 a step, below
// 1e-6, so the message asks for at most 0.0004 / 1e-6 = 400 steps. A window that asks for no steps
// passes.
std::string Linkmap::stepsTooFine(const std::vector<std::string>& markerIndices) const {
    const int asked = evaluationsAsked(markerIndices);
    if (asked == 0) {
        return "";
    }
    const MarkerMap& map = *pedigrees->getMarkerMap();
    for (size_t k = 0; k + 1 < markerIndices.size(); ++k) {
        const double fraction =
            map.getRecombinationFractionBetweenWithIndex(markerIndices[k], markerIndices[k + 1]);
        if (fraction / asked < engineZeroFraction) {
            std::ostringstream text;
            text << "the markers " << map.getMarkerName(markerIndices[k]) << " and "
                 << map.getMarkerName(markerIndices[k + 1])
                 << " are so close (recombination fraction " << fraction << ") that " << asked
                 << " steps (--steps) would move the trait by less than " << engineZeroFraction
                 << ", which the engine takes for no move at all; give at most "
                 << static_cast<int>(fraction / engineZeroFraction) << " steps";
            return text.str();
        }
    }
    return "";
}

// Writes the engine datafile for one trait position: the trait locus and the window's marker loci
// copied from the locus file, the fractions between neighbours in locusOrder, and the LINKMAP
// settings for moving the trait. traitPosition is where locus 1 stands in locusOrder.
bool Linkmap::make_datafile(std::vector<std::string> markerIndices, std::vector<int> locusOrder) {
    const LinkageLocusFile& store = *pedigrees->linkageLocusFile;
    const MarkerMap& map = *pedigrees->getMarkerMap();
    const int traitPosition =
        static_cast<int>(std::find(locusOrder.begin(), locusOrder.end(), 1) - locusOrder.begin());

    const Locus* trait = store.getLocus(0);
    std::vector<const Locus*> markers;
    for (const std::string& index : markerIndices) {
        markers.push_back(store.getMarkerLocus(index));
        if (markers.back() == nullptr) {
            std::cout << "Error: The LINKAGE locus model has no locus for marker "
                      << map.getMarkerName(index) << std::endl;
            return false;
        }
    }
    if (trait == nullptr) {
        std::cout << "Error: The LINKAGE locus model has no trait locus" << std::endl;
        return false;
    }

    const auto file = LinkageLocusFile::engineDatafile(LinkageLocusFile::linkmapProgram,
                                                       store.getXlinked(), locusOrder);
    // The trait goes in first and the markers after it, matching the locus numbers 1 and 2 to w +
    // 1 that locusOrder refers to.
    file->addLocus(new Locus(trait));
    for (const Locus* marker : markers) {
        file->addLocus(new Locus(marker));
    }

    const std::vector<double> fractions = datafileFractions(markerIndices, traitPosition);
    for (const double fraction : fractions) {
        file->addRecombinationFraction(fraction);
    }
    // The varied locus is 1, the trait in locusOrderFor's numbering.
    file->linkmapLocusVaried = 1;
    // The trait moves to its right neighbour: the first marker (nearly), the
    // next marker, or unlinked beyond the last marker.
    file->linkmapFinishingValue = traitPosition == 0 ? 0.0001
                                  : traitPosition == windowSize
                                      ? 0.5
                                      : fractions[static_cast<size_t>(traitPosition)];
    file->linkmapNumberOfEvaluations = evaluationsAsked(markerIndices);
    return file->writeLocusFile(engine_file::datafile, {});
}

// Builds the fractions between neighbouring loci with the trait in place. At position 0 the trait
// stands unlinked (0.5) before the first marker; at the last position it sits on the last marker
// (0). In between it sits on marker t - 1 (0) and takes over that marker's fraction to marker t.
// For example, markers with f0 and f1 at position 1 give 0, f0, f1.
std::vector<double> Linkmap::datafileFractions(const std::vector<std::string>& markerIndices,
                                               int traitPosition) const {
    const MarkerMap& map = *pedigrees->getMarkerMap();
    std::vector<double> fractions;
    for (size_t k = 0; k + 1 < markerIndices.size(); ++k) {
        fractions.push_back(
            map.getRecombinationFractionBetweenWithIndex(markerIndices[k], markerIndices[k + 1]));
    }
    if (traitPosition == 0) {
        fractions.insert(fractions.begin(), 0.5);
    } else if (traitPosition == static_cast<int>(markerIndices.size())) {
        fractions.push_back(0.0);
    } else {
        fractions.insert(fractions.begin() + traitPosition - 1, 0.0);
    }
    return fractions;
}

// Returns the fractions that evaluation number `evaluation` (counting from 0) of the run should
// print. The trait starts where datafileFractions put it and moves evaluation / steps of the way
// along its interval.
std::vector<double> askedThetas(std::vector<double> fractions, int traitPosition, int steps,
                                int evaluation) {
    const size_t loci = fractions.size() + 1;
    const size_t trait = static_cast<size_t>(traitPosition);
    // LINKMAP steps the trait's fraction to its left neighbour evenly; with
    // no steps asked it stays where the datafile put it.
    // The last step lands on the neighbour itself: 3 * 0.1 / 3 comes out a
    // unit of the last place beyond 0.1, which would leave the fraction on
    // the other side -1e-17, printed as -0.000000.
    const auto along = [steps, evaluation](double interval) {
        return steps > 0 ? std::min(interval, evaluation * interval / steps) : 0.0;
    };
    // Before the first marker the trait moves from 0.5 toward 0; after the last marker, from 0
    // toward 0.5.
    if (trait == 0) {
        fractions.front() = 0.5 - along(0.5);
    } else if (trait + 1 == loci) {
        fractions.back() = along(0.5);
    } else {
        // The fraction to the right neighbour follows without interference,
        // so that the two flanking markers keep their own fraction.
        const double interval = fractions[trait];
        const double left = along(interval);
        fractions[trait - 1] = left;
        // Worked example: interval 0.1, 5 steps, evaluation 2 give left = 0.04 and right = (0.1 -
        // 0.04) / (1 - 0.08) ≈ 0.0652; then 0.04 + 0.0652 - 2 * 0.04 * 0.0652 gives back 0.1.
        fractions[trait] = (interval - left) / (1.0 - 2.0 * left);
    }
    return fractions;
}

// Checks one run's evaluations against the places askedThetas gives. It returns an empty string
// when all agree and otherwise a message naming the first disagreement; on agreement it replaces
// each printed theta with the exact asked value.
std::string placeAtAskedThetas(LinkmapLikelihoods& run, const std::vector<double>& fractions,
                               int steps) {
    const auto& evaluations = run.evaluations;
    const auto unplaced =
        std::find_if(evaluations.begin(), evaluations.end(), [&fractions](const auto& evaluation) {
            return evaluation->thetas.size() != fractions.size();
        });
    if (unplaced != evaluations.end()) {
        return "has no THETAS line in evaluation " +
               std::to_string(unplaced - evaluations.begin() + 1) + " of " +
               std::to_string(evaluations.size()) +
               ", so the trait's place in that evaluation is unknown";
    }
    // Steps evaluations, and one more where the trait reaches its right
    // neighbour unless the engine's sum of the steps overshoots it.
    if (evaluations.size() < static_cast<size_t>(std::max(steps, 1))) {
        return "holds " + std::to_string(evaluations.size()) + " evaluations, fewer than the " +
               std::to_string(steps) +
               " steps the datafile asked the engine for: the file is cut short";
    }
    if (evaluations.size() > static_cast<size_t>(steps) + 1) {
        return "holds " + std::to_string(evaluations.size()) + " evaluations, more than the " +
               std::to_string(steps + 1) + " places the datafile asked the engine for";
    }
    std::vector<std::vector<double>> asked;
    for (size_t e = 0; e < evaluations.size(); ++e) {
        asked.push_back(askedThetas(fractions, run.traitPosition, steps, static_cast<int>(e)));
        const std::vector<double>& printed = evaluations[e]->thetas;
        // The sizes match: the first check made every printed list as long as fractions, and
        // askedThetas keeps that length.
        const bool agrees = std::equal(
            printed.begin(), printed.end(), asked.back().begin(),
            [](double p, double a) { return std::fabs(p - a) <= printedFractionHalfUnit + 1e-9; });
        if (!agrees) {
            const auto list = [](const std::vector<double>& values) {
                std::ostringstream text;
                text << std::fixed << std::setprecision(6);
                for (const double value : values) {
                    text << ' ' << value;
                }
                return text.str();
            };
            return "places evaluation " + std::to_string(e + 1) + " of " +
                   std::to_string(evaluations.size()) + " at THETAS" + list(printed) +
                   ", where the datafile asked for THETAS" + list(asked.back());
        }
    }
    // The engine's print has three decimals; the places are those asked.
    for (size_t e = 0; e < evaluations.size(); ++e) {
        evaluations[e]->thetas = std::move(asked[e]);
    }
    return "";
}

// Runs the engine's UNKNOWORLEX step and, only if it succeeds, the LINKMAP step, using the slow
// build when slow is set; the result is false if either step fails.
bool Linkmap::linkmap() {
    // A run that writes nothing must never pass the previous run's results
    // off as its own.
    std::remove(engine_file::outfile);
    const bool verbose = pedigrees->verbose;
    const std::string linkmapProgram = slow ? "linkmaporlexslow" : "linkmaporlex";
    return runEngineProgram("UNKNOWORLEX", "unknownorlex", verbose) &&
           runEngineProgram("LINKMAPORLEX", linkmapProgram, verbose);
}
