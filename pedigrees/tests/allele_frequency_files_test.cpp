// Allele frequency files of the whole pedigree set and of the derived sets.
#include <string>
#include <vector>

#include "marker_info.h"
#include "marker_map.h"
#include "pedigree_builder.h"
#include "pedigrees.h"
#include "report_header.h"
#include "test_support.h"

using test_support::readText;

namespace {

// Column heading of each marker table: counts and frequencies among all typed persons, founders,
// males and females, then the allele's new number.
const std::string HEADING =
    "Allele    All      Freq    Founders      Freq    Males      Freq    Females      Freq"
    "    New Allele\n";

// Founders 1 (male, 10/12) and 2 (female, 12/12), their son 3 (10/14); the
// second marker is typed by nobody.
void buildFamily(Pedigrees& store) {
    // Fields are pedigree, person, father, mother, sex, then one genotype per marker; the second
    // marker stays untyped so its section shows the empty text.
    useMarkers(store, 2);
    addPersonOrFail(store, "1", "1", "0", "0", "1", {"10/12", ""});
    addPersonOrFail(store, "1", "2", "0", "0", "2", {"12/12", ""});
    addPersonOrFail(store, "1", "3", "1", "2", "1", {"10/14", ""});
    // The frequency writers read the marker info built here from the persons above.
    store.createMarkerInfo();
}

// The line of the whole set's file that says what the analyses get.
const std::string COUNTED =
    "Allele frequencies of the analyses: counted among all typed persons (All Freq); the "
    "alleles are renumbered (New Allele)\n\n";

class AlleleFrequencyFilesTest : public test_support::TempDirTest {};

// Frequencies are counts over allele copies: allele 12 is 3 of 6 among all (0.5), 3 of 4 among
// founders, 2 of 2 among females; new numbers 1 to 3 follow the table's row order.
TEST_F(AlleleFrequencyFilesTest, WholeSetFileHasCountsFrequenciesAndNewNames) {
    Pedigrees store;
    buildFamily(store);
    store.writeFrequenciesFile("freq.info");
    // All: 2, 3, 1 of 6 copies; founders 1, 3, 0 of 4; males 2, 1, 1 of 4;
    // females 0, 2, 0 of 2.
    EXPECT_EQ(withFixedDate(readText("freq.info")),
              plainHeader(1, 3) + COUNTED + "Marker MARKER1\n" + HEADING +
                  "    10      2  0.333333           1  0.250000        2  0.500000          0"
                  "  0.000000             1\n"
                  "    12      3  0.500000           3  0.750000        1  0.250000          2"
                  "  1.000000             2\n"
                  "    14      1  0.166667           0  0.000000        1  0.250000          0"
                  "  0.000000             3\n"
                  "\n\n"
                  "Marker MARKER2\nNo alleles found\n\n\n");
    // The whole-set writer leaves frequencyText empty, unlike the set writers below, which gather
    // their sections into it.
    EXPECT_TRUE(store.frequencyText.str().empty());

    // Frequencies from the locus file: the engine gets the alleles as read.
    store.frequencyType = "u";
    // With frequency type u the header names the locus file and says the alleles keep their
    // numbers.
    store.linkageLocusFileName = "given.dat";
    store.writeFrequenciesFile("given.info");
    const std::string given = readText("given.info");
    EXPECT_TRUE(test_support::contains(
        given,
        "\nAllele frequencies of the analyses: those of the LINKAGE locus file given.dat; the "
        "alleles keep their numbers (New Allele = Allele)\n\nMarker MARKER1\n"))
        << given;
    // Each allele row then ends with its own number as its new name.
    for (const char* allele : {"10", "12", "14"}) {
        EXPECT_TRUE(test_support::contains(given, std::string(" ") + allele + "\n")) << allele;
    }
}

// Sections follow the string order of the indices 0 to 11: "10" and "11" sort before "2", so
// MARKER11 and MARKER12 come right after MARKER2.
TEST_F(AlleleFrequencyFilesTest, MarkersFollowTheByteOrderOfTheirIndices) {
    Pedigrees store;
    useMarkers(store, 12);
    addPersonOrFail(store, "1", "1", "0", "0", "1", std::vector<std::string>(12, "1/2"));
    store.createMarkerInfo();
    store.writeFrequenciesFile("freq.info");
    const std::string text = readText("freq.info");
    std::vector<std::string> order;
    for (auto at = text.find("Marker "); at != std::string::npos;
         at = text.find("Marker ", at + 1)) {
        order.push_back(text.substr(at + 7, text.find('\n', at) - at - 7));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"MARKER1", "MARKER2", "MARKER11", "MARKER12",
                                               "MARKER3", "MARKER4", "MARKER5", "MARKER6",
                                               "MARKER7", "MARKER8", "MARKER9", "MARKER10"}));
}

