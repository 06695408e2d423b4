// What a user reads on the console and in a redirected log, run on the
// bundled example in a fresh folder: errors that say what to do, no engine
// chatter between the lines, and tables one row a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::CommandResult;
using test_support::contains;
using test_support::linesOf;
using test_support::readText;
using test_support::runProgram;
using test_support::wordsOf;
using test_support::writeText;

class UserConsoleTest : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        test_support::copySourceFolder("examples");
    }

    // The file with the words of every line passed through change.
    static void rewrite(const std::string& from, const std::string& to,
                        const std::function<void(std::vector<std::string>&)>& change) {
        std::string text;
        for (const std::string& line : linesOf(readText(from))) {
            std::vector<std::string> words = wordsOf(line);
            change(words);
            for (const std::string& word : words) {
                text += word + " ";
            }
            text += "\n";
        }
        writeText(to, text);
    }

    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + part.size())) {
            ++found;
        }
        return found;
    }
};

// A pre-MAKEPED file with its father and mother columns swapped: all 15
// children of the three families get two blocks each in family.err; the
// console shows six, counts the rest, suggests the swap and names the file.
TEST_F(UserConsoleTest, SwappedParentColumnsGiveAShortReportWithAHint) {
    rewrite("families.pre", "swapped.pre",
            [](std::vector<std::string>& words) { std::swap(words[2], words[3]); });
    const CommandResult result = runProgram(
        "orlex", "--singlepoint --ped swapped.pre --map markers.map --model dominant.model");
    EXPECT_EQ(result.status, 255) << result.output;
    EXPECT_EQ(count(readText("family.err"), "\n#### Pedigree "), 30u);
    EXPECT_EQ(count(result.output, "\n#### Pedigree "), 6u) << result.output;
    EXPECT_TRUE(contains(result.output, "\n... and 24 more family errors\n")) << result.output;
    EXPECT_TRUE(contains(result.output, "the father and mother columns may be swapped"))
        << result.output;
    EXPECT_TRUE(contains(result.output,
                         "\nFamily errors found: 30, all listed in family.err\n"
                         "Error: Reading and converting the pre-MAKEPED pedigree file swapped.pre "
                         "failed: its family errors are listed in family.err\n"))
        << result.output;
}

// Pedigree 3's alleles 1 and 2 of D1S101 named 5 and 6 (the same family,
// other names): pedigrees 1 and 2 then carry three of the six alleles, and
// the engine notes that it renumbers them for each. None of that reaches
// the console; the tables keep one row a line.
TEST_F(UserConsoleTest, EngineChatterStaysOffTheConsole) {
    rewrite("families.ped", "renamed.ped", [](std::vector<std::string>& words) {
        if (words[0] != "3") {
            return;
        }
        for (std::size_t column : {10, 11}) {
            words[column] = words[column] == "1" ? "5" : words[column] == "2" ? "6" : words[column];
        }
    });
    const CommandResult result =
        runProgram("orlex",
                   "--singlepoint --nuclear --post --ped renamed.ped --map markers.map --model "
                   "dominant.model");
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* chatter : {"README", "automagically", "ALLELE DIAGNOSIS", "Warning"}) {
        EXPECT_FALSE(contains(result.output, chatter)) << chatter << "\n" << result.output;
    }
    for (const std::string header : {"              Marker       LodHom     Theta\n",
                                     "              Marker    NucLodHom     Theta\n"}) {
        const std::size_t at = result.output.find(header);
        ASSERT_NE(at, std::string::npos) << result.output;
        const std::vector<std::string> rows = linesOf(result.output.substr(at + header.size()));
        ASSERT_GE(rows.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(wordsOf(rows[i]).size(), 3u) << rows[i];
            EXPECT_EQ(rows[i].rfind("              D1S10" + std::to_string(i + 1), 0), 0u)
                << rows[i];
        }
    }
}

