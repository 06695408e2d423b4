// A pedigree whose genotypes are impossible at a marker (a Mendelian error in
// a post-MAKEPED file: the engine gives it ln L -1e20 at every point) is left
// out of that marker's results, end to end with the real engine.
//
// The hand-derived data are hlod_families.ped (phase_unknown_families.h) and
// a copy of its pedigree 2 as pedigree 7 whose child 3 is typed 4/4 at M1,
// where its parents are 1/2 and 3/3. At M1 the LOD is then that of
// pedigrees 2 (no recombinant of four children) and 10 (two recombinants:
// impossible at theta 0 only, which is evidence and stays); at M2 pedigree 7
// counts as in the clean file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "phase_unknown_families.h"
#include "test_support.h"

using test_support::CommandResult;
using test_support::contains;
using test_support::linesOf;
using test_support::readText;
using test_support::wordsOf;
using test_support::writeText;

using orlex_test::bestOnEngineGrid;
using orlex_test::Family;
using orlex_test::familyLod;

namespace {

// The lines from the first that starts with begin up to the next that starts
// with any of the ends (or the end of the text).
std::vector<std::string> section(const std::string& text, const std::string& begin,
                                 const std::vector<std::string>& ends) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : linesOf(text)) {
        const auto startsWith = [&line](const std::string& part) {
            return line.compare(0, part.size(), part) == 0;
        };
        if (inside && std::any_of(ends.begin(), ends.end(), startsWith)) {
            break;
        }
        inside = inside || startsWith(begin);
        if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The lines whose first word is the word.
std::vector<std::string> linesOfWord(const std::string& text, const std::string& word) {
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(text)) {
        const std::vector<std::string> words = wordsOf(line);
        if (!words.empty() && words.front() == word) {
            lines.push_back(line);
        }
    }
    return lines;
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ImpossiblePedigreeRun : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        test_support::copySourceFiles("orlex/tests/data", {"two_markers.map", "dominant.model"});
        const std::string base =
            readText(test_support::sourcePath("orlex/tests/data/hlod_families.ped"));
        std::string copy;
        for (const std::string& line : linesOf(base)) {
            if (line.compare(0, 2, "2 ") == 0) {
                copy += "7" + line.substr(1) + "\n";
            }
        }
        writeText("clean.ped", base + copy);
        const std::string consistent = "7 3 1 2 0 4 4 1 0 2  1 3";
        ASSERT_TRUE(contains(copy, consistent));
        copy.replace(copy.find(consistent), consistent.size(), "7 3 1 2 0 4 4 1 0 2  4 4");
        writeText("bad.ped", base + copy);
    }

    static CommandResult orlex(const std::string& pedigree, const std::string& options) {
        return test_support::runProgram("orlex", options + " --post --ped " + pedigree +
                                                     ".ped --map two_markers.map "
                                                     "--model dominant.model --prefix " +
                                                     pedigree);
    }
};

const std::vector<Family> keptAtM1 = {{4, 0}, {4, 2}};

double keptLod(double theta) {
    return familyLod(theta, keptAtM1[0]) + familyLod(theta, keptAtM1[1]);
}

