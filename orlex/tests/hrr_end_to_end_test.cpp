// orlex's haplotype-relative-risk analysis and summary file end to end,
// against values derived by hand.
//
// In both families of hlod_families.ped the first affected child is 1/3 at
// both markers, its father 1/2 and its mother 3/3: each trio gives the case
// 1/3 and the control 2/3. So the allele table is cases (1: 2, 2: 0, 3: 2)
// against controls (0, 2, 2), the genotype table 1/3: (2, 0) and 2/3:
// (0, 2); both statistics are 2 sum O ln(O/E) = 8 ln 2, on 2 and 5 degrees
// of freedom (three alleles, six genotypes). Drawing 2 cases and 2 controls
// from the pooled genotypes (1/3 and 2/3, one half each), a replicate
// reaches 8 ln 2 only when the cases share one genotype and the controls the
// other: probability 2 / 16 = 0.125 for both tests.
//
// The two-point values: with a fully penetrant dominant trait, an affected
// heterozygous father and four children of whom k are recombinant, a
// family's LOD is log10(8 [theta^k (1-theta)^(4-k) + theta^(4-k)
// (1-theta)^k]). At M1 the families have 0 and 2 recombinants, at M2 none.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "phase_unknown_families.h"
#include "test_support.h"

namespace {

using orlex_test::bestOnEngineGrid;
using test_support::CommandResult;
using test_support::contains;
using test_support::readText;
using test_support::renderPostScript;
using test_support::writeText;

// The rows of the table under the heading: marker name to its numbers, up
// to the first empty line.
std::map<std::string, std::vector<double>> tableRows(const std::string& text,
                                                     const std::string& heading) {
    std::map<std::string, std::vector<double>> rows;
    const size_t at = text.find(heading);
    if (at == std::string::npos) {
        return rows;
    }
    std::istringstream lines(text.substr(at + heading.size()));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (const size_t cr = line.rfind('\r'); cr != std::string::npos) {
            line = line.substr(cr + 1);  // the row overwrites the progress line
        }
        std::istringstream words(line);
        std::string name;
        words >> name;
        for (double value = 0; words >> value;) {
            rows[name].push_back(value);
        }
    }
    return rows;
}

const std::string pValueHeader =
    "              Marker   Allele-based   Allele-based Genotype-based Genotype-based\n"
    "                         randomized    theoretical     randomized    theoretical\n";

// P(chi-square > 8 ln 2) on five degrees of freedom, by the closed form of
// odd degrees: 2 P(Z > s) + 2 phi(s) (s + s^3 / 3), s = sqrt(x).
double genotypeTail() {
    const double x = 8 * std::log(2.0);
    const double s = std::sqrt(x);
    const double density = std::exp(-x / 2) / std::sqrt(2 * M_PI);
    return std::erfc(s / std::sqrt(2.0)) + 2 * density * (s + s * x / 3);
}

class HrrRun : public orlex_test::HlodFamiliesRun {
  protected:
    // Every chart the run wrote renders without a Ghostscript error.
    static void renderEveryChart() {
        int charts = 0;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            if (entry.is_regular_file() && entry.path().extension() == ".ps") {
                ++charts;
                EXPECT_TRUE(renderPostScript(entry.path()));
            }
        }
        EXPECT_GT(charts, 0);
    }

    // Randomised p-values within five standard errors of 0.125 (100,000
    // replicates), theoretical ones as derived.
    static void expectPValues(const std::vector<double>& row) {
        ASSERT_EQ(row.size(), 4u);
        EXPECT_NEAR(row[0], 0.125, 0.0053);
        EXPECT_NEAR(row[1], 0.0625, 1e-6);  // exp(-8 ln 2 / 2)
        EXPECT_NEAR(row[2], 0.125, 0.0053);
        EXPECT_NEAR(row[3], genotypeTail(), 1e-6);
    }
};

