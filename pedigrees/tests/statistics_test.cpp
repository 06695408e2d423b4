// The report header, the Hardy-Weinberg genotype statistics, the counters
// of the pedigree statistics, PIC and heterozygosity, and the statistics
// files.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "locus_file.h"
#include "marker_info.h"
#include "marker_map.h"
#include "pedigree_builder.h"
#include "pedigrees.h"
#include "report_header.h"
#include "test_support.h"
#include "utilities.h"

using test_support::readText;
using test_support::sourcePath;
using test_support::writeText;

namespace {

// Runs the action while gtest captures standard output, and returns all it printed. An ASSERT
// failing inside the action only returns from the lambda, so the capture is still ended and read
// here.
std::string captured(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Founders of one pedigree typed at a three-allele marker (2/1 is stored
// reversed), and a typed child who is no founder.
void buildThreeAlleleMarker(Pedigrees& store) {
    // One marker, named MARKER1 in the reports. Founder allele copies come to 9 ones, 5 twos and 6
    // threes of 20. The child adds one 1 and one 2, which gives 10, 6 and 6 of 22 over all
    // persons.
    useMarkers(store, 1);
    const std::vector<std::string> founders = {"1/1", "1/1", "1/1", "2/1", "1/3",
                                               "3/1", "2/2", "2/2", "3/3", "3/3"};
    // Ten founders f0 to f9 in pedigree 1, with sex "1" at even indices and "2" at odd ones, so f0
    // and f1 can stand as father and mother of the child.
    for (std::size_t i = 0; i < founders.size(); ++i) {
        addPersonOrFail(store, "1", "f" + std::to_string(i), "0", "0", i % 2 == 0 ? "1" : "2",
                        {founders[i]});
    }
    addPersonOrFail(store, "1", "child", "f0", "f1", "1", {"1/2"});
    // Builds the per-marker records from the persons added so far, so it must come after the last
    // addPersonOrFail. The statistics and counters read these records.
    store.createMarkerInfo();
}

// Shared fixture for every test below. The checks on the working directory's entries and emptiness
// assume that each test starts with none of the files it writes.
class StatisticsTest : public test_support::TempDirTest {};

// With no file names set and no locus read, the header has only the date and the counts: two
// pedigrees and three persons. withFixedDate replaces the varying date, so a whole-string compare
// is possible.
TEST_F(StatisticsTest, HeaderOfAStoreWithoutNamesOrLocus) {
    Pedigrees store;
    addPersonOrFail(store, "1", "1", "0", "0", "1", {});
    addPersonOrFail(store, "2", "1", "0", "0", "2", {});
    addPersonOrFail(store, "2", "2", "0", "0", "1", {});
    EXPECT_EQ(withFixedDate(store.getCommonHeader()), plainHeader(2, 3));
}

// Sets all five input file names so that each named line is printed. The case1 pedigree is listed
// in casePedigrees, so its three persons are left out of the counts, which leaves 1 pedigree and 3
// persons.
TEST_F(StatisticsTest, HeaderNamesTheFilesCountsNoDummiesAndShowsTheDiseaseLocus) {
    Pedigrees store;
    store.pedigreeFileName = "family.ped";
    store.linkageLocusFileName = "model.dat";
    store.mapFileName = "markers.map";
    store.modelFileName = "dominant.model";
    store.phenotypeFileName = "traits.phe";
    addPersonOrFail(store, "1", "1", "0", "0", "1", {});
    addPersonOrFail(store, "1", "2", "0", "0", "2", {});
    addPersonOrFail(store, "1", "3", "1", "2", "1", {});
    // A case dummy pedigree of three persons counts in neither line.
    for (const char* id : {"1", "2", "3"}) {
        addPersonOrFail(store, "case1", id, "0", "0", "1", {});
    }
    store.casePedigrees.push_back(store.pedigreeTree->find("case1"));
    // Reading the locus file prints to stdout. The text is captured and thrown away so that only
    // the assertion decides the test.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.linkageLocusFile->readLocusFile(
        sourcePath("pedigrees/tests/data/dominant_disease_locus.dat").string()));
    testing::internal::GetCapturedStdout();

    // The date is sampled on both sides of the header call. If the clock moves on during the call,
    // the header still matches one of the two.
    const std::string before = current_time_and_date();
    const std::string header = store.getCommonHeader();
    const std::string after = current_time_and_date();
    const std::string rest =
        "\n"
        "Input files\n"
        "========================\n"
        "Pedigree file          : family.ped\n"
        "  # pedigrees          : 1\n"
        "  # persons            : 3\n"
        "Linkage locus file     : model.dat\n"
        "Map file               : markers.map\n"
        "Model file             : dominant.model\n"
        "Phenotype file         : traits.phe\n"
        "\n"
        "Parameters used in analysis:\n"
        "===============================================================\n"
        "Disease allele frequency: P(D) = 0.001\n"
        "Liability class  P(Affected|++)  P(Affected|D+)  P(Affected|DD)\n"
        "---------------------------------------------------------------\n"
        "              1              0               1               1 \n"
        "===============================================================\n"
        "\n"
        "\n"
        "\n"
        "\n"
        "\n"
        "\n";
    EXPECT_TRUE(header == "Date : " + before + rest || header == "Date : " + after + rest)
        << header;
}

// Expected counts come from the total times p squared for homozygotes, or 2pq for heterozygotes.
// For 1/1 over all persons that is 11 × (10/22)² = 2.27, with term (3 − 2.27)²/2.27 = 0.23273.
// Founders give 10 × 0.45² = 2.025 and term 0.46944. The genotype 2/3 is listed with Obs 0 because
// rows cover every pair of the observed alleles.
TEST_F(StatisticsTest, ThreeAlleleMarkerHasHandComputedTermsAndThreeDegreesOfFreedom) {
    Pedigrees store;
    buildThreeAlleleMarker(store);
    store.createGenotypeStatistics();
    // Frequencies: all 10/22, 6/22, 6/22 over 11 persons; founders 9/20,
    // 5/20, 6/20 over 10. Totals 5.67111 and 7.21481 on 3 degrees of
    // freedom (on 2 they would give 0.05868 and 0.02712).
    const std::string expected =
        plainHeader(1, 11) +
        "Marker MARKER1\n"
        "            All                           Founders\n"
        "Genotype Obs(0)    Exp(E) (O-E)^2/E         Obs(0)    Exp(E) (O-E)^2/E\n"
        "======================================================================\n"
        "     1/1      3      2.27   0.23273              3      2.03   0.46944\n"
        "     1/2      2      2.73   0.19394              1      2.25   0.69444\n"
        "     1/3      2      2.73   0.19394              2      2.70   0.18148\n"
        "     2/2      2      0.82   1.70707              2      0.62   3.02500\n"
        "     2/3      0      1.64   1.63636              0      1.50   1.50000\n"
        "     3/3      2      0.82   1.70707              2      0.90   1.34444\n"
        "======================================================================\n"
        "   Total     11     11.00   5.67111             10     10.00   7.21481\n"
        "\n"
        "                                All       Founders\n"
        "Chi-squared p-value         0.12876        0.06536\n"
        "\n"
        "\n";
    EXPECT_EQ(withFixedDate(store.genotypeStatisticsText.str()), expected);
}

// Two writes of the same store give identical files. The count of 1/1 stays at 3 rather than
// doubling, so the second write does not count the genotypes again.
TEST_F(StatisticsTest, StatisticsAreBuiltOnceAndWrittenAlike) {
    Pedigrees store;
    buildThreeAlleleMarker(store);
    store.writeGenotypeStatistics("first.info");
    store.writeGenotypeStatistics("second.info");
    EXPECT_EQ(readText("first.info"), readText("second.info"));
    // Marker records are found by the marker's index as a string, so "0" is MARKER1.
    const MarkerInfo* record = store.markerInfo->find("0");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->genotypes.size(), 6u);
    EXPECT_EQ(record->genotypes[0]->getGenotypeCount("all"), 3);
}