// A record for index 7, when the map holds one marker, gets no section; with no persons the file
// is just the header and the counted line.
TEST_F(AlleleFrequencyFilesTest, RecordOutsideTheMapGetsNoSection) {
    Pedigrees store;
    useMarkers(store, 1);
    store.markerInfo->insert(new MarkerInfo("7"));
    store.writeFrequenciesFile("freq.info");
    EXPECT_EQ(withFixedDate(readText("freq.info")), plainHeader(0, 0) + COUNTED);
}

// Both writers print the same error for a path that cannot be opened, and neither clears nor
// appends to frequencyText.
TEST_F(AlleleFrequencyFilesTest, UnopenableFileReportsAndKeepsTheText) {
    Pedigrees store;
    buildFamily(store);
    store.frequencyText << "gathered so far";
    testing::internal::CaptureStdout();
    store.writeFrequenciesFile("no/such/freq.info");
    store.writeHrrFrequenciesFile("no/such/hrr.info", "0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Unable to open no/such/freq.info for writing!\n"
              "Error: Unable to open no/such/hrr.info for writing!\n");
    EXPECT_EQ(store.frequencyText.str(), "gathered so far");
}

// A derived set of one trio pedigree (father 1/2, mother 3/4, child 1/3).
RBTree<Pedigree>* trioSet() {
    // A set assigned to a derived-set pointer is deleted by the store's destructor.
    auto* set = new RBTree<Pedigree>(new Pedigree(), "set");
    addPersonOrFail(*set, "1", "1", "0", "0", "1", {"1/2"});
    addPersonOrFail(*set, "1", "2", "0", "0", "2", {"3/4"});
    addPersonOrFail(*set, "1", "3", "1", "2", "1", {"1/3"});
    return set;
}

// Allele 1 is on the father and the child: 2 of 6 copies (0.333333), 1 of 4 founder copies, 2 of 4
// male copies, none of the mother's 2.
const std::string TRIO_TABLE =
    HEADING +
    "     1      2  0.333333           1  0.250000        2  0.500000          0  0.000000"
    "             1\n"
    "     2      1  0.166667           1  0.250000        1  0.250000          0  0.000000"
    "             2\n"
    "     3      2  0.333333           1  0.250000        1  0.250000          1  0.500000"
    "             3\n"
    "     4      1  0.166667           1  0.250000        0  0.000000          1  0.500000"
    "             4\n"
    "\n\n";

// Which sets exist decides the set lines: HRR first, then sib pairs, then
// TDT.
struct SetLinesCase {
    // name labels the case in test names; the three flags say which derived sets are built; lines
    // holds the expected set lines.
    const char* name;
    bool hrr;
    bool sibPair;
    bool tdt;
    std::string lines;
};

// Prints only the case name, so gtest names the case in its messages instead of dumping the
// struct's bytes.
void PrintTo(const SetLinesCase& c, std::ostream* os) {
    *os << c.name;
}

class SetLinesTest : public AlleleFrequencyFilesTest,
                     public testing::WithParamInterface<SetLinesCase> {};

