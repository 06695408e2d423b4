// Which allele frequencies the engine gets with a LINKAGE locus file, end to
// end with the real engine. Two families whose untyped parent's genotype the
// children leave open, so that the LODs depend on the marker frequencies;
// the typed persons carry alleles 3 and 4 only (14 and 6 copies; the
// founders one of each), which orlex renumbers 1 and 2, while the locus file
// declares four alleles whose frequencies 0.1 0.1 0.4 0.4 belong to their
// numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::CommandResult;
using test_support::contains;
using test_support::readText;
using test_support::writeText;

const char* const recodedPedigrees =
    "1 1 0 0 1 2  3 4  3 4\n"
    "1 2 0 0 2 1  0 0  0 0\n"
    "1 3 1 2 1 2  3 3  3 3\n"
    "1 4 1 2 2 2  3 4  3 4\n"
    "1 5 1 2 1 1  3 4  3 4\n"
    "1 6 1 2 2 2  3 3  3 3\n"
    "1 7 1 2 1 1  3 3  3 3\n"
    "2 1 0 0 1 1  0 0  0 0\n"
    "2 2 0 0 2 2  3 4  3 4\n"
    "2 3 1 2 1 2  3 4  3 4\n"
    "2 4 1 2 2 2  3 4  3 4\n"
    "2 5 1 2 2 1  3 3  3 3\n";

// The same persons with alleles 3 and 4 written 1 and 2.
std::string plainPedigrees() {
    std::string plain;
    for (const std::string& line : test_support::linesOf(recodedPedigrees)) {
        const std::vector<std::string> words = test_support::wordsOf(line);
        for (std::size_t i = 0; i < words.size(); ++i) {
            const bool allele = i >= 6 && words[i] != "0";
            plain +=
                (i == 0 ? "" : " ") + (allele ? std::to_string(std::stoi(words[i]) - 2) : words[i]);
        }
        plain += "\n";
    }
    return plain;
}

// A fully penetrant dominant trait and two markers of the same alleles and
// frequencies, 10 cM apart.
std::string locusFile(const std::string& alleles, const std::string& frequencies,
                      const std::string& secondFrequencies = "") {
    const std::string second = secondFrequencies.empty() ? frequencies : secondFrequencies;
    return "3 0 0 5\n0 0.0 0.0 0\n1 2 3\n1 2\n0.999 0.001\n1\n0 1 1\n3 " + alleles + "\n" +
           frequencies + "\n3 " + alleles + "\n" + second + "\n0 0\n0.5 0.1\n1 0.1 0.45\n";
}

class MarkerFrequencies : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        writeText("recoded.pre", recodedPedigrees);
        writeText("plain.pre", plainPedigrees());
        writeText("two.map", "CHROMOSOME haldane MARKER\n1 0.0 M1\n1 10.0 M2\n");
        writeText("declared.dat", locusFile("4", "0.1 0.1 0.4 0.4"));
    }

    static CommandResult orlex(const std::string& arguments) {
        return test_support::runProgram("orlex", arguments);
    }
};

// A result file from its analysis parameters on: the lines above name the
// input files and the date.
std::string resultsOf(const std::string& file) {
    const std::string text = readText(file);
    const std::size_t start = text.find("Parameters used in analysis:");
    return start == std::string::npos ? "missing " + file : text.substr(start);
}

struct CountedCase {
    const char* code;
    const char* frequencies;  // of alleles 3 and 4, counted by hand
    const char* group;
};

TEST_F(MarkerFrequencies, RenumberedAllelesGetTheirCountedFrequenciesInEveryAnalysis) {
    // All typed persons carry allele 3 14 times and allele 4 6 times; the two
    // typed founders one copy of each.
    for (const CountedCase& counted : {CountedCase{"a", "0.7 0.3", "all typed persons"},
                                       CountedCase{"f", "0.5 0.5", "founders"}}) {
        SCOPED_TRACE(counted.code);
        writeText("hand.dat", locusFile("2", counted.frequencies));
        const std::string analyses = "--singlepoint --nuclear --multipoint --wsize 1 --map two.map";
        const CommandResult recoded = orlex(analyses + " --prefix recoded --ped recoded.pre " +
                                            "--dat declared.dat --freq " + counted.code);
        ASSERT_EQ(recoded.status, 0) << recoded.output;
        EXPECT_TRUE(
            contains(recoded.output, std::string("(Marker allele frequencies counted among ") +
                                         counted.group +
                                         ", not taken from the LINKAGE locus file "
                                         "declared.dat)\n"))
            << recoded.output;
        // The hand-counted frequencies, taken as given by the alleles' numbers.
        const CommandResult hand =
            orlex(analyses + " --prefix hand --ped plain.pre --dat hand.dat --freq u");
        ASSERT_EQ(hand.status, 0) << hand.output;
        for (const char* suffix : {"_singlepoint.out", "_singlepoint_nuc.out", "_multipoint.out"}) {
            EXPECT_EQ(resultsOf(std::string("recoded") + suffix),
                      resultsOf(std::string("hand") + suffix))
                << suffix;
        }
    }
}

