// The command line of the linkage analysis program.
#include <tclap/CmdLine.h>

#include <string>
#include <utility>
#include <vector>

#include "orlex.h"
#include "program_main.h"
#include "run_files.h"

// The version string given to the TCLAP command line, which prints it for its version option.
static const char* const version = "1.0.0";

// Whether the option was given; its value then replaces the member's default.
template <typename T>
static bool takeIfGiven(TCLAP::ValueArg<T>& option, T& member) {
    // The member keeps its earlier value when the option is absent, so the TCLAP default on the
    // option only shows in the usage text. For example, steps stays at the member's value rather
    // than becoming 5. The return value feeds the "Given" flags.
    if (option.isSet()) {
        member = option.getValue();
    }
    return option.isSet();
}

// TCLAP lists the options in the reverse order of adding; they are added in
// the order that shows the input files first in its usage text.
bool Orlex::parse(int argc, char** argv) {
    TCLAP::CmdLine cmd("See ORLEX documentation for full information!", ' ', version);

    TCLAP::SwitchArg msPauseArg("", "mspause", "Microsoft command prompt 'PAUSE' after analysis",
                                false);
    TCLAP::SwitchArg verboseArg("", "verbose", "Verbose output", false);
    // The default is the member's current value, so getValue below yields that value when the
    // option is absent, and threads needs no takeIfGiven.
    TCLAP::ValueArg<int> threadsArg(
        "", "threads",
        "Cores to use: markers and windows side by side (default: every core the run may use)",
        false, threads, "int");
    TCLAP::SwitchArg quietArg("", "quiet", "Quiet mode", false);
    TCLAP::SwitchArg slowArg("", "slow", "Use slow FASTLINK (reduces memory usage)", false);
    TCLAP::SwitchArg statsArg("", "stats", "Various statistics", false);
    TCLAP::SwitchArg trimArg("", "trim", "remove non-informative persons/pedigrees", false);
    TCLAP::ValueArg<std::string> prefixArg("", "prefix", "prefix name", false, "", "prefix_name");
    TCLAP::ValueArg<int> stepsArg(
        "", "steps", "Number of evaluation steps between markers in multipoint", false, 5, "int");
    TCLAP::ValueArg<int> windowArg("", "wsize", "Multipoint window size", false, 3, "int");
    TCLAP::SwitchArg curvesArg(
        "", "singlepointcurves",
        "Singlepoint lod score curves in PostScript (x-axis: theta, y-axis: lod score) ", false);
    TCLAP::SwitchArg byFamilyArg("", "byfamily", "Lod Score by family", false);
    TCLAP::ValueArg<std::string> freqArg("", "freq", "Frequency type <a,f,m,u>", false, "all",
                                         "a,f,m,u");
    TCLAP::ValueArg<std::string> phenotypeArg("", "phenotype", "phenotype name", false, "",
                                              "phenotype_name");
    TCLAP::ValueArg<std::string> markerArg("", "marker", "marker name", false, "", "marker_name");
    TCLAP::ValueArg<std::string> onlyMarkersArg("", "onlymarkers", "Only markers file", false,
                                                "file.txt", "file");
    TCLAP::SwitchArg hlodArg("", "hlod", "Heterogeneity analysis", false);
    TCLAP::SwitchArg hrrArg("", "hrrrand", "HRR analysis", false);
    TCLAP::SwitchArg sibpairArg("", "sibpair", "Sib pair linkage analysis", false);
    TCLAP::SwitchArg nuclearArg("", "nuclear",
                                "Component nuclear pedigree parametric linkage analysis", false);
    TCLAP::SwitchArg multipointArg("", "multipoint", "Parametric multipoint linkage analysis",
                                   false);
    TCLAP::SwitchArg singlepointArg("", "singlepoint", "Parametric singlepoint linkage analysis",
                                    false);
    TCLAP::SwitchArg xlinkedArg("", "xlinked", "X-linked data", false);
    TCLAP::SwitchArg liabArg("", "liab", "Pedigree file has liability class", false);
    TCLAP::SwitchArg postArg("", "post", "Pedigree file is in post-makeped format", false);
    TCLAP::ValueArg<std::string> phenArg("f", "phen", "Phenotype file", false, "orlex.phen",
                                         "file");
    TCLAP::ValueArg<std::string> modelArg("k", "model", "Model file", false, "orlex.model", "file");
    TCLAP::ValueArg<std::string> mapArg("m", "map", "Marker map file", false, "orlex.map", "file");
    TCLAP::ValueArg<std::string> datArg("d", "dat", "Linkage Locus file", false, "orlex.dat",
                                        "file");
    TCLAP::ValueArg<std::string> pedArg("p", "ped", "Pedigree file", false, "orlex.ped", "file");

    // The list follows the adding order that the comment above the method relies on for the usage
    // text.
    parseCommandLine(
        cmd,
        {&msPauseArg, &verboseArg,   &threadsArg,    &quietArg,       &slowArg,    &statsArg,
         &trimArg,    &prefixArg,    &stepsArg,      &windowArg,      &curvesArg,  &byFamilyArg,
         &freqArg,    &phenotypeArg, &markerArg,     &onlyMarkersArg, &hlodArg,    &hrrArg,
         &sibpairArg, &nuclearArg,   &multipointArg, &singlepointArg, &xlinkedArg, &liabArg,
         &postArg,    &phenArg,      &modelArg,      &mapArg,         &datArg,     &pedArg},
        argc, argv);

    // Each switch is read with isSet, so it is true only when given on this run and overwrites
    // whatever the member held.
    msPause = msPauseArg.isSet();
    verbose = verboseArg.isSet();
    threads = threadsArg.getValue();
    // Returning here leaves every member below at its earlier value.
    if (!checkThreadCount(threads)) {
        return false;
    }
    quiet = quietArg.isSet();
    slow = slowArg.isSet();
    statistics = statsArg.isSet();
    trim = trimArg.isSet();
    // An absent prefix leaves outputPrefix unchanged, and prefixGiven tells later code whether it
    // came from the user.
    prefixGiven = takeIfGiven(prefixArg, outputPrefix);
    takeIfGiven(stepsArg, steps);
    takeIfGiven(windowArg, windowSize);
    singlepointCurves = curvesArg.isSet();
    byFamily = byFamilyArg.isSet();
    // The default "all" is never copied in, because frequencyType changes only when the option is
    // given.
    frequencyTypeGiven = takeIfGiven(freqArg, frequencyType);
    // Unlike the members filled by takeIfGiven, these two are overwritten every run and become ""
    // when the option is absent.
    phenotypeName = phenotypeArg.getValue();
    markerName = markerArg.getValue();
    onlyMarkersGiven = takeIfGiven(onlyMarkersArg, onlyMarkersFile);
    hlodAnalysis = hlodArg.isSet();
    hrrAnalysis = hrrArg.isSet();
    sibpairAnalysis = sibpairArg.isSet();
    nuclearAnalysis = nuclearArg.isSet();
    multipointAnalysis = multipointArg.isSet();
    singlepointAnalysis = singlepointArg.isSet();
    xlinked = xlinkedArg.isSet();
    liabilityClass = liabArg.isSet();
    postMakeped = postArg.isSet();
    // No option controls this, so it is set true on every parse.
    affectionStatus = true;
    phenotypeFileGiven = takeIfGiven(phenArg, phenotypeFile);
    modelFileGiven = takeIfGiven(modelArg, modelFile);
    mapFileGiven = takeIfGiven(mapArg, mapFile);
    locusFileGiven = takeIfGiven(datArg, locusFile);
    pedigreeFileGiven = takeIfGiven(pedArg, pedigreeFile);
    // Pairs of option spelling and value, only for file options actually given. For example, "-p
    // x.ped" adds ("--ped", "x.ped"), while an absent option's default such as "orlex.map" is
    // never checked.
    std::vector<std::pair<std::string, std::string>> fileOptions;
    for (const TCLAP::ValueArg<std::string>* arg :
         {&pedArg, &mapArg, &phenArg, &modelArg, &datArg, &onlyMarkersArg}) {
        if (arg->isSet()) {
            fileOptions.emplace_back("--" + arg->getName(), arg->getValue());
        }
    }
    // The parse succeeds exactly when this check accepts the given file names.
    return checkFileNamesNotEmpty(fileOptions);
}