// Undefined terms: when nobody (or no founder) is expected to carry a
// genotype, its term, the total and the p-value say NaN.
struct UndefinedCase {
    const char* name;
    // All persons go into pedigree 1 with sex "1". A parent of "0" marks a founder, and an empty
    // genotype leaves the person untyped.
    std::vector<std::vector<std::string>> persons;  // id, father, mother, genotype
    std::vector<std::string> rows;                  // the genotype and total rows
    std::string pValues;
};

// Lets gtest print a case by its name in failure messages, instead of dumping the struct's bytes.
void PrintTo(const UndefinedCase& c, std::ostream* os) {
    *os << c.name;
}

class UndefinedTermsTest : public StatisticsTest,
                           public testing::WithParamInterface<UndefinedCase> {};

// A newline is appended to each expected row, so it must end exactly where the text's line ends.
// Numbers that merely begin the same way are not taken as a match.
TEST_P(UndefinedTermsTest, PrintsNaNWithoutDividing) {
    Pedigrees store;
    useMarkers(store, 1);
    for (const auto& person : GetParam().persons) {
        addPersonOrFail(store, "1", person[0], person[1], person[2], "1", {person[3]});
    }
    store.createMarkerInfo();
    store.createGenotypeStatistics();
    const std::string text = store.genotypeStatisticsText.str();
    for (const std::string& row : GetParam().rows) {
        EXPECT_NE(text.find(row + "\n"), std::string::npos) << row << "\n" << text;
    }
    EXPECT_NE(text.find(GetParam().pValues + "\n"), std::string::npos) << text;
}

