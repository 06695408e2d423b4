// Multipoint linkage analysis through the engine's LINKMAP build: a window of
// markers slides along the map and the trait locus is moved through it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linkmap_likelihoods.h"
#include "side_by_side.h"

class Pedigrees;
class PostScriptPage;

// One heterogeneity point of a multipoint evaluation.
class LinkmapHLod {
  public:
    // Numbers the points of one trait position from 1, across its
    // evaluations and admixture proportions.
    int index = 0;
    double alpha = -1.0;
    double hlod = -1.0;
};

class Linkmap {
  public:
    explicit Linkmap(Pedigrees* pedigrees);
    Linkmap(const Linkmap&) = delete;
    Linkmap& operator=(const Linkmap&) = delete;
    ~Linkmap();

    // Selects the markers and phenotypes and runs every window. False stops
    // the program; one usable marker is true with no results.
    bool run();
    bool execute_analysis(std::vector<std::string> phenotypes, std::vector<int> markerNumbers);
    // Writes "datafile.dat" for the window's markers with the trait where the
    // locus order puts it.
    bool make_datafile(std::vector<std::string> markerIndices, std::vector<int> locusOrder);
    // Runs unknown and LINKMAP on the exchange files.
    bool linkmap();

    // Heterogeneity LOD of every evaluation at every admixture proportion.
    void countHLods();
    bool writeResults(std::string fileName);
    bool writeResultsPostScript(std::string baseName);
    bool writeHLodResults(std::string baseName);
    bool writeHLodResultsByFamily(std::string baseName);
    // The banner that opens the text result files.
    static std::string welcome();

    Pedigrees* pedigrees;
    int windowSize = 3;
    bool phenotypeGiven = false;
    std::string phenotypeName;
    // Evaluations that LINKMAP makes along each interval.
    int steps = 5;
    bool resultsPresent = true;
    bool fewerAllelesAllowed = false;
    bool slow = false;
    // Trait positions of windows run side by side up to this many at once.
    int threads = 1;
    // Phenotype -> window key -> one run per trait position (0 first). A
    // window key is its marker names, each followed by one blank.
    std::map<std::string, std::map<std::string, std::vector<LinkmapLikelihoods*>>> results;
    // The window keys of each phenotype in window order.
    std::map<std::string, std::vector<std::string>> windowKeys;
    std::vector<std::string> phenotypes;
    // Per phenotype (order of phenotypes), per window (order of windowKeys),
    // one row per evaluation (trait position 0 first), one point per alpha.
    std::vector<std::vector<std::vector<std::vector<LinkmapHLod>>>> hlods;
    std::vector<std::string> alphaLabels;

  private:
    bool selectMarkers(std::vector<int>& markerNumbers) const;
    bool selectPhenotypes(std::vector<std::string>& selected) const;
    // Brings the window size and the steps into their bounds with a warning,
    // or refuses them with an "Error: " line and false when they ask more
    // than the engine can give.
    bool clampWindowAndSteps(int markerCount, int phenotypeCount);
    // The reason the window cannot be run (markers on two chromosomes or out
    // of map order), or "" when it can.
    std::string windowProblem(const std::vector<std::string>& markerIndices) const;
    struct WindowRuns;
    // One job per trait position of the window (0 first): the engine runs
    // it, and the reading of its results adds it to the window, whose last
    // position's reading completes the window's results.
    void addWindowJobs(const std::string& phenotype, const std::vector<std::string>& indices,
                       std::map<std::string, std::vector<LinkmapLikelihoods*>>& windows,
                       std::vector<std::string>& keys, std::vector<SideBySideJob>& jobs);
    // Writes the window's pedigree file and breaks its loops.
    bool prepareWindow(const std::string& phenotype, const std::vector<std::string>& indices,
                       bool verbose);
    // The engine runs of one trait position of the window; apart: in a
    // folder of the job's own, prepared first.
    bool runTraitPosition(const std::string& phenotype, const WindowRuns& window, int traitPosition,
                          bool apart);
    // The window's warnings and printed rows once every position is read.
    void finishWindow(const std::string& key, std::vector<LinkmapLikelihoods*> positions,
                      std::map<std::string, std::vector<LinkmapLikelihoods*>>& windows,
                      std::vector<std::string>& keys);
    // The evaluations that each datafile of the window asks LINKMAP for
    // along the trait's interval: none when two of its markers stand at one
    // position.
    int evaluationsAsked(const std::vector<std::string>& markerIndices) const;
    // Why the window's steps are finer than the engine can move the trait,
    // or "" when they are not.
    std::string stepsTooFine(const std::vector<std::string>& markerIndices) const;
    // The recombination fractions of the datafile of a trait position, in
    // locus order: the map's between the markers, the trait's where it stands.
    std::vector<double> datafileFractions(const std::vector<std::string>& markerIndices,
                                          int traitPosition) const;
    // The engine's results of one trait position of the window, checked
    // against the places asked for; null after an "Error: " line.
    std::unique_ptr<LinkmapLikelihoods> readTraitPosition(const std::vector<std::string>& indices,
                                                          const std::vector<std::string>& names,
                                                          int traitPosition);

    // Owns every run read, also those of a phenotype whose analysis failed.
    std::vector<std::unique_ptr<LinkmapLikelihoods>> runs;
};

// Leaves out of every evaluation of the window (its runs in trait-position
// order) the pedigrees impossible at an evaluation that pedigree LODs are
// measured from: the window's first, unlinked one, and the last one of the
// trait-last run. Such a pedigree has no LOD anywhere in the window, while
// one impossible only where the trait is linked stays: its LOD there is
// truly minus infinity. Returns the pedigrees left out.
std::vector<std::string> leaveOutImpossiblePedigrees(
    const std::vector<LinkmapLikelihoods*>& window);
// False when every pedigree is left out of the window (its runs in
// trait-position order): the window has no LOD score.
bool isWindowAnalysed(const std::vector<LinkmapLikelihoods*>& window);

// The THETAS that a datafile with these recombination fractions (the
// trait's own at traitPosition - 1 and traitPosition) asks LINKMAP for at
// its evaluation `evaluation` (0 first) with `steps` steps.
std::vector<double> askedThetas(std::vector<double> fractions, int traitPosition, int steps,
                                int evaluation);

// Gives every evaluation of the engine's file of one trait position the
// THETAS its datafile asked for (fractions, steps) in place of the engine's
// three-decimal print, which must agree with them; or what the file lacks
// or where it disagrees, leaving the evaluations as read.
std::string placeAtAskedThetas(LinkmapLikelihoods& run, const std::vector<double>& fractions,
                               int steps);

// The LOD curve page of one window (its runs in trait-position order) over
// its interior intervals, x in cM from the first marker by the map's
// function, with the value and position axes set from the points. The
// caller owns the page and sets its texts.
PostScriptPage* multipointCurvePage(const std::vector<LinkmapLikelihoods*>& window, bool haldane);