TEST_F(HrrRun, AssociationOnlyRunWritesTableReportChartsAndSummary) {
    const CommandResult result = orlex("--hrrrand --quiet");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_FALSE(contains(result.output, "Completed:"));
    const std::string heading =
        "\nHaplotype Relative Risk\nPhenotype: DISEASE_LOCUS\n" + pValueHeader;
    const auto console = tableRows(result.output, heading);
    ASSERT_EQ(console.size(), 2u) << result.output;
    expectPValues(console.at("M1"));
    expectPValues(console.at("M2"));
    EXPECT_TRUE(contains(result.output,
                         "The Hrr Counts: orlex_hrr\n"
                         "The HRR Histograms:  orlex_hrr.ps\n\n"
                         "Summary file: orlex_summary.out\n"));

    const std::string report = readText("orlex_hrr.out");
    EXPECT_TRUE(contains(report, "  # pedigrees          : 2\n  # persons            : 6\n"));
    EXPECT_TRUE(contains(report,
                         "          1/3            2            0\n"
                         "          2/2            0            0\n"
                         "          2/3            0            2\n"));
    EXPECT_TRUE(contains(report, "Genotype-Based LRT             : 5.545177\n"));
    renderEveryChart();

    // Banner, common header, and the association part only, with the
    // console's values.
    const std::string summary = readText("orlex_summary.out");
    EXPECT_EQ(summary.rfind("-------", 0), 0u);
    EXPECT_TRUE(contains(summary,
                         "\n\n\nAssociation analysis summary - results are p-values\n\n"
                         "Phenotype: DISEASE_LOCUS\n\nHalplotype Relative Risk\n" +
                             pValueHeader))
        << summary;
    EXPECT_FALSE(contains(summary, "Parametric Linkage analysis summary"));
    EXPECT_EQ(tableRows(summary, "Halplotype Relative Risk\n" + pValueHeader), console);
}