// In UntypedFounders the children carry alleles 1 and 2 as 3 and 1 of 4 copies, so 1/1 expects 2 ×
// 0.75² = 1.125 with term 0.01389. In AlleleOnlyInAChild the founders carry 1 and 2 as 3 of 4 and
// 1 of 4, so founder 2/2 expects 2 × 0.25² = 0.125 while 1/3 and 2/3 expect 0. In both cases the
// number after NaN in the p-value line equals the degrees of freedom given in that case's comment.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndefinedTermsTest,
    testing::Values(
        // No founder is typed: every founder expectation is 0. One degree
        // of freedom goes through the normal-tail approximation (the exact
        // tail would be 0.63735).
        UndefinedCase{"UntypedFounders",
                      {{"1", "0", "0", ""},
                       {"2", "0", "0", ""},
                       {"3", "1", "2", "1/2"},
                       {"4", "1", "2", "1/1"}},
                      {"     1/1      1      1.12   0.01389              0      0.00       NaN",
                       "     1/2      1      0.75   0.08333              0      0.00       NaN",
                       "     2/2      0      0.12   0.12500              0      0.00       NaN",
                       "   Total      2      2.00   0.22222              0      0.00       NaN"},
                      "Chi-squared p-value         0.63737          NaN, 1"},
        // Allele 3 is carried by a child only; three alleles give three
        // degrees of freedom.
        UndefinedCase{"AlleleOnlyInAChild",
                      {{"1", "0", "0", "1/1"}, {"2", "0", "0", "1/2"}, {"3", "1", "2", "2/3"}},
                      {"     1/3      0      0.50   0.50000              0      0.00       NaN",
                       "     2/2      0      0.33   0.33333              0      0.12   0.12500",
                       "     2/3      1      0.33   1.33333              0      0.00       NaN",
                       "   Total      3      3.00   2.33333              2      2.00       NaN"},
                      "Chi-squared p-value         0.50617          NaN, 3"},
        // One allele: no degree of freedom; a zero statistic has p-value 1.
        UndefinedCase{"SingleAllele",
                      {{"1", "0", "0", "4/4"}, {"2", "0", "0", "4/4"}, {"3", "1", "2", "4/4"}},
                      {"     4/4      3      3.00   0.00000              2      2.00   0.00000",
                       "   Total      3      3.00   0.00000              2      2.00   0.00000"},
                      "Chi-squared p-value         1.00000        1.00000"}),
    [](const testing::TestParamInfo<UndefinedCase>& info) { return info.param.name; });

// Without createMarkerInfo there is no record, so each marker prints only its title and blank
// lines. The second store builds the records, but its only person is untyped, which prints "No
// genotypes found" instead. The two stores show that a missing record and a record with no
// genotypes print differently.
TEST_F(StatisticsTest, MarkersWithoutRecordOrGenotypes) {
    Pedigrees store;
    useMarkers(store, 2);
    addPersonOrFail(store, "1", "1", "0", "0", "1", {"", ""});
    const std::string noRecords =
        plainHeader(1, 1) + "Marker MARKER1\n\n\n\nMarker MARKER2\n\n\n\n";
    store.createGenotypeStatistics();
    EXPECT_EQ(withFixedDate(store.genotypeStatisticsText.str()), noRecords);

    Pedigrees typedStore;
    useMarkers(typedStore, 1);
    addPersonOrFail(typedStore, "1", "1", "0", "0", "1", {""});
    typedStore.createMarkerInfo();
    typedStore.createGenotypeStatistics();
    EXPECT_EQ(withFixedDate(typedStore.genotypeStatisticsText.str()),
              plainHeader(1, 1) + "Marker MARKER1\nNo genotypes found\n\n\n\n");
}

// With no markers, the genotype statistics are the common header alone, with no marker section.
TEST_F(StatisticsTest, WithoutMarkersTheTextIsTheHeaderAlone) {
    Pedigrees store;
    addPersonOrFail(store, "1", "1", "0", "0", "1", {});
    store.createGenotypeStatistics();
    EXPECT_EQ(withFixedDate(store.genotypeStatisticsText.str()), plainHeader(1, 1));
}

// countMarkersGenotypes is called directly here, without the whole statistics build. Person 1's
// 2/1 is counted under 1/2 next to person 3's 1/2, which gives 2 in all. Only person 1 counts as a
// founder, since person 3 has a father but no mother.
TEST_F(StatisticsTest, GenotypeCountingMatchesEitherOrderAndKnowsFounders) {
    Pedigrees store;
    useMarkers(store, 1);
    addPersonOrFail(store, "1", "1", "0", "0", "1", {"2/1"});
    addPersonOrFail(store, "1", "2", "0", "0", "2", {"1/1"});
    addPersonOrFail(store, "1", "3", "1", "0", "1", {"1/2"});  // one parent given: no founder
    addPersonOrFail(store, "1", "4", "1", "2", "2", {""});
    store.createMarkerInfo();
    store.countMarkersGenotypes("0");
    // Rows follow the order 1/1, 1/2, 2/2 of the two observed alleles. 2/2 is present with count 0
    // because rows are formed from allele pairs, not only from genotypes seen.
    const std::vector<Genotype*> table = store.markerInfo->find("0")->getGenotypes();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0]->getGenotypeName(), "1/1");
    EXPECT_EQ(table[0]->getGenotypeCount("all"), 1);
    EXPECT_EQ(table[1]->getGenotypeCount("all"), 2);
    EXPECT_EQ(table[1]->getGenotypeCount("founders"), 1);
    EXPECT_EQ(table[2]->getGenotypeCount("all"), 0);
    // All: p(1) = 4/6 over 3 persons; founders: p(1) = 3/4 over 2.
    EXPECT_DOUBLE_EQ(table[0]->getExpectedGenotypeCount("all"), 3.0 * 4 / 9);
    EXPECT_DOUBLE_EQ(table[1]->getExpectedGenotypeCount("founders"), 2.0 * 2 * 0.75 * 0.25);
}