TEST_F(ImpossiblePedigreeRun, TwoPointResultsHoldTheOtherPedigreesOnly) {
    const std::string options = "--singlepoint --byfamily --singlepointcurves --hlod --nuclear";
    const CommandResult bad = orlex("bad", options);
    ASSERT_EQ(bad.status, 0) << bad.output;
    // One warning per marker and analysis, none for M2.
    EXPECT_EQ(countOf(bad.output, "Warning: Marker M1: the likelihood of pedigree 7 is zero"), 1)
        << bad.output;
    EXPECT_EQ(countOf(bad.output, "Warning: Marker M1: the likelihood of nuclear pedigree"), 1);
    EXPECT_FALSE(contains(bad.output, "Warning: Marker M2"));

    // The console's best points of both analyses, and the summary's.
    const orlex_test::BestPoint best = bestOnEngineGrid(keptAtM1);
    std::vector<std::string> consoleLines = linesOfWord(bad.output, "M1");
    // Not the header's list of markers.
    consoleLines.erase(std::remove_if(consoleLines.begin(), consoleLines.end(),
                                      [](const std::string& line) { return contains(line, "M2"); }),
                       consoleLines.end());
    ASSERT_EQ(consoleLines.size(), 4u) << bad.output;  // LodHom, LodHet, NucLodHom, NucLodHet
    for (const std::string& line : {consoleLines[0], consoleLines[2]}) {
        EXPECT_NEAR(std::stod(wordsOf(line)[1]), best.lod, 2e-6) << line;
        EXPECT_NEAR(std::stod(wordsOf(line)[2]), best.theta, 1e-9) << line;
    }
    const std::vector<std::string> summary = linesOfWord(readText("bad_summary.out"), "M1");
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_NEAR(std::stod(wordsOf(summary[0])[1]), best.lod, 2e-6) << summary[0];

    // Every theta of the LOD table; theta 0 stays minus infinity for
    // pedigree 10's recombinants.
    int thetas = 0;
    for (const std::string& line :
         section(readText("bad_singlepoint_curves.out"), "               Theta", {"Phenotype"})) {
        const std::vector<std::string> words = wordsOf(line);
        if (words.size() != 3 || words[0] == "Theta") {
            continue;
        }
        const double theta = std::stod(words[0]);
        const double lod = std::stod(words[1]);
        ++thetas;
        if (theta == 0.0) {
            EXPECT_LT(lod, -900.0) << line;
        } else {
            // Negative LODs stand in exponent form with seven digits.
            EXPECT_NEAR(lod, keptLod(theta), 1e-5) << line;
        }
    }
    EXPECT_EQ(thetas, 26);

    // The heterogeneity table at alpha 1 is the homogeneous LOD.
    for (const std::string& line :
         section(readText("bad_singlepoint_het.out"), "\tMarker: M1", {"\tMarker: M2"})) {
        const std::vector<std::string> words = wordsOf(line);
        if (words.size() != 102 || words[0] == "Alpha" || std::stod(words[0]) == 0.0) {
            continue;
        }
        // Five decimals.
        EXPECT_NEAR(std::stod(words.back()), keptLod(std::stod(words[0])), 1e-5) << line;
    }

    // Pedigree 7 is marked in every block, the others hold their LODs.
    const std::vector<std::string> byFamily =
        section(readText("bad_singlepoint_by_family.out"), "Marker: M1", {"Marker: M2"});
    const std::string joined = [&byFamily] {
        std::string text;
        for (const std::string& line : byFamily) {
            text += line + "\n";
        }
        return text;
    }();
    const std::vector<std::string> row7 = linesOfWord(joined, "7");
    ASSERT_EQ(row7.size(), 1u) << joined;
    EXPECT_EQ(countOf(row7[0], "left out"), 26) << row7[0];
    const std::vector<std::string> row2 = linesOfWord(joined, "2");
    ASSERT_EQ(row2.size(), 1u);
    EXPECT_NEAR(std::stod(wordsOf(row2[0])[1]), familyLod(0.0, {4, 0}), 1e-5);

    // M2 is as in a run on the clean file, in every file.
    const CommandResult clean = orlex("clean", options);
    ASSERT_EQ(clean.status, 0) << clean.output;
    EXPECT_EQ(linesOfWord(bad.output, "M2"), linesOfWord(clean.output, "M2"));
    for (const char* suffix : {"_singlepoint.out", "_summary.out", "_singlepoint_nuc.out"}) {
        EXPECT_EQ(linesOfWord(readText(std::string("bad") + suffix), "M2"),
                  linesOfWord(readText(std::string("clean") + suffix), "M2"))
            << suffix;
    }
    for (const char* suffix : {"_singlepoint_by_family.out", "_singlepoint_nuc_by_family.out",
                               "_singlepoint_het.out", "_singlepoint_nuc_het.out"}) {
        const auto m2 = [suffix](const std::string& prefix) {
            return section(readText(prefix + suffix), "Marker: M2", {"Phenotype"});
        };
        const auto tabbed = [suffix](const std::string& prefix) {
            return section(readText(prefix + suffix), "\tMarker: M2", {"Phenotype"});
        };
        EXPECT_EQ(m2("bad"), m2("clean")) << suffix;
        EXPECT_EQ(tabbed("bad"), tabbed("clean")) << suffix;
    }
    const auto m2Column = [](const std::string& prefix) {
        std::vector<std::string> column;
        for (const std::string& line : linesOf(readText(prefix + "_singlepoint_curves.out"))) {
            const std::vector<std::string> words = wordsOf(line);
            if (words.size() == 3) {
                column.push_back(words[2]);
            }
        }
        return column;
    };
    EXPECT_EQ(m2Column("bad"), m2Column("clean"));
}

