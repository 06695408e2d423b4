// The command line of the joint linkage and LD program.
#include <tclap/CmdLine.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "program_main.h"
#include "run_files.h"
#include "vantrel.h"
#include "version.h"

// TCLAP lists the options in the reverse order of adding: the input files
// come first in its usage text.
bool Vantrel::parse_cmdline_arguments(int argc, char** argv) {
    // The delimiter is a space, and the version string is what TCLAP reports for its version
    // option.
    TCLAP::CmdLine cmd("See vantrel documentation for full information!", ' ', vantrelVersion);

    TCLAP::SwitchArg msPauseArg("", "mspause", "Microsoft command prompt 'PAUSE' after analysis",
                                false);
    TCLAP::SwitchArg verboseArg("", "verbose", "Verbose output", false);
    // The default is the current value of the threads field, so a run without --threads keeps
    // whatever count the object already held.
    TCLAP::ValueArg<int> threadsArg(
        "", "threads",
        "Cores to use: markers side by side, then engine workers (default: every core the "
        "run may use)",
        false, threads, "int");
    std::vector<std::string> debugValues{"gt", "all", "cdl", "sv"};
    TCLAP::ValuesConstraint<std::string> debugConstraint(debugValues);
    // The default "gt" never takes effect, because the debug flags are only assigned further down
    // when --debug is actually given.
    TCLAP::ValueArg<std::string> debugArg("g", "debug", "Debug program", false, "gt",
                                          &debugConstraint);
    TCLAP::SwitchArg skipMendelArg("", "skipmendelerrors", "Skip markers with Mendel errors",
                                   false);
    TCLAP::SwitchArg loopBreakArg("", "forceloopbreak", "Force breaking of the loops", false);
    TCLAP::SwitchArg xlinkedArg("", "xlinked", "X-linked data", false);
    TCLAP::ValueArg<std::string> phenArg("", "phen", "Select specific phenotype", false,
                                         "DISEASE_LOCUS", "phenotype name");
    TCLAP::ValueArg<std::string> markerArg("", "marker", "Select specific marker", false, "foo",
                                           "marker name");
    TCLAP::SwitchArg allArg("", "all", "Dominant, Recessive and Model-based vantrel analysis",
                            false);
    TCLAP::SwitchArg modelArg("", "model", "Model-based vantrel analysis", false);
    TCLAP::SwitchArg recArg("", "rec", "Recessive vantrel analysis", false);
    TCLAP::SwitchArg domArg("", "dom", "Dominant vantrel analysis", false);
    TCLAP::ValueArg<std::string> prefixArg("", "prefix", "Output file name prefix", false,
                                           "vantrel", "name");
    TCLAP::SwitchArg ccLinkageArg("", "cclinkage", "Singleton file(s) are in LINKAGE format",
                                  false);
    TCLAP::SwitchArg liabArg("", "liabclass", "Pedigree file has liability class", false);
    TCLAP::SwitchArg postArg("", "post", "Pedigree file is in post-makeped format", false);
    TCLAP::SwitchArg plinkMapArg(
        "", "plinkmap", "Map file is in PLINK format (with four columns; chr,rs,cM,bp)", false);
    TCLAP::ValueArg<std::string> ccPhenArg("", "ccphen", "Cases and controls phenotype name", false,
                                           "DISEASE_LOCUS", "phenotype name");
    TCLAP::ValueArg<std::string> caseMapArg("", "casemap", "Cases marker map file", false,
                                            "cases.map", "map file");
    TCLAP::ValueArg<std::string> caseGtArg("", "casegt", "Cases genotype file", false, "cases.dat",
                                           "Cases gt file");
    TCLAP::ValueArg<std::string> controlMapArg("", "controlmap", "Controls marker map file", false,
                                               "controls.map", "map file");
    TCLAP::ValueArg<std::string> controlGtArg("", "controlgt", "Controls genotype file", false,
                                              "controls.dat", "Controls gt file");
    TCLAP::ValueArg<std::string> markerListArg("", "markerlist", "Marker list file", false,
                                               "markers.txt", "file");
    TCLAP::ValueArg<std::string> phenotypeFileArg("f", "phenotypefile", "Phenotype file", false,
                                                  "vantrel.phen", "phenotype file");
    TCLAP::ValueArg<std::string> modelFileArg("k", "modelfile", "Model file", false,
                                              "vantrel.model", "model file");
    TCLAP::ValueArg<std::string> mapFileArg("m", "mapfile", "Marker map file", false, "vantrel.map",
                                            "map file");
    TCLAP::ValueArg<std::string> dataFileArg("d", "datafile", "Linkage locus file", false,
                                             "vantrel.dat", "data file");
    TCLAP::ValueArg<std::string> pedigreeFileArg("p", "pedigreefile", "Pedigree file", false,
                                                 "vantrel.ped", "pedigree file");

    // Every argument is handed over in one list, and the list's order decides the usage order. An
    // argument left out of this list would never be parsed, and its getValue would only ever
    // return its default.
    parseCommandLine(
        cmd, {&msPauseArg,   &verboseArg,    &threadsArg,   &debugArg,       &skipMendelArg,
              &loopBreakArg, &xlinkedArg,    &phenArg,      &markerArg,      &allArg,
              &modelArg,     &recArg,        &domArg,       &prefixArg,      &ccLinkageArg,
              &liabArg,      &postArg,       &plinkMapArg,  &ccPhenArg,      &caseMapArg,
              &caseGtArg,    &controlMapArg, &controlGtArg, &markerListArg,  &phenotypeFileArg,
              &modelFileArg, &mapFileArg,    &dataFileArg,  &pedigreeFileArg},
        argc, argv);

    msPause = msPauseArg.getValue();
    verbose = verboseArg.getValue();
    threads = threadsArg.getValue();
    // A bad thread count ends the method here, before any later field is assigned, so every other
    // setting keeps the value it had before parsing.
    if (!checkThreadCount(threads)) {
        return false;
    }
    forceLoopBreak = loopBreakArg.getValue();
    xlinked = xlinkedArg.getValue();
    // The --post switch sets the linkageFormat flag.
    linkageFormat = postArg.getValue();
    liabilityClass = liabArg.getValue();
    skipMendelErrors = skipMendelArg.isSet();
    singletonLinkageFormat = ccLinkageArg.isSet();
    plinkMapFormat = plinkMapArg.isSet();

    // --all overrides the three separate switches. For example, "--all --dom" still turns on the
    // dominant, recessive and model-based analyses together.
    if (allArg.isSet()) {
        dominantAnalysis = recessiveAnalysis = modelBasedAnalysis = true;
    } else {
        dominantAnalysis = domArg.getValue();
        recessiveAnalysis = recArg.getValue();
        modelBasedAnalysis = modelArg.getValue();
    }

    // Each getValue returns the option's default, such as "vantrel.ped", when the option is
    // absent. The matching *Given flags record whether the user actually named the file.
    pedigreeFileName = pedigreeFileArg.getValue();
    linkageLocusFileName = dataFileArg.getValue();
    linkageLocusFileGiven = dataFileArg.isSet();
    phenotypeFileName = phenotypeFileArg.getValue();
    phenotypeFileGiven = phenotypeFileArg.isSet();
    mapFileName = mapFileArg.getValue();
    mapFileGiven = mapFileArg.isSet();
    modelFileName = modelFileArg.getValue();
    modelFileGiven = modelFileArg.isSet();
    caseMapFileName = caseMapArg.getValue();
    caseGenotypeFileName = caseGtArg.getValue();
    // Only --casegt decides caseFilesGiven. With "--casegt c.dat" alone, caseMapFileName stays at
    // its default "cases.map". The same holds for the controls below.
    caseFilesGiven = caseGtArg.isSet();
    controlMapFileName = controlMapArg.getValue();
    controlGenotypeFileName = controlGtArg.getValue();
    controlFilesGiven = controlGtArg.isSet();
    caseControlPhenotypeName = ccPhenArg.getValue();
    outputPrefix = prefixArg.getValue();
    markerName = markerArg.getValue();
    markerGiven = markerArg.isSet();
    phenotypeName = phenArg.getValue();
    phenotypeGiven = phenArg.isSet();

    // Unlike the other file names, the marker list name is assigned only when the option is given,
    // so without it the field keeps its earlier value.
    if (markerListArg.isSet()) {
        markerListFileName = markerListArg.getValue();
        markerListFileGiven = true;
    }
    // Without --debug, the three debug flags keep their earlier values. With it, "all" sets all
    // three flags, while "cdl" sets debugCodominant alone and clears the other two.
    if (debugArg.isSet()) {
        const std::string& debug = debugArg.getValue();
        debugGenotypes = debug == "gt" || debug == "all";
        debugCodominant = debug == "cdl" || debug == "all";
        debugStartValues = debug == "sv" || debug == "all";
    }
    // Each entry pairs an option's long name with the value given for it, such as
    // ("--pedigreefile", "x.ped"). The long name is used even when the user typed -p.
    std::vector<std::pair<std::string, std::string>> fileOptions;
    for (const TCLAP::ValueArg<std::string>* arg :
         {&pedigreeFileArg, &dataFileArg, &phenotypeFileArg, &mapFileArg, &modelFileArg,
          &caseMapArg, &caseGtArg, &controlMapArg, &controlGtArg, &markerListArg}) {
        // Options left unset are skipped, so only the names the user actually typed reach the
        // check, and defaults never do.
        if (arg->isSet()) {
            fileOptions.emplace_back("--" + arg->getName(), arg->getValue());
        }
    }
    // The method's result is whatever checkFileNamesNotEmpty returns for the collected pairs. When
    // no file option was set, the list it receives is empty.
    return checkFileNamesNotEmpty(fileOptions);
}