// Pedigree 1 has 2 of 5 typed, pedigree 2 has 1 of 3, and pedigree 3 has 0 of 1. So 3 of 9 persons
// and 2 of 3 pedigrees are typed.
TEST_F(StatisticsTest, ShareOfGenotypedPersonsAndPedigrees) {
    Pedigrees store;
    useMarkers(store, 1);
    for (int i = 1; i <= 5; ++i) {
        addPersonOrFail(store, "1", std::to_string(i), "0", "0", "1", {i <= 2 ? "1/2" : ""});
    }
    for (int i = 1; i <= 3; ++i) {
        addPersonOrFail(store, "2", std::to_string(i), "0", "0", "1", {i == 1 ? "1/1" : ""});
    }
    addPersonOrFail(store, "3", "1", "0", "0", "1", {""});
    // Three of nine persons, in two of three pedigrees.
    EXPECT_DOUBLE_EQ(store.getPercentGenotyped("0"), 3.0 / 9);
    EXPECT_EQ(store.genotypedPersonCount, 3);
    EXPECT_EQ(store.genotypedPedigreeCount, 2);

    Pedigrees empty;
    // A store with no persons divides 0 by 0 and gives NaN, while the pedigree counter stays 0.
    EXPECT_TRUE(std::isnan(empty.getPercentGenotyped("0")));
    EXPECT_EQ(empty.genotypedPedigreeCount, 0);
}

// The last argument is the affection value. "2" counts as affected, "1" as unaffected, and an
// absent value as unknown. Person 4's "02" falls in none of the three, so the counts add to 5 of
// the 6 persons.
TEST_F(StatisticsTest, PhenotypeDistributionsCountOnlyOneTwoAndAbsent) {
    Pedigrees store;
    useMarkers(store, 1);
    addPersonOrFail(store, "1", "1", "0", "0", "1", {"1/2"}, "2");
    addPersonOrFail(store, "1", "2", "0", "0", "2", {""}, "2");
    addPersonOrFail(store, "1", "3", "1", "2", "1", {"1/1"}, "1");
    addPersonOrFail(store, "1", "4", "1", "2", "1", {"1/1"}, "02");
    addPersonOrFail(store, "1", "5", "1", "2", "2", {"1/2"});
    addPersonOrFail(store, "1", "6", "1", "2", "2", {""});

    store.countPhenotypedDistribution("DISEASE_LOCUS");
    EXPECT_EQ(store.phenotypeAffectedCount, 2);
    EXPECT_EQ(store.phenotypeUnaffectedCount, 1);
    EXPECT_EQ(store.phenotypeUnknownCount, 2);

    // Each state is counted twice: once in total, and once for those also typed at marker "0".
    // Affected: persons 1 and 2, with only person 1 typed. Unaffected: person 3, typed. Unknown:
    // persons 5 and 6, with only person 5 typed.
    store.countGenotypedPhenotypeStates("DISEASE_LOCUS", "0");
    EXPECT_EQ(store.stateAffectedCount, 2);
    EXPECT_EQ(store.stateAffectedGenotypedCount, 1);
    EXPECT_EQ(store.stateUnaffectedCount, 1);
    EXPECT_EQ(store.stateUnaffectedGenotypedCount, 1);
    EXPECT_EQ(store.stateUnknownCount, 2);
    EXPECT_EQ(store.stateUnknownGenotypedCount, 1);
}

// Closed forms: H = 1 - sum p^2, PIC = H - sum over i < j of 2 pi^2 pj^2.
struct DiversityCase {
    const char* name;
    std::vector<std::string> genotypes;  // one founder each
    double heterozygosity;
    double pic;
};

void PrintTo(const DiversityCase& c, std::ostream* os) {
    *os << c.name;
}

class DiversityTest : public StatisticsTest, public testing::WithParamInterface<DiversityCase> {};

// Only createMarkerInfo is needed before the two getters, with no genotype statistics build. The
// results must match the closed forms to within 1e-12.
TEST_P(DiversityTest, HeterozygosityAndPicFollowTheirClosedForms) {
    Pedigrees store;
    useMarkers(store, 1);
    int id = 0;
    for (const std::string& genotype : GetParam().genotypes) {
        addPersonOrFail(store, "1", std::to_string(++id), "0", "0", "1", {genotype});
    }
    store.createMarkerInfo();
    EXPECT_NEAR(store.getHeterozygosity("0"), GetParam().heterozygosity, 1e-12);
    EXPECT_NEAR(store.getPolymorphismInformationContent("0"), GetParam().pic, 1e-12);
}