// The LOD column of a window's rows in the multipoint LOD table.
std::vector<double> windowLods(const std::string& table, const std::string& window) {
    std::vector<double> lods;
    for (const std::string& line : section(table, "Markers: " + window, {"Markers: "})) {
        const std::vector<std::string> words = wordsOf(line);
        if (!words.empty() && words[0] != "Markers:" && words[0] != "Thetas") {
            lods.push_back(std::stod(words.back()));
        }
    }
    return lods;
}

TEST_F(ImpossiblePedigreeRun, MultipointWindowHoldsTheOtherPedigreesOnly) {
    // Without pedigree 7 the engine itself evaluates the other pedigrees.
    std::string without;
    for (const std::string& line : linesOf(readText("bad.ped"))) {
        if (line.compare(0, 2, "7 ") != 0) {
            without += line + "\n";
        }
    }
    writeText("without.ped", without);
    const std::string options = "--multipoint --wsize 2 --byfamily";
    const CommandResult bad = orlex("bad", options);
    ASSERT_EQ(bad.status, 0) << bad.output;
    EXPECT_EQ(countOf(bad.output,
                      "Warning: Multipoint window M1 M2: the likelihood of pedigree 7 "
                      "is zero"),
              1)
        << bad.output;
    ASSERT_EQ(orlex("without", options).status, 0);

    const std::vector<double> lods = windowLods(readText("bad_multipoint.out"), "M1 M2");
    const std::vector<double> expected = windowLods(readText("without_multipoint.out"), "M1 M2");
    // Five evaluations at the first trait position, six at each later one.
    ASSERT_EQ(lods.size(), 17u);
    ASSERT_EQ(lods.size(), expected.size());
    for (size_t i = 0; i < lods.size(); ++i) {
        // The engine prints -2 ln(like) with six significant digits; with the
        // trait on M1 pedigree 10's recombinants make both -inf.
        if (std::isinf(expected[i])) {
            EXPECT_EQ(lods[i], expected[i]) << "evaluation " << i + 1;
        } else {
            EXPECT_NEAR(lods[i], expected[i], 2e-4) << "evaluation " << i + 1;
        }
    }
    EXPECT_FALSE(contains(readText("bad_multipoint.out"), "e+"));

    // At alpha 1 the heterogeneity LOD is the LOD, for every position but
    // the last (whose pedigree LODs have their own reference).
    // The last line of the table is that of alpha 1.
    const std::vector<std::string> alphaOne = linesOfWord(readText("bad_multipoint_het.out"), "1");
    ASSERT_FALSE(alphaOne.empty());
    const std::vector<std::string> hlods = wordsOf(alphaOne.back());
    ASSERT_EQ(hlods.size(), lods.size() + 1);
    for (size_t i = 0; i + 6 < lods.size(); ++i) {
        if (std::isinf(lods[i])) {
            EXPECT_EQ(std::stod(hlods[i + 1]), lods[i]) << "evaluation " << i + 1;
        } else {
            EXPECT_NEAR(std::stod(hlods[i + 1]), lods[i], 2e-5) << "evaluation " << i + 1;
        }
    }
    const std::vector<std::string> row7 =
        linesOfWord(readText("bad_multipoint_by_family.out"), "7");
    ASSERT_EQ(row7.size(), 1u);
    EXPECT_EQ(countOf(row7[0], "left out"), static_cast<int>(lods.size()));
}

}  // namespace