// In a log file or a pipe the table is one row a line with no progress in
// front of it; on a terminal (here the pseudo-terminal of script(1)) the
// progress line is redrawn in place and the row overwrites it.
TEST_F(HrrRun, ProgressIsRedrawnOnlyOnATerminal) {
    const CommandResult logged = orlex("--hrrrand");
    ASSERT_EQ(logged.status, 0) << logged.output;
    EXPECT_FALSE(contains(logged.output, "Completed:")) << logged.output;
    EXPECT_FALSE(contains(logged.output, "\r")) << logged.output;
    const std::string heading =
        "\nHaplotype Relative Risk\nPhenotype: DISEASE_LOCUS\n" + pValueHeader;
    const auto rows =
        test_support::linesOf(logged.output.substr(logged.output.find(heading) + heading.size()));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("                  M1 ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("                  M2 ", 0), 0u) << rows[1];

    const std::string command =
        test_support::programPath("orlex").string() +
        " --hrrrand --marker M2 --post --ped hlod_families.ped --map two_markers.map "
        "--model dominant.model";
    const CommandResult onTerminal = test_support::runCommand(
        "PATH=" + test_support::enginePath("unknownorlex").parent_path().string() +
        ":$PATH script -qec " + shellQuote(command) + " /dev/null < /dev/null");
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.output;
    EXPECT_TRUE(contains(onTerminal.output,
                         "Completed: 100%" + std::string(20, ' ') + "\r                  M2 "))
        << onTerminal.output;
}

TEST_F(HrrRun, RunsStartedTogetherDrawTheirOwnReplicates) {
    // Side by side, as a split study's runs start: within one second, so the
    // clock alone would give both the same draws.
    const auto started = test_support::runShell(
        "for run in a b; do mkdir $run; (cd $run && orlex --hrrrand --quiet --post --ped "
        "../hlod_families.ped --map ../two_markers.map --model ../dominant.model > log) & done; "
        "wait");
    ASSERT_EQ(started.status, 0) << started.output;
    const std::string heading = "Phenotype: DISEASE_LOCUS\n" + pValueHeader;
    const auto first = tableRows(readText("a/log"), heading);
    const auto second = tableRows(readText("b/log"), heading);
    ASSERT_EQ(first.size(), 2u) << readText("a/log");
    ASSERT_EQ(second.size(), 2u) << readText("b/log");
    // Four randomised p-values near 0.125 with a standard error of 0.001
    // agree by chance about once in a billion pairs of runs.
    EXPECT_NE(first, second);
    for (const auto& [marker, row] : first) {
        expectPValues(row);
        EXPECT_EQ(row[1], second.at(marker)[1]);
    }
}

// Every analysis that feeds the summary, with a marker selection file and a
// --marker option it overrides (a name the map lacks): every row names its
// own marker, and the nuclear columns (the families are nuclear already)
// repeat the whole-pedigree values.
TEST_F(HrrRun, SummaryGathersEveryTwoPointAnalysisAndTheAssociation) {
    writeText("only.txt", "CHROMOSOME POSITION MARKER\n1 0.0 M1\n1 10.0 M2\n");
    const CommandResult result = orlex(
        "--singlepoint --hlod --nuclear --hrrrand --quiet --marker NOPE --onlymarkers only.txt");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string summary = readText("orlex_summary.out");

    const std::string lodHom =
        "Parametric Linkage analysis summary - All on Lod Score Scale\n\n"
        "Phenotype: DISEASE_LOCUS\n\n"
        "              Marker       LodHom     Theta    NucLodHom     Theta\n";
    const auto homogeneity = tableRows(summary, lodHom);
    ASSERT_EQ(homogeneity.size(), 2u) << summary;
    const auto m1 = bestOnEngineGrid({{4, 0}, {4, 2}});
    const auto m2 = bestOnEngineGrid({{4, 0}, {4, 0}});
    for (const auto& [marker, best] : {std::pair{"M1", m1}, std::pair{"M2", m2}}) {
        const std::vector<double>& row = homogeneity.at(marker);
        ASSERT_EQ(row.size(), 4u) << marker;
        // The trait allele's frequency of 0.001 moves the engine's LODs by about 2e-6.
        EXPECT_NEAR(row[0], best.lod, 1e-5) << marker;
        EXPECT_NEAR(row[1], best.theta, 1e-9) << marker;
        EXPECT_NEAR(row[2], best.lod, 1e-5) << marker;
        EXPECT_NEAR(row[3], best.theta, 1e-9) << marker;
    }

    const std::string lodHet =
        "              Marker       LodHet     Theta     Alpha    NucLodHet     Theta     Alpha\n";
    const auto heterogeneity = tableRows(summary, lodHet);
    ASSERT_EQ(heterogeneity.size(), 2u) << summary;
    // M1 at theta 0: log10((1 + 7 alpha)(1 - alpha)), best on the grid at 0.43.
    const std::vector<double> hetM1 = {std::log10((1 + 7 * 0.43) * (1 - 0.43)), 0.0, 0.43};
    const std::vector<double> hetM2 = {2 * std::log10(8.0), 0.0, 1.0};
    for (const auto& [marker, expected] : {std::pair{"M1", hetM1}, std::pair{"M2", hetM2}}) {
        const std::vector<double>& row = heterogeneity.at(marker);
        ASSERT_EQ(row.size(), 6u) << marker;
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(row[i], expected[i % 3], 1e-5) << marker << " column " << i;
        }
    }

    const auto association = tableRows(summary, "Halplotype Relative Risk\n" + pValueHeader);
    ASSERT_EQ(association.size(), 2u) << summary;
    expectPValues(association.at("M1"));
    expectPValues(association.at("M2"));
    EXPECT_LT(summary.find(lodHom), summary.find(lodHet));
    EXPECT_LT(summary.find(lodHet), summary.find("Association analysis summary"));
    renderEveryChart();
}

TEST_F(HrrRun, SinglepointSummaryWithoutHeterogeneityOrAssociation) {
    const CommandResult result = orlex("--singlepoint --marker M2");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string summary = readText("orlex_summary.out");
    const auto rows = tableRows(summary, "              Marker       LodHom     Theta\n");
    ASSERT_EQ(rows.size(), 1u) << summary;
    const auto m2 = bestOnEngineGrid({{4, 0}, {4, 0}});
    ASSERT_EQ(rows.at("M2").size(), 2u);
    EXPECT_NEAR(rows.at("M2")[0], m2.lod, 1e-5);
    EXPECT_NEAR(rows.at("M2")[1], m2.theta, 1e-9);
    // Without --hlod two empty lines end the table, and nothing follows.
    EXPECT_TRUE(summary.size() > 3 && summary.compare(summary.size() - 3, 3, "\n\n\n") == 0)
        << summary;
    EXPECT_FALSE(contains(summary, "LodHet"));
    EXPECT_FALSE(contains(summary, "Association analysis summary"));
    renderEveryChart();
}

TEST_F(HrrRun, NoSummaryWithoutATwoPointOrAssociationAnalysis) {
    const CommandResult result = orlex("--sibpair");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_FALSE(std::filesystem::exists("orlex_summary.out"));
    EXPECT_FALSE(contains(result.output, "Summary file:"));
}