// Two equal alleles give H = 1 − 2 × 0.25 = 0.5 and PIC = 0.5 − 2 × 0.25 × 0.25 = 0.375. Both
// three-allele orders count 5 ones, 3 twos and 2 threes of 10 copies. They expect the same values,
// so the result must not depend on the order in which alleles first appear.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, DiversityTest,
    testing::Values(DiversityCase{"TwoEqualAlleles", {"1/2", "1/2"}, 0.5, 0.5 - 2 * 0.0625},
                    // 0.5, 0.3, 0.2 in two orders of first appearance
                    DiversityCase{"ThreeAlleles",
                                  {"1/1", "1/2", "1/3", "2/3", "1/2"},
                                  0.62,
                                  0.62 - 2 * (0.25 * 0.09 + 0.25 * 0.04 + 0.09 * 0.04)},
                    DiversityCase{"ThreeAllelesOtherOrder",
                                  {"3/2", "1/2", "1/3", "1/1", "1/2"},
                                  0.62,
                                  0.62 - 2 * (0.25 * 0.09 + 0.25 * 0.04 + 0.09 * 0.04)},
                    // One allele: no pairs, PIC equals H.
                    DiversityCase{"OneAllele", {"7/7"}, 0.0, 0.0}),
    [](const testing::TestParamInfo<DiversityCase>& info) { return info.param.name; });

// The second marker (index "1") has no typed allele, and index "5" is beyond the two markers. Both
// give -1.1 from both getters, a value outside the 0 to 1 range of a real result.
TEST_F(StatisticsTest, MarkerWithoutAlleleInformationHasNoDiversity) {
    Pedigrees store;
    useMarkers(store, 2);
    addPersonOrFail(store, "1", "1", "0", "0", "1", {"1/2", ""});
    store.createMarkerInfo();
    EXPECT_DOUBLE_EQ(store.getHeterozygosity("1"), -1.1);
    EXPECT_DOUBLE_EQ(store.getPolymorphismInformationContent("1"), -1.1);
    EXPECT_DOUBLE_EQ(store.getHeterozygosity("5"), -1.1);
    EXPECT_DOUBLE_EQ(store.getPolymorphismInformationContent("5"), -1.1);
}

// Three pedigrees of ten persons; MARKER1 has frequencies 0.5, 0.5 and
// MARKER2 0.5, 0.3, 0.2. TRAIT is a phenotype nobody has.
void buildPedigreeStatisticsData(Pedigrees& store) {
    useMarkers(store, 2);
    addPersonOrFail(store, "1", "1", "0", "0", "1", {"", "1/1"}, "1");
    addPersonOrFail(store, "1", "2", "0", "0", "2", {"", "1/2"}, "1");
    addPersonOrFail(store, "1", "3", "1", "2", "1", {"1/2", "1/3"}, "2");
    addPersonOrFail(store, "1", "4", "1", "2", "2", {"", "2/3"}, "2");
    addPersonOrFail(store, "2", "1", "0", "0", "1", {"1/1", ""});
    addPersonOrFail(store, "2", "2", "0", "0", "2", {"2/2", ""}, "1");
    addPersonOrFail(store, "2", "3", "1", "2", "1", {"", ""}, "2");
    addPersonOrFail(store, "3", "1", "0", "0", "1", {"", ""}, "01");
    addPersonOrFail(store, "3", "2", "0", "0", "2", {"", ""});
    addPersonOrFail(store, "3", "3", "1", "2", "1", {"", "1/2"}, "2");
    store.phenotypeNames = {"DISEASE_LOCUS", "TRAIT"};
    store.createMarkerInfo();
}

TEST_F(StatisticsTest, PedigreeStatisticsFile) {
    Pedigrees store;
    buildPedigreeStatisticsData(store);
    store.writePedigreeStatistics("pedigree.info");
    const std::string expected = plainHeader(3, 10) +
                                 "Pedigree Statistics\n"
                                 "=========================\n"
                                 "Average pedigree size: 3.33333\n"
                                 "Pedigree Count: 3\n"
                                 "Person Count: 10\n"
                                 "\n"
                                 "Marker Statistics\n"
                                 "============================================================\n"
                                 "    Marker     %Genotyped     %Genotyped       PIC         H\n"
                                 "                  Persons      Pedigrees                    \n"
                                 "   MARKER1        0.30000        0.66667   0.37500   0.50000\n"
                                 "   MARKER2        0.50000        0.66667   0.54780   0.62000\n"
                                 "\n"
                                 "\n"
                                 "Phenotype Statistics\n"
                                 "============================================================\n"
                                 "      Phenotype      %Affected    %Unaffected       %Unknown\n"
                                 "  DISEASE_LOCUS          40.00          30.00          20.00\n"
                                 "          TRAIT           0.00           0.00         100.00\n"
                                 "\n"
                                 "\n"
                                 "Phenotype & Marker Statistics\n"
                                 "============================================================\n"
                                 "    Phenotype: DISEASE_LOCUS\n"
                                 "         Marker      %Affected    %Unaffected       %Unknown\n"
                                 "        MARKER1          25.00          33.33          50.00\n"
                                 "        MARKER2          75.00          66.67           0.00\n"
                                 "    Phenotype: TRAIT\n"
                                 "         Marker      %Affected    %Unaffected       %Unknown\n"
                                 "        MARKER1           0.00           0.00          30.00\n"
                                 "        MARKER2           0.00           0.00          50.00\n";
    EXPECT_EQ(withFixedDate(readText("pedigree.info")), expected);
    // The pedigree statistics buffer is emptied after the write, so a later write cannot repeat
    // the earlier text.
    EXPECT_TRUE(store.pedigreeStatisticsText.str().empty());

    // A second write starts from a fresh number format.
    store.writePedigreeStatistics("again.info");
    EXPECT_EQ(withFixedDate(readText("again.info")), expected);
}