namespace {

// A third marker MX at which every pedigree is impossible (child 3 of both
// families typed 4/4, its parents 1/2 and 3/3): no pedigree is left, so MX
// has no LOD score. Each result file is that of the run without MX, byte for
// byte (the date apart), with MX's "not analysed" lines added.
class NoPedigreeLeftRun : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string base =
            readText(test_support::sourcePath("orlex/tests/data/hlod_families.ped"));
        std::string withMx;
        for (const std::string& line : linesOf(base)) {
            const std::vector<std::string> words = wordsOf(line);
            const bool child3 = words[1] == "3";
            withMx += line + "  " + (child3 ? "4 4" : words[12] + " " + words[13]) + "\n";
        }
        std::filesystem::create_directories("clean");
        std::filesystem::create_directories("bad");
        writeText("clean/study.ped", base);
        writeText("clean/study.map", "CHROMOSOME haldane MARKER\n1 0.0 M1\n1 10.0 M2\n");
        writeText("bad/study.ped", withMx);
        writeText("bad/study.map", "CHROMOSOME haldane MARKER\n1 0.0 M1\n1 10.0 M2\n1 20.0 MX\n");
        for (const char* folder : {"clean", "bad"}) {
            std::filesystem::copy_file(test_support::sourcePath("orlex/tests/data/dominant.model"),
                                       std::string(folder) + "/dominant.model");
        }
    }

    static CommandResult orlex(const std::string& folder, const std::string& options) {
        return test_support::runShell("cd " + folder + " && orlex " + options +
                                      " --post --ped study.ped --map study.map "
                                      "--model dominant.model");
    }

    // The file's text with its date line made equal.
    static std::string result(const std::string& folder, const std::string& name) {
        std::string text = readText(folder + "/orlex" + name);
        const std::size_t date = text.find("Date : ");
        if (date != std::string::npos) {
            text.replace(date, text.find('\n', date) - date, "Date : -");
        }
        return text;
    }
};

const std::string mark =
    "not analysed: no pedigree left (the likelihood of every pedigree is zero)";

TEST_F(NoPedigreeLeftRun, TwoPointFilesMarkTheMarkerAndKeepTheOthersAsTheyWere) {
    const std::string options = "--singlepoint --byfamily --singlepointcurves --hlod --nuclear";
    const CommandResult bad = orlex("bad", options);
    ASSERT_EQ(bad.status, 0) << bad.output;
    ASSERT_EQ(orlex("clean", options).status, 0);
    // LodHom, LodHet, and the same for the nuclear pedigrees.
    EXPECT_EQ(countOf(bad.output, "                  MX   " + mark + "\n"), 4) << bad.output;

    const std::string row = "                  MX   " + mark + "\n";
    for (const char* name : {"_singlepoint.out", "_singlepoint_nuc.out"}) {
        EXPECT_EQ(result("bad", name), result("clean", name) + row) << name;
    }
    for (const char* name : {"_singlepoint_by_family.out", "_singlepoint_nuc_by_family.out"}) {
        EXPECT_EQ(result("bad", name), result("clean", name) + "Marker: MX\n" + mark + "\n\n\n")
            << name;
    }
    for (const char* name : {"_singlepoint_curves.out", "_singlepoint_nuc_curves.out"}) {
        EXPECT_EQ(result("bad", name), result("clean", name) + "Marker MX: " + mark + "\n") << name;
    }
    for (const char* name : {"_singlepoint_het.out", "_singlepoint_nuc_het.out"}) {
        const std::string clean = result("clean", name);
        EXPECT_EQ(result("bad", name),
                  clean.substr(0, clean.size() - 1) + "\tMarker: MX\n\t" + mark + "\n\n\n")
            << name;
    }

    // The summary: MX's rows say so across the columns, and the tables count it.
    const std::string summary = result("bad", "_summary.out");
    EXPECT_TRUE(contains(summary, "                  MX" + std::string(11, ' ') + "not analysed" +
                                      std::string(11, ' ') + "not analysed\n"))
        << summary;
    EXPECT_TRUE(contains(summary, "                  MX" + std::string(21, ' ') + "not analysed" +
                                      std::string(21, ' ') + "not analysed\n"))
        << summary;
    EXPECT_TRUE(contains(summary,
                         "Markers not analysed (no pedigree left: the likelihood of every "
                         "pedigree is zero): 1\n"
                         "Markers not analysed in the nuclear pedigrees (no nuclear pedigree "
                         "left): 1\n"));
    std::string others;
    for (const std::string& line : linesOf(summary)) {
        if (!contains(line, "not analysed")) {
            others += line + "\n";
        }
    }
    std::string clean;
    for (const std::string& line : linesOf(result("clean", "_summary.out"))) {
        clean += line + "\n";
    }
    EXPECT_EQ(others, clean);

    // No bar and no curve stands for MX.
    for (const char* name :
         {"_singlepoint.ps", "_singlepoint_het.ps", "_singlepoint_curves.ps", "_singlepoint_nuc.ps",
          "_singlepoint_nuc_het.ps", "_singlepoint_nuc_curves.ps"}) {
        const std::string chart = readText(std::string("bad/orlex") + name);
        EXPECT_FALSE(contains(chart, "MX")) << name;
        EXPECT_TRUE(test_support::renderPostScript(std::string("bad/orlex") + name)) << name;
    }
}