// The locus file's frequencies: a sum of 0.97 under --freq u is refused with
// what to do; a sum that rounding to the file's eight decimals explains is
// taken without a warning; vantrel, which takes only the trait locus from
// the file, says nothing of its marker frequencies.
TEST_F(UserConsoleTest, FrequencyMessagesSayWhatToDo) {
    std::string locusFile = readText("families.dat");
    const std::string d1s102 = "3 4  << D1S102\n0.25 0.25 0.25 0.25\n";
    const std::string d1s103 = "3 2  << D1S103\n0.5 0.5\n";
    ASSERT_TRUE(contains(locusFile, d1s102) && contains(locusFile, d1s103));
    const auto withMarkers = [&locusFile, &d1s102, &d1s103](const std::string& second,
                                                            const std::string& third) {
        std::string text = locusFile;
        text.replace(text.find(d1s102), d1s102.size(), "3 4  << D1S102\n" + second + "\n");
        text.replace(text.find(d1s103), d1s103.size(), "3 2  << D1S103\n" + third + "\n");
        return text;
    };
    const std::string orlexRun =
        "--singlepoint --post --ped families.ped --map markers.map "
        "--dat loci.dat --freq u";

    writeText("loci.dat", withMarkers("0.25 0.25 0.25 0.22", "0.5 0.5"));
    const CommandResult refused = runProgram("orlex", orlexRun);
    EXPECT_EQ(refused.status, 255) << refused.output;
    EXPECT_TRUE(contains(refused.output,
                         "Error: The allele frequencies of marker D1S102 (line 11 of LINKAGE "
                         "locus file loci.dat) sum to 0.97, not 1 (within 0.001)\n"))
        << refused.output;
    EXPECT_TRUE(contains(refused.output,
                         "Error: Allele frequency type u needs the LINKAGE locus file loci.dat, "
                         "which was rejected: correct the file, or count the marker allele "
                         "frequencies from the pedigrees with --freq a (or --freq f)\n"))
        << refused.output;
    EXPECT_FALSE(contains(refused.output, "could not be read")) << refused.output;

    writeText("loci.dat", withMarkers("0.25 0.25 0.25 0.25", "0.12345679 0.87654322"));
    const CommandResult rounded = runProgram("orlex", orlexRun);
    EXPECT_EQ(rounded.status, 0) << rounded.output;
    EXPECT_FALSE(contains(rounded.output, "Warning")) << rounded.output;

    writeText("loci.dat", withMarkers("0.25 0.25 0.25 0.22", "0.5 0.5005"));
    const CommandResult joint =
        runProgram("vantrel",
                   "--post --pedigreefile families.ped --mapfile markers.map --datafile loci.dat "
                   "--model --marker D1S103");
    EXPECT_EQ(joint.status, 0) << joint.output;
    EXPECT_FALSE(contains(joint.output, "Warning")) << joint.output;
    EXPECT_FALSE(contains(joint.output, "sum to")) << joint.output;
}

// --stats twice in one folder: first on the example, whose families give
// TDT trios at D1S101 and D1S102, then on the same families typed at D1S103
// alone, where no parent of an affected child is heterozygous. The second
// run's set is whole: every file is its own, the TDT file saying why it
// lists no marker.
TEST_F(UserConsoleTest, StatisticsSetIsWholeAfterARunWithoutATdtTrio) {
    const std::string model = " --model dominant.model --prefix study";
    ASSERT_EQ(
        runProgram("orlex",
                   "--stats --singlepoint --post --ped families.ped --map markers.map" + model)
            .status,
        0);
    ASSERT_TRUE(contains(readText("study_tdt_markerinfo_statistics.info"), "Marker D1S101"));

    rewrite("families.ped", "d1s103.ped", [](std::vector<std::string>& words) {
        words.erase(words.begin() + 10, words.end() - 2);
    });
    writeText("d1s103.map", "CHROMOSOME haldane MARKER\n1 30.0 D1S103\n");
    const CommandResult second = runProgram(
        "orlex", "--stats --singlepoint --post --ped d1s103.ped --map d1s103.map" + model);
    ASSERT_EQ(second.status, 0) << second.output;
    const std::vector<std::string> set = {"markerinfo", "hrr_markerinfo", "tdt_markerinfo",
                                          "sib_pair_markerinfo"};
    for (const std::string& name : set) {
        const std::string text = readText("study_" + name + "_statistics.info");
        EXPECT_TRUE(contains(text, "Pedigree file          : d1s103.ped\n")) << name;
        EXPECT_FALSE(contains(text, "D1S101")) << name << "\n" << text;
    }
    EXPECT_TRUE(contains(readText("study_tdt_markerinfo_statistics.info"),
                         "\nNo marker has a TDT trio (an affected child with a heterozygous "
                         "parent): the set is empty, and there are no counts to list\n"));
    EXPECT_TRUE(contains(readText("study_number_of_hrr_tdt_sibpair_peds.info"),
                         "\nD1S103         3              0         3         \n"));
}

// vantrel's console and its table give each marker's LOD score in one form,
// digit for digit.
TEST_F(UserConsoleTest, VantrelLodReadsTheSameOnTheConsoleAndInTheTable) {
    const CommandResult result =
        runProgram("vantrel", "--post --pedigreefile families.ped --mapfile markers.map --dom");
    ASSERT_EQ(result.status, 0) << result.output;
    std::vector<std::string> console;
    const std::string lead = "Linkage LOD Score is ";
    for (const std::string& line : linesOf(result.output)) {
        if (line.rfind(lead, 0) == 0) {
            console.push_back(line.substr(lead.size()));
        }
    }
    std::vector<std::string> table;
    for (const std::string& line : linesOf(readText("vantrel_tbl.out"))) {
        const std::vector<std::string> words = wordsOf(line);
        if (words.size() > 6 && words[0] == "1") {
            table.push_back(words[6]);
        }
    }
    ASSERT_EQ(console.size(), 3u) << result.output;
    EXPECT_EQ(console, table);
}

}  // namespace