// An average of exactly 3 prints as "3", without the five decimals used in the marker table.
TEST_F(StatisticsTest, PedigreeStatisticsOfAWholeAverageAndOfAnEmptyStore) {
    Pedigrees store;
    for (const char* pedigree : {"1", "2", "3"}) {
        for (const char* id : {"1", "2", "3"}) {
            addPersonOrFail(store, pedigree, id, "0", "0", "1", {});
        }
    }
    store.writePedigreeStatistics("whole.info");
    EXPECT_NE(readText("whole.info").find("\nAverage pedigree size: 3\n"), std::string::npos);
    // No markers and no phenotypes: the sections keep their titles only.
    EXPECT_NE(readText("whole.info").find("                    \n\n\n\n\n"), std::string::npos);

    // Nothing to divide by: the undefined figures say NaN.
    Pedigrees empty;
    useMarkers(empty, 1);
    empty.phenotypeNames = {"DISEASE_LOCUS"};
    // The empty store has markers and a phenotype but no persons. The person share and the average
    // are 0/0 and print NaN, the pedigree share prints 0.00000, and PIC and H print the -1.1 value
    // for a marker with no alleles.
    empty.writePedigreeStatistics("empty.info");
    const std::string text = readText("empty.info");
    EXPECT_NE(text.find("\nAverage pedigree size: NaN\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   MARKER1            NaN        0.00000  -1.10000  -1.10000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  DISEASE_LOCUS            NaN            NaN            NaN\n"),
              std::string::npos)
        << text;
}

// Each failed open prints one line in the order of the calls, and neither write throws. The buffer
// is emptied even though nothing was written.
TEST_F(StatisticsTest, UnopenableFilesReportAndWriteNothing) {
    Pedigrees store;
    buildPedigreeStatisticsData(store);
    const std::string output = captured([&store] {
        store.writePedigreeStatistics("no/such/pedigree.info");
        store.writeGenotypeStatistics("no/such/genotype.info");
    });
    EXPECT_EQ(output,
              "Error: Unable to open no/such/pedigree.info for writing!\n"
              "Error: Unable to open no/such/genotype.info for writing!\n");
    EXPECT_TRUE(store.pedigreeStatisticsText.str().empty());
    // The genotype statistics were not built by the failed write.
    EXPECT_FALSE(store.genotypeStatisticsCreated);
}

// A full disk shows only at the close; the files of an earlier run stay.
TEST_F(StatisticsTest, FailedWritesAreReportedAndKeepTheEarlierFiles) {
    Pedigrees store;
    buildPedigreeStatisticsData(store);
    writeText("genotype.info", "earlier\n");
    writeText("pedigree.info", "earlier\n");
    std::string output;
    {
        // Room for the captured messages, not for the files.
        const test_support::FileSizeLimit full(200);
        output = captured([&store] {
            store.writeGenotypeStatistics("genotype.info");
            store.writePedigreeStatistics("pedigree.info");
        });
    }
    // Each file gives two lines: first the size error, then the failed write.
    EXPECT_EQ(output,
              "Error: File too large while writing genotype.info\n"
              "Error: Unable to write genotype.info!\n"
              "Error: File too large while writing pedigree.info\n"
              "Error: Unable to write pedigree.info!\n");
    EXPECT_EQ(readText("genotype.info"), "earlier\n");
    EXPECT_EQ(readText("pedigree.info"), "earlier\n");
    // Only the two earlier files remain in the directory. Whatever the failed writes created along
    // the way has been removed.
    EXPECT_EQ(test_support::entriesOf("."),
              (std::vector<std::string>{"genotype.info", "pedigree.info"}));
}