TEST_F(NoPedigreeLeftRun, MultipointWindowWithoutAPedigreeIsMarkedInEveryFile) {
    const std::string options = "--multipoint --wsize 2 --byfamily";
    const CommandResult bad = orlex("bad", options);
    ASSERT_EQ(bad.status, 0) << bad.output;
    ASSERT_EQ(orlex("clean", options).status, 0);
    EXPECT_TRUE(contains(bad.output, "Multipoint window M2 MX: " + mark + "\n")) << bad.output;

    const std::string window = "Markers: M2 MX \n";
    EXPECT_EQ(result("bad", "_multipoint.out"),
              result("clean", "_multipoint.out") + window + mark + "\n");
    EXPECT_EQ(result("bad", "_multipoint_het.out"),
              result("clean", "_multipoint_het.out") + "\t" + window + "\t" + mark + "\n");
    EXPECT_EQ(result("bad", "_multipoint_by_family.out"),
              result("clean", "_multipoint_by_family.out") + "\t" + window + "\t" + mark + "\n\n");
    // One curve, that of M1 M2.
    const std::string chart = readText("bad/orlex_multipoint.ps");
    EXPECT_TRUE(contains(chart, "%%Pages: 1\n"));
    EXPECT_FALSE(contains(chart, "MX"));
    EXPECT_TRUE(test_support::renderPostScript("bad/orlex_multipoint.ps"));
}

}  // namespace