// A mother's affected children by two husbands, the first untyped. At M1
// the second husband is typed 3/4 and his affected child 1/3 from the
// mother's 1/2: the only complete trio gives the case 1/3 and the control
// 2/4; with one case and one control the allele LRT is 8 ln 2 on 3 degrees
// of freedom (alleles 1 to 4) and the genotype LRT 4 ln 2 on 9. At M2 he is
// untyped: no trio can be counted, and every file that lists M2 says so.
TEST_F(HrrRun, CompleteTrioIsCountedAndAMarkerWithoutOneIsMarkedNotAnalysed) {
    writeText("two_fathers.ped",
              "1 1 0 0 3 0 0 1 0 1  0 0  0 0\n"
              "1 2 0 0 3 0 0 2 0 1  1 2  1 2\n"
              "1 3 1 2 0 0 5 1 0 2  2 3  1 1\n"
              "1 4 0 0 5 0 0 1 0 1  3 4  0 0\n"
              "1 5 4 2 0 0 0 2 0 2  1 3  2 2\n");
    const CommandResult result = orlex("--hrrrand --quiet", "two_fathers.ped");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string notAnalysed =
        "                  M2   not analysed: no trio of an affected child and both parents "
        "typed\n";
    EXPECT_TRUE(contains(result.output, notAnalysed)) << result.output;

    const std::string report = readText("orlex_hrr.out");
    const std::string m1 = report.substr(0, report.find("Marker : M2"));
    for (const char* row :
         {"          1/3            1            0\n", "          2/4            0            1\n",
          "            1            1            0\n", "            2            0            1\n",
          "            3            1            0\n", "            4            0            1\n",
          "Genotype-Based LRT             : 2.772589\n",
          "Allele-Based LRT               : 5.545177\n"}) {
        EXPECT_TRUE(contains(m1, row)) << row << report;
    }
    // Ten genotype rows, of which two counted.
    EXPECT_EQ(std::count(m1.begin(), m1.end(), '/'), 10) << m1;
    EXPECT_TRUE(contains(report,
                         "Marker : M2\n\nnot analysed: no trio of an affected child and both "
                         "parents typed\n"))
        << report;

    const std::string summary = readText("orlex_summary.out");
    EXPECT_TRUE(contains(summary, notAnalysed + "Markers not analysed: 1\n")) << summary;
    const auto association = tableRows(summary, "Halplotype Relative Risk\n" + pValueHeader);
    ASSERT_EQ(association.count("M1"), 1u) << summary;
    const std::vector<double>& row = association.at("M1");
    ASSERT_EQ(row.size(), 4u);
    // Both closed forms: 3 degrees, P = erfc(sqrt(x/2)) + sqrt(2x/pi) exp(-x/2).
    const double x = 8 * std::log(2.0);
    EXPECT_NEAR(row[1], std::erfc(std::sqrt(x / 2)) + std::sqrt(2 * x / M_PI) * std::exp(-x / 2),
                1e-6);
    // The chart has a bar for M1 and none for M2, whose p-values there are none.
    const std::string chart = readText("orlex_hrr.ps");
    EXPECT_TRUE(contains(chart, "(M1)")) << chart.substr(0, 2000);
    EXPECT_FALSE(contains(chart, "(M2)"));
    renderEveryChart();
}