// A family that gives one HRR trio, one TDT trio and one sib pair at MARKER1
// and nothing at MARKER2, and a pedigree that gives nothing.
void buildTrioFamily(Pedigrees& store) {
    useMarkers(store, 2);
    addPersonOrFail(store, "1", "1", "0", "0", "1", {"1/2", ""}, "1");
    addPersonOrFail(store, "1", "2", "0", "0", "2", {"3/4", ""}, "1");
    addPersonOrFail(store, "1", "3", "1", "2", "1", {"1/3", ""}, "2");
    addPersonOrFail(store, "1", "4", "1", "2", "2", {"2/4", ""}, "2");
    addPersonOrFail(store, "2", "1", "0", "0", "1", {"", ""}, "1");
    store.phenotypeNames = {"DISEASE_LOCUS"};
    store.createMarkerInfo();
}

// These are the seven files writeStatistics makes. Each name is the output prefix, an underscore,
// then the suffix.
const char* const STATISTICS_SUFFIXES[] = {
    "markerinfo_statistics.info",
    "hrr_markerinfo_statistics.info",
    "tdt_markerinfo_statistics.info",
    "sib_pair_markerinfo_statistics.info",
    "pedigree_statistics.info",
    "genotype_statistics.info",
    "number_of_hrr_tdt_sibpair_peds.info",
};

TEST_F(StatisticsTest, WriteStatisticsWritesEveryFileUnderThePrefix) {
    // An empty prefix still adds the underscore, so the files are named like
    // _pedigree_statistics.info.
    for (const std::string prefix : {"run", ""}) {
        Pedigrees store;
        buildTrioFamily(store);
        store.outputPrefix = prefix;
        // A successful run prints nothing to stdout.
        EXPECT_EQ(captured([&store] { store.writeStatistics(); }), "");
        for (const char* suffix : STATISTICS_SUFFIXES) {
            EXPECT_TRUE(std::filesystem::exists(prefix + "_" + suffix)) << prefix << suffix;
        }
        EXPECT_TRUE(store.frequencyText.str().empty());
        // The null check keeps a missing set from crashing the test. A count of 0 shows that the
        // sets left behind belong to MARKER2, which gives none.
        EXPECT_EQ(store.hrrPedigrees != nullptr ? store.hrrPedigrees->count : -1, 0)
            << "the count file leaves the sets of the last marker";
    }

    const std::string count = withFixedDate(readText("run_number_of_hrr_tdt_sibpair_peds.info"));
    EXPECT_EQ(count, plainHeader(2, 5) +
                         "Number of Hrr, Tdt And Sib Pair Pedigrees\n"
                         "\n"
                         "Marker         HRR            TDT       SIBPAIRS  \n"
                         "MARKER1        1              1         1         \n"
                         "MARKER2        0              0         0         \n");

    // Each set file names its own set; MARKER2 gives no set pedigree.
    const std::string trioTable =
        "Allele    All      Freq    Founders      Freq    Males      Freq    Females      Freq"
        "    New Allele\n"
        "     1      2  0.333333           1  0.250000        2  0.500000          0  0.000000"
        "             1\n"
        "     2      1  0.166667           1  0.250000        1  0.250000          0  0.000000"
        "             2\n"
        "     3      2  0.333333           1  0.250000        1  0.250000          1  0.500000"
        "             3\n"
        "     4      1  0.166667           1  0.250000        0  0.000000          1  0.500000"
        "             4\n"
        "\n\n";
    EXPECT_EQ(withFixedDate(readText("run_hrr_markerinfo_statistics.info")),
              plainHeader(2, 5) + "Marker MARKER1\n# hrr pedigrees   : 1\n# hrr persons     : 3\n" +
                  trioTable);
    EXPECT_EQ(withFixedDate(readText("run_tdt_markerinfo_statistics.info")),
              plainHeader(2, 5) + "Marker MARKER1\n# tdt pedigrees   : 1\n# tdt persons     : 3\n" +
                  trioTable);
    const std::string sibPairs = withFixedDate(readText("run_sib_pair_markerinfo_statistics.info"));
    // The sib pair file must begin with its header and MARKER1 counts, here 4 persons. MARKER2
    // must not appear in it at all.
    EXPECT_EQ(sibPairs.find(plainHeader(2, 5) + "Marker MARKER1\n# sibpair pedigrees   : 1\n"
                                                "# sibpair persons     : 4\n"),
              0u)
        << sibPairs;
    EXPECT_EQ(sibPairs.find("MARKER2"), std::string::npos);
}