namespace {

// hlod_families.ped under its fully penetrant dominant model: at M1 family
// 10 has two recombinants, so with the trait at M1 (theta 0, or on the
// marker in a multipoint window) it is impossible: its LOD, the study's and
// the heterogeneity LOD at alpha 1 are minus infinity there, and -2 ln(like)
// is plus infinity. Every file and the console write "-inf" ("inf"), no
// number of the engine's stand-in (ln L -1e20) shows anywhere, and the
// charts leave those points out.
class ImpossiblePointRun : public orlex_test::HlodFamiliesRun {};

// Every word of the text that reads as a number, with the line it stands on.
std::vector<std::pair<double, std::string>> numbersOf(const std::string& text) {
    std::vector<std::pair<double, std::string>> numbers;
    for (const std::string& line : linesOf(text)) {
        for (const std::string& word : wordsOf(line)) {
            char* end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            if (end != word.c_str() && *end == '\0') {
                numbers.emplace_back(value, line);
            }
        }
    }
    return numbers;
}

TEST_F(ImpossiblePointRun, ImpossiblePointsAreMinusInfinityEverywhereAndLeftOutOfTheCharts) {
    const CommandResult result =
        orlex("--singlepoint --hlod --byfamily --singlepointcurves --multipoint");
    ASSERT_EQ(result.status, 0) << result.output;
    std::vector<std::pair<std::string, std::string>> texts = {{"console", result.output}};
    std::vector<std::filesystem::path> charts;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ".out") {
            texts.emplace_back(path.filename().string(), readText(path));
        } else if (path.extension() == ".ps") {
            charts.push_back(path);
        }
    }
    ASSERT_EQ(texts.size(), 9u);  // the console and eight result files
    int infinite = 0;
    for (const auto& [name, text] : texts) {
        for (const auto& [value, line] : numbersOf(text)) {
            if (std::isinf(value)) {
                ++infinite;
            } else {
                EXPECT_LT(std::fabs(value), 1e6) << name << ": " << line;
            }
        }
    }
    EXPECT_GT(infinite, 0);

    const auto at = [](const std::string& text, const std::string& first) {
        const std::vector<std::string> lines = linesOfWord(text, first);
        return lines.empty() ? std::vector<std::string>{} : wordsOf(lines.front());
    };
    // The LOD table: theta 0 at M1, where M2 has no recombinant.
    const std::vector<std::string> theta0 = at(readText("orlex_singlepoint_curves.out"), "0.00");
    ASSERT_EQ(theta0.size(), 3u);
    EXPECT_EQ(theta0[1], "-inf");
    EXPECT_NEAR(std::stod(theta0[2]), 2 * std::log10(8.0), 1e-5);
    // Family 10 at theta 0 of M1, its other thetas as derived.
    const std::string byFamily = readText("orlex_singlepoint_by_family.out");
    const std::vector<std::string> family10 =
        wordsOf(linesOfWord(byFamily.substr(0, byFamily.find("Marker: M2")), "10").at(0));
    ASSERT_EQ(family10.size(), 27u);
    EXPECT_EQ(family10[1], "-inf");
    EXPECT_NEAR(std::stod(family10[2]), familyLod(0.02, {4, 2}), 1e-5);
    // Theta 0 of M1 under heterogeneity: family 2 adds log10(8 alpha + 1 -
    // alpha), family 10 log10(1 - alpha); -inf at alpha 1, the best below it.
    const std::string het = readText("orlex_singlepoint_het.out");
    const std::vector<std::string> hetTheta0 =
        wordsOf(linesOfWord(het.substr(0, het.find("Marker: M2")), "0").at(1));
    ASSERT_EQ(hetTheta0.size(), 102u);
    EXPECT_EQ(hetTheta0.back(), "-inf");
    EXPECT_NEAR(std::stod(hetTheta0[51]), std::log10(4.5) + std::log10(0.5), 1e-5);

    // The multipoint rows with the trait on M1: -2 ln(like) inf, LOD -inf,
    // on the console and in the file alike.
    for (const std::string& text : {result.output, readText("orlex_multipoint.out")}) {
        const std::vector<std::string> onM1 = at(text, "0.000000");
        ASSERT_EQ(onM1.size(), 4u) << text;
        EXPECT_EQ(onM1[2], "inf");
        EXPECT_EQ(onM1[3], "-inf");
    }

    // Every chart renders; every label it shows is a finite number or a
    // name, and stands on the page.
    ASSERT_EQ(charts.size(), 4u);
    static const std::regex label(R"((-?[0-9.]+) (-?[0-9.]+) +moveto( -90 rotate)? \(([^)]*)\))");
    for (const std::filesystem::path& chart : charts) {
        EXPECT_TRUE(test_support::renderPostScript(chart)) << chart;
        const std::string text = readText(chart);
        static const std::regex notANumber("[^A-Za-z_](inf|nan)[^A-Za-z_]");
        EXPECT_FALSE(std::regex_search(text, notANumber)) << chart;
        int labels = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), label), end; it != end; ++it) {
            ++labels;
            const double x = std::stod((*it)[1]);
            const double y = std::stod((*it)[2]);
            EXPECT_TRUE(x >= 0 && x <= 612 && y >= 0 && y <= 792) << chart << ": " << it->str();
            EXPECT_EQ((*it)[4].str().find("e+"), std::string::npos) << chart << ": " << it->str();
        }
        EXPECT_GT(labels, 0) << chart;
    }
    // The multipoint chart names both markers.
    const std::string multipoint = readText("orlex_multipoint.ps");
    EXPECT_TRUE(contains(multipoint, "(M1)show"));
    EXPECT_TRUE(contains(multipoint, "(M2)show"));
}

}  // namespace