// The rows of an allele table of the statistics file: allele and new name.
std::vector<std::pair<std::string, std::string>> alleleNames(const std::string& statistics) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const std::string& line : test_support::linesOf(statistics)) {
        const std::vector<std::string> words = test_support::wordsOf(line);
        if (words.size() == 10 && words[0] != "Allele") {
            names.emplace_back(words[0], words[9]);
        }
    }
    return names;
}

TEST_F(MarkerFrequencies, StatisticsListTheAlleleNamesAndFrequenciesTheEngineGets) {
    const std::string input = "--singlepoint --stats --map two.map --ped recoded.pre --dat ";
    const CommandResult given = orlex(input + "declared.dat --freq u --prefix given");
    ASSERT_EQ(given.status, 0) << given.output;
    const std::string kept = readText("given_markerinfo_statistics.info");
    EXPECT_TRUE(contains(kept,
                         "Allele frequencies of the analyses: those of the LINKAGE locus file "
                         "declared.dat; the alleles keep their numbers (New Allele = Allele)\n"))
        << kept;
    const auto keptNames = alleleNames(kept);
    ASSERT_EQ(keptNames.size(), 4u) << kept;
    for (const auto& [allele, newName] : keptNames) {
        EXPECT_EQ(newName, allele);
    }

    const CommandResult counted = orlex(input + "declared.dat --prefix counted");
    ASSERT_EQ(counted.status, 0) << counted.output;
    const std::string renumbered = readText("counted_markerinfo_statistics.info");
    EXPECT_TRUE(contains(renumbered,
                         "Allele frequencies of the analyses: counted among all typed persons "
                         "(All Freq), not those of the LINKAGE locus file declared.dat; the "
                         "alleles are renumbered (New Allele)\n"))
        << renumbered;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"3", "1"}, {"4", "2"}, {"3", "1"}, {"4", "2"}};
    EXPECT_EQ(alleleNames(renumbered), expected);
}

TEST_F(MarkerFrequencies, RescalingWarningNamesTheMarkerAndTheLine) {
    // M2's frequencies, on line 11, sum to 0.9996.
    writeText("rounded.dat", locusFile("2", "0.7 0.3", "0.6998 0.2998"));
    const CommandResult result =
        orlex("--singlepoint --map two.map --ped plain.pre --dat rounded.dat --freq u --marker M2");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(contains(result.output,
                         "Warning: The allele frequencies of marker M2 (line 11 of LINKAGE locus "
                         "file rounded.dat) sum to 0.9996: they are rescaled to sum to 1\n"))
        << result.output;
}

// A frequency of 0 for an allele nobody carries changes nothing, whatever
// the allele's number: with alleles 1 and 2 uncarried, 0 0.2 and 0.2 0 give
// the results of the carried alleles 3 and 4 written 1 and 2 beside an
// uncarried third allele of frequency 0.2. A frequency of 0 for a carried
// allele would make every pedigree that carries it impossible: refused
// before the engine runs, naming the locus file, the line and the marker.
TEST_F(MarkerFrequencies, ZeroFrequencyIsTakenForAnAlleleNobodyCarriesOnly) {
    const std::string analyses = "--singlepoint --multipoint --wsize 1 --map two.map --freq u ";
    writeText("first.dat", locusFile("4", "0 0.2 0.4 0.4"));
    writeText("second.dat", locusFile("4", "0.2 0 0.4 0.4"));
    writeText("plain.dat", locusFile("3", "0.4 0.4 0.2"));
    const CommandResult first =
        orlex(analyses + "--ped recoded.pre --dat first.dat --prefix first");
    ASSERT_EQ(first.status, 0) << first.output;
    const CommandResult second =
        orlex(analyses + "--ped recoded.pre --dat second.dat --prefix second");
    ASSERT_EQ(second.status, 0) << second.output;
    const CommandResult plain = orlex(analyses + "--ped plain.pre --dat plain.dat --prefix plain");
    ASSERT_EQ(plain.status, 0) << plain.output;
    for (const char* suffix : {"_singlepoint.out", "_multipoint.out"}) {
        const std::string expected = resultsOf(std::string("plain") + suffix);
        EXPECT_FALSE(contains(expected, "not analysed")) << expected;
        EXPECT_EQ(resultsOf(std::string("first") + suffix), expected) << suffix;
        EXPECT_EQ(resultsOf(std::string("second") + suffix), expected) << suffix;
    }

    writeText("carried.dat", locusFile("2", "0.5 0.5", "0 1"));
    const CommandResult carried =
        orlex("--singlepoint --map two.map --ped plain.pre --dat carried.dat --freq u");
    EXPECT_EQ(carried.status, 255) << carried.output;
    EXPECT_TRUE(contains(carried.output,
                         "Error: LINKAGE locus file carried.dat, line 11: allele 1 of marker M2 "
                         "has frequency 0, but person 1 of pedigree 1 in pedigree file plain.pre "
                         "carries it: with --freq u the allele frequencies are the file's\n"))
        << carried.output;
    EXPECT_FALSE(std::filesystem::exists("orlex_singlepoint.out"));
}