TEST_P(SetLinesTest, NameTheFirstSetThatExists) {
    Pedigrees store;
    useMarkers(store, 1);
    // Each set that is built is a separate trio, owned by the store from here on.
    if (GetParam().hrr) {
        store.hrrPedigrees = trioSet();
    }
    if (GetParam().sibPair) {
        store.sibPairPedigrees = trioSet();
    }
    if (GetParam().tdt) {
        store.tdtPedigrees = trioSet();
    }
    // The records come from a set of their own, so every case has them.
    RBTree<Pedigree>* records = trioSet();
    // The HRR marker info comes from a trio outside the store, deleted at once, so the table rests
    // on the marker info alone while the set lines depend only on which derived sets exist.
    store.createMarkerInfoPedigreeRecursion(records->root, store.hrrMarkerInfo);
    delete records;
    // The writer puts out frequencyText with its new section appended, so the file starts with
    // HEAD.
    store.frequencyText << "HEAD\n";
    store.writeHrrFrequenciesFile("hrr.info", "0");
    EXPECT_EQ(readText("hrr.info"), "HEAD\nMarker MARKER1\n" + GetParam().lines + TRIO_TABLE);
}

// SibPairBeforeTdt drops HRR to show that sib pairs outrank TDT; None prints no set lines but
// still the table.
INSTANTIATE_TEST_SUITE_P(
    Sets, SetLinesTest,
    testing::Values(
        SetLinesCase{"Hrr", true, true, true, "# hrr pedigrees   : 1\n# hrr persons     : 3\n"},
        SetLinesCase{"SibPairBeforeTdt", false, true, true,
                     "# sibpair pedigrees   : 1\n# sibpair persons     : 3\n"},
        SetLinesCase{"Tdt", false, false, true, "# tdt pedigrees   : 1\n# tdt persons     : 3\n"},
        SetLinesCase{"None", false, false, false, ""}),
    [](const testing::TestParamInfo<SetLinesCase>& info) { return info.param.name; });

TEST_F(AlleleFrequencyFilesTest, SetFileGathersTheSectionsOfEveryCall) {
    Pedigrees store;
    useMarkers(store, 3);
    // A one-person TDT set typed 1/1 at the first marker, untyped at the second and 2/2 at the
    // third.
    store.tdtPedigrees = new RBTree<Pedigree>(new Pedigree(), "set");
    addPersonOrFail(*store.tdtPedigrees, "1", "1", "0", "0", "1", {"1/1", "", "2/2"});
    store.createMarkerInfoPedigreeRecursion(store.tdtPedigrees->root, store.tdtMarkerInfo);
    store.frequencyText << "HEAD\n";
    // A lone male founder typed 1/1: allele 1 is 2 of 2 copies among all persons, founders and
    // males, and none among females.
    const std::string section0 =
        "Marker MARKER1\n# tdt pedigrees   : 1\n# tdt persons     : 1\n" + HEADING +
        "     1      2  1.000000           2  1.000000        2  1.000000          0  0.000000"
        "             1\n\n\n";
    store.writeTdtFrequenciesFile("tdt.info", "0");
    EXPECT_EQ(readText("tdt.info"), "HEAD\n" + section0);
    // A marker the set's records lack adds nothing; the file is rewritten
    // whole each time.
    store.writeTdtFrequenciesFile("tdt.info", "9");
    store.writeTdtFrequenciesFile("tdt.info", "2");
    const std::string both = "HEAD\n" + section0 +
                             "Marker MARKER3\n# tdt pedigrees   : 1\n# tdt persons     : 1\n" +
                             HEADING +
                             "     2      2  1.000000           2  1.000000        2  1.000000"
                             "          0  0.000000             1\n\n\n";
    EXPECT_EQ(readText("tdt.info"), both);
    // frequencyText holds every section written so far, which is why each call's file repeats the
    // earlier ones.
    EXPECT_EQ(store.frequencyText.str(), both);

    // The sib-pair writer reads its own records, which lack this marker.
    store.writeSibPairFrequenciesFile("sib.info", "0");
    EXPECT_EQ(readText("sib.info"), both);
}

}  // namespace