// Six trios with alleles 1 to 3 (father, mother, affected child; the child
// takes the father's first and the mother's first allele) and a seventh
// pedigree with no countable trio: its affected child 1/4 has only its
// father typed, 4/4. Cases 1/1 x3, 1/2 x2, 1/3; controls 2/3 x2, 3/3 x2,
// 2/2, 1/2: every genotype of alleles 1 to 3 is counted, allele 4 never.
// The degrees of freedom are those of the counted alleles 1 to 3 (2, and 5
// for their six genotypes), not of the 4 alleles the set holds (3 and 9).
TEST_F(HrrRun, DegreesOfFreedomComeFromTheCountedTriosAlone) {
    const std::vector<std::array<const char*, 3>> trios = {
        {"1 2", "1 3", "1 1"}, {"1 2", "1 2", "1 1"}, {"1 3", "2 3", "1 2"},
        {"1 3", "1 3", "1 1"}, {"2 3", "1 2", "2 1"}, {"1 2", "3 1", "1 3"}};
    std::ostringstream pedigree;
    for (std::size_t t = 0; t < trios.size(); ++t) {
        const std::size_t id = t + 1;
        pedigree << id << " 1 0 0 3 0 0 1 1 1  " << trios[t][0] << "\n"
                 << id << " 2 0 0 3 0 0 2 0 1  " << trios[t][1] << "\n"
                 << id << " 3 1 2 0 0 0 1 0 2  " << trios[t][2] << "\n";
    }
    pedigree << "7 1 0 0 3 0 0 1 1 1  4 4\n7 2 0 0 3 0 0 2 0 1  0 0\n7 3 1 2 0 0 0 1 0 2  1 4\n";
    writeText("six_trios.ped", pedigree.str());
    writeText("one_marker.map", "CHROMOSOME haldane MARKER\n1 0.0 M1\n");
    const CommandResult result = orlex("--hrrrand --quiet", "six_trios.ped", "one_marker.map");
    ASSERT_EQ(result.status, 0) << result.output;

    // 2 sum O ln(O / E) over the 2 x K table of case and control counts.
    const auto statistic = [](const std::vector<std::array<double, 2>>& table) {
        double cases = 0, controls = 0;
        for (const auto& [caseCount, controlCount] : table) {
            cases += caseCount;
            controls += controlCount;
        }
        double sum = 0;
        for (const auto& [caseCount, controlCount] : table) {
            const double share = (caseCount + controlCount) / (cases + controls);
            for (const auto& [observed, total] :
                 {std::pair{caseCount, cases}, std::pair{controlCount, controls}}) {
                sum += observed > 0 ? observed * std::log(observed / (share * total)) : 0.0;
            }
        }
        return 2 * sum;
    };
    const double alleleLrt = statistic({{9, 1}, {2, 5}, {1, 6}});
    const double genotypeLrt = statistic({{3, 0}, {2, 1}, {1, 0}, {0, 1}, {0, 2}, {0, 2}});
    // Closed forms: 2 degrees exp(-x/2); 5 degrees as genotypeTail().
    const double alleleTail = std::exp(-alleleLrt / 2);
    const double s = std::sqrt(genotypeLrt);
    const double genotypeTail =
        std::erfc(s / std::sqrt(2.0)) +
        2 * std::exp(-genotypeLrt / 2) / std::sqrt(2 * M_PI) * (s + s * genotypeLrt / 3);

    const auto console = tableRows(
        result.output, "\nHaplotype Relative Risk\nPhenotype: DISEASE_LOCUS\n" + pValueHeader);
    ASSERT_EQ(console.count("M1"), 1u) << result.output;
    const std::vector<double>& row = console.at("M1");
    ASSERT_EQ(row.size(), 4u);
    EXPECT_NEAR(row[1], alleleTail, 1e-6);
    EXPECT_NEAR(row[3], genotypeTail, 1e-6);

    const std::string report = readText("orlex_hrr.out");
    EXPECT_TRUE(contains(report, "  # pedigrees          : 6\n  # persons            : 18\n"))
        << report;
    std::ostringstream lrts;
    lrts << std::fixed << std::setprecision(6) << "Genotype-Based LRT             : "
         << genotypeLrt << "\nAllele-Based LRT               : " << alleleLrt << "\n";
    EXPECT_TRUE(contains(report, lrts.str())) << report;
    renderEveryChart();
}

// A chart that could not be kept stops the run before the permutations:
// an "Error: " line names it, nothing is written, and the run ends with 255.
TEST_F(HrrRun, UnwritableChartStopsTheRunBeforeItComputes) {
    std::filesystem::create_directory("orlex_hrr.ps");
    const CommandResult result = orlex("--hrrrand --quiet");
    EXPECT_EQ(result.status, 255) << result.output;
    EXPECT_TRUE(contains(result.output, "Error: Output file orlex_hrr.ps is a folder"))
        << result.output;
    EXPECT_FALSE(std::filesystem::exists("orlex_hrr.out"));
    EXPECT_FALSE(std::filesystem::exists("orlex_summary.out"));
    EXPECT_TRUE(std::filesystem::is_empty("orlex_hrr.ps"));
}

}  // namespace