// A first-cousin loop (7 and 8, children of sibs 3 and 4, are 9's parents)
// broken at 7 or at 8: the breaker stands twice in the file, once with its
// parents and once, as person 17, without them. Both breakers are typed,
// with different genotypes, so a copy counted as a second person (or, with
// --freq f, as a founder) would move the frequencies and every likelihood.
const char* const brokenAtSeven =
    "1 1 0 0 3 0 0 1 0 0  1 2  1 1\n"
    "1 2 0 0 3 0 0 2 0 0  3 4  1 2\n"
    "1 3 1 2 7 4 4 1 0 0  0 0  0 0\n"
    "1 4 1 2 8 0 0 2 0 0  0 0  0 0\n"
    "1 5 0 0 7 0 0 2 0 0  0 0  0 0\n"
    "1 6 0 0 8 0 0 1 0 0  0 0  0 0\n"
    "1 7 3 5 0 0 0 1 2 2  1 3  1 2\n"
    "1 8 6 4 9 0 0 2 0 1  2 4  2 2\n"
    "1 9 17 8 11 0 0 2 0 2  3 4  1 2\n"
    "1 10 0 0 11 0 0 1 0 1  1 1  2 2\n"
    "1 11 10 9 0 12 12 1 0 2  1 3  1 2\n"
    "1 12 10 9 0 13 13 2 0 2  1 3  2 2\n"
    "1 13 10 9 0 14 14 1 0 1  1 4  2 2\n"
    "1 14 10 9 0 15 15 2 0 2  1 3  1 2\n"
    "1 15 10 9 0 16 16 1 0 1  1 4  2 2\n"
    "1 16 10 9 0 0 0 2 0 1  1 4  1 2\n"
    "1 17 0 0 9 0 0 1 2 2  1 3  1 2\n";

// The same pedigree broken at 8.
std::string brokenAtEight() {
    std::string text = brokenAtSeven;
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"1 7 3 5 0 0 0 1 2 2", "1 7 3 5 9 0 0 1 0 2"},
        {"1 8 6 4 9 0 0 2 0 1", "1 8 6 4 0 0 0 2 2 1"},
        {"1 9 17 8 11", "1 9 7 17 11"},
        {"1 17 0 0 9 0 0 1 2 2  1 3  1 2", "1 17 0 0 9 0 0 2 2 1  2 4  2 2"}};
    for (const auto& [from, to] : changes) {
        text.replace(text.find(from), from.size(), to);
    }
    return text;
}

// The file's text with its dates made equal.
std::string undated(const std::filesystem::path& file) {
    static const std::regex date(
        "(Date : |\\()[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}");
    return std::regex_replace(readText(file), date, "$1-");
}

TEST_F(MarkerFrequencies, ALoopBreakerIsCountedOnceWhicheverPersonBreaksTheLoop) {
    namespace fs = std::filesystem;
    for (const char* folder : {"seven", "eight"}) {
        fs::create_directory(folder);
        writeText(std::string(folder) + "/study.map",
                  "CHROMOSOME haldane MARKER\n1 0.0 M1\n1 10.0 M2\n");
        writeText(std::string(folder) + "/study.model", "0 0.01 1\n0.01 0.9 0.9\n");
    }
    writeText("seven/study.ped", brokenAtSeven);
    writeText("eight/study.ped", brokenAtEight());
    for (const char* code : {"a", "f"}) {
        SCOPED_TRACE(code);
        for (const char* folder : {"seven", "eight"}) {
            const CommandResult run = test_support::runShell(
                std::string("cd ") + folder +
                " && orlex --singlepoint --hlod --byfamily --multipoint --stats --post "
                "--ped study.ped --map study.map --model study.model --freq " +
                code + " --prefix " + code);
            ASSERT_EQ(run.status, 0) << run.output;
        }
        // Counted by hand over the twelve typed persons, 7 and 8 once each:
        // alleles 1 to 4 of M1 10, 2, 6 and 6 times in 24; among the
        // founders 1, 2 and 10 (not the copy) 3, 1, 1 and 1 in 6.
        const std::string counted =
            readText(std::string("seven/") + code + "_markerinfo_statistics.info");
        EXPECT_TRUE(contains(counted,
                             "     1     10  0.416667           3  0.500000        7  0.583333 "
                             "         3  0.250000             1\n"))
            << counted;
        int compared = 0;
        for (const auto& entry : fs::directory_iterator("seven")) {
            const fs::path name = entry.path().filename();
            // The pedigree statistics count the lines of the file: each
            // breaker's copy is a line of its own, with its own phenotype.
            if (name.string().rfind(std::string(code) + "_", 0) != 0 ||
                name.string() == std::string(code) + "_pedigree_statistics.info") {
                continue;
            }
            ++compared;
            EXPECT_EQ(undated(entry.path()), undated(fs::path("eight") / name)) << name;
        }
        EXPECT_EQ(compared, 16);
    }
}

}  // namespace