// Every marker of a scan gives a set: the set files hold a section per marker
// in index order, gathered into one write of each file.
TEST_F(StatisticsTest, SetFrequencyFilesAreWrittenOnceAfterTheLastMarker) {
    // Every marker gets the same genotype for each person. Persons 1 and 2 are unaffected
    // founders, and persons 3 and 4 are their affected children with alternating sex, so all three
    // markers give the same sets.
    const auto build = [](Pedigrees& store, const std::string& prefix) {
        useMarkers(store, 3);
        const std::vector<std::string> trio = {"1/2", "3/4", "1/3", "2/4"};
        for (int person = 0; person < 4; ++person) {
            const std::string& genotype = trio[static_cast<std::size_t>(person)];
            const std::string id = std::to_string(person + 1);
            addPersonOrFail(store, "1", id, person < 2 ? "0" : "1", person < 2 ? "0" : "2",
                            person % 2 == 0 ? "1" : "2", {genotype, genotype, genotype},
                            person < 2 ? "1" : "2");
        }
        store.phenotypeNames = {"DISEASE_LOCUS"};
        store.createMarkerInfo();
        store.outputPrefix = prefix;
    };

    Pedigrees written;
    build(written, "run");
    EXPECT_EQ(captured([&written] { written.writeStatistics(); }), "");
    for (const char* suffix : {"hrr_markerinfo_statistics.info", "tdt_markerinfo_statistics.info",
                               "sib_pair_markerinfo_statistics.info"}) {
        const std::string text = readText(std::string("run_") + suffix);
        const std::size_t first = text.find("Marker MARKER1\n");
        const std::size_t second = text.find("Marker MARKER2\n");
        const std::size_t third = text.find("Marker MARKER3\n");
        // Each set file must hold all three marker sections, with MARKER1 before MARKER2 before
        // MARKER3.
        EXPECT_TRUE(first != std::string::npos && first < second && second < third &&
                    third != std::string::npos)
            << suffix << "\n"
            << text;
    }

    // Each attempt to write a file reports itself: one line per file, not per marker.
    Pedigrees unopenable;
    // The prefix points into a directory that does not exist, so every open fails.
    build(unopenable, "no/such/run");
    const std::string output = captured([&unopenable] { unopenable.writeStatistics(); });
    for (const char* suffix : {"hrr_markerinfo_statistics.info", "tdt_markerinfo_statistics.info",
                               "sib_pair_markerinfo_statistics.info"}) {
        const std::string line =
            std::string("Error: Unable to open no/such/run_") + suffix + " for writing!\n";
        std::size_t attempts = 0;
        // Counts every occurrence of the error line by searching again from one past the last
        // match. More than one would mean the file was opened once per marker.
        for (std::size_t at = output.find(line); at != std::string::npos;
             at = output.find(line, at + 1)) {
            ++attempts;
        }
        EXPECT_EQ(attempts, 1u) << suffix;
    }
}

// Read from files as a run reads them: a missing genotype "0 0" stores
// nothing. Alleles 1, 2, 3 have 5, 4 and 5 of 14 copies: H = 130/196 and
// PIC = H - 2 (25 16 + 25 25 + 16 25) / 14^4.
TEST_F(StatisticsTest, StatisticsOfReadPedigreeFiles) {
    Pedigrees store;
    // These two flags are set before any file is read, since they tell the reader how to parse the
    // pedigree columns.
    store.linkageFormat = true;
    store.affectionStatusColumn = true;
    store.outputPrefix = "read";
    const std::string output = captured([&store] {
        ASSERT_TRUE(
            store.readMapFile(sourcePath("pedigrees/tests/data/statistics_families.map").string()));
        ASSERT_TRUE(store.readPedigreeFile(
            sourcePath("pedigrees/tests/data/statistics_families.ped").string()));
        EXPECT_TRUE(store.writeStatistics());
    });
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    // The row gives 0.87500 of persons typed, every pedigree typed, and H = 130/196 = 0.66327. PIC
    // subtracts 2 × 1425 / 38416 = 0.07419 from H, which leaves 0.58908.
    EXPECT_NE(readText("read_pedigree_statistics.info")
                  .find("\n    D2S123        0.87500        1.00000   0.58908   0.66327\n"),
              std::string::npos)
        << readText("read_pedigree_statistics.info");
    // Trios in both pedigrees; no parent pair is heterozygous twice; one
    // affected sib pair.
    EXPECT_NE(readText("read_number_of_hrr_tdt_sibpair_peds.info")
                  .find("\nD2S123         2              0         1         \n"),
              std::string::npos);
    // The set's file is written all the same, saying why it has no counts,
    // so that an earlier run's file of the name cannot stay beside this set.
    const std::string tdt = readText("read_tdt_markerinfo_statistics.info");
    // The TDT file has no marker section, only the line explaining that its set is empty.
    EXPECT_EQ(tdt.find("Marker "), std::string::npos) << tdt;
    EXPECT_NE(tdt.find("\nNo marker has a TDT trio (an affected child with a heterozygous "
                       "parent): the set is empty, and there are no counts to list\n"),
              std::string::npos)
        << tdt;
}

// Every one of the seven writes is attempted even after the first fails.
TEST_F(StatisticsTest, WriteStatisticsGoesOnPastUnopenableFiles) {
    Pedigrees store;
    buildTrioFamily(store);
    store.outputPrefix = "no/such/run";
    bool written = true;
    const std::string output = captured([&] { written = store.writeStatistics(); });
    // The caller learns of it: the user asked for these files.
    EXPECT_FALSE(written);
    for (const char* suffix : STATISTICS_SUFFIXES) {
        EXPECT_NE(output.find(std::string("Error: Unable to open no/such/run_") + suffix +
                              " for writing!\n"),
                  std::string::npos)
            << suffix;
    }
    // No file was created anywhere in the working directory.
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
