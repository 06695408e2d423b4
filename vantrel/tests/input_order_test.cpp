// The same data in another form give vantrel's results unchanged: case and
// control lines in another order give the same result files, number for
// number, and relabelled alleles the same maxima. Real program and engine,
// on two families and eight cases and eight controls typed at one marker of
// four alleles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using test_support::linesOf;
using test_support::readText;
using test_support::wordsOf;
using test_support::writeText;

namespace {

const std::string pedigreeFile =
    "1 1 0 0 3 0 0 1 1 2  3 7\n"
    "1 2 0 0 3 0 0 2 0 1  12 15\n"
    "1 3 1 2 0 4 4 1 0 2  3 12\n"
    "1 4 1 2 0 5 5 2 0 2  3 15\n"
    "1 5 1 2 0 0 0 1 0 1  7 12\n"
    "2 1 0 0 3 0 0 1 1 1  7 15\n"
    "2 2 0 0 3 0 0 2 0 2  3 3\n"
    "2 3 1 2 0 4 4 2 0 2  3 7\n"
    "2 4 1 2 0 5 5 1 0 2  3 15\n"
    "2 5 1 2 0 0 0 2 0 1  3 7\n";

const std::vector<std::string> caseLines = {"c1 1 3 3", "c2 2 3 12", "c3 1 3 7",  "c4 1 12 15",
                                            "c5 2 3 3", "c6 2 7 15", "c7 1 3 15", "c8 2 3 7"};
const std::vector<std::string> controlLines = {"k1 2 7 12",  "k2 1 12 15", "k3 2 7 7",
                                               "k4 1 3 12",  "k5 1 15 15", "k6 2 7 15",
                                               "k7 2 12 12", "k8 1 3 7"};

std::string genotypeFile(const std::vector<std::string>& lines) {
    std::string text = "1\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Swaps two allele names in the words of a text (ids, sexes and pointers are
// other words: no allele here is named like them where they stand).
std::string swapAlleles(const std::string& text, std::size_t firstAlleleWord, const std::string& a,
                        const std::string& b) {
    std::string swapped;
    for (const std::string& line : linesOf(text)) {
        std::vector<std::string> words = wordsOf(line);
        for (std::size_t i = firstAlleleWord; i < words.size(); ++i) {
            words[i] = words[i] == a ? b : words[i] == b ? a : words[i];
        }
        std::string joined;
        for (const std::string& word : words) {
            joined += (joined.empty() ? "" : " ") + word;
        }
        swapped += joined + "\n";
    }
    return swapped;
}

struct Inputs {
    std::string pedigree = pedigreeFile;
    std::string cases = genotypeFile(caseLines);
    std::string controls = genotypeFile(controlLines);
};

class InputOrder : public test_support::TempDirTest {
  protected:
    // Runs the dominant and recessive tests on the inputs in a folder of
    // their own, under the same file names as every other run.
    static void analyse(const std::string& folder, const Inputs& inputs) {
        fs::create_directory(folder);
        writeText(fs::path(folder) / "fam.ped", inputs.pedigree);
        writeText(fs::path(folder) / "m.map", "CHROMOSOME haldane MARKER\n1 0.0 M1\n");
        writeText(fs::path(folder) / "cases.gt", inputs.cases);
        writeText(fs::path(folder) / "controls.gt", inputs.controls);
        const test_support::CommandResult run = test_support::runShell(
            "cd " + folder +
            " && vantrel --post -p fam.ped -m m.map --casemap m.map --casegt cases.gt "
            "--controlmap m.map --controlgt controls.gt --dom --rec");
        ASSERT_EQ(run.status, 0) << run.output;
    }

    // The result file without its date line.
    static std::vector<std::string> undated(const std::string& folder, const std::string& file) {
        std::vector<std::string> lines = linesOf(readText(fs::path(folder) / file));
        lines.erase(
            std::remove_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("Date : ", 0) == 0; }),
            lines.end());
        return lines;
    }

    // The -2 ln likelihoods H0 ... H3 of M1 under each model, in run order.
    static std::vector<double> likelihoods(const std::string& folder) {
        const std::vector<std::string> lines = undated(folder, "vantrel.out");
        const auto title = std::find(lines.begin(), lines.end(), "-2ln(Likelihood)");
        std::vector<double> values;
        for (auto line = title; line != lines.end() && line->rfind("Maximized", 0) != 0; ++line) {
            const std::vector<std::string> words = wordsOf(*line);
            if (words.size() == 5 && words[0] == "M1") {
                std::transform(words.begin() + 1, words.end(), std::back_inserter(values),
                               [](const std::string& word) { return std::stod(word); });
            }
        }
        return values;
    }
};

// The lines of both files in another order pair other singletons into the
// dummy pedigrees and list them in another order, which changed the rounding
// of the engine's sums and with it the optimiser's path: the H3 estimates
// moved in the sixth decimal and the evaluation counts by up to 12.
TEST_F(InputOrder, CaseAndControlLinesInAnotherOrderGiveTheSameResultFiles) {
    ASSERT_NO_FATAL_FAILURE(analyse("given", {}));
    Inputs reordered;
    std::vector<std::string> cases = caseLines;
    std::reverse(cases.begin(), cases.end());
    std::vector<std::string> controls = controlLines;
    std::rotate(controls.begin(), controls.begin() + 3, controls.end());
    reordered.cases = genotypeFile(cases);
    reordered.controls = genotypeFile(controls);
    ASSERT_NO_FATAL_FAILURE(analyse("reordered", reordered));

    for (const std::string file : {"vantrel.out", "vantrel_tbl.out"}) {
        const std::vector<std::string> given = undated("given", file);
        const std::vector<std::string> reordered = undated("reordered", file);
        ASSERT_EQ(given.size(), reordered.size()) << file;
        for (std::size_t i = 0; i < given.size(); ++i) {
            EXPECT_EQ(given[i], reordered[i]) << file << ", line " << i + 1 << " of the undated";
        }
    }
    EXPECT_EQ(likelihoods("given").size(), 8u);
}

// Swapping two allele names renumbers the engine's alleles (they are
// numbered by name), so the optimiser takes another path; it must still end
// at the same maxima.
TEST_F(InputOrder, RelabelledAllelesReachTheSameMaxima) {
    ASSERT_NO_FATAL_FAILURE(analyse("given", {}));
    Inputs relabelled;
    relabelled.pedigree = swapAlleles(pedigreeFile, 10, "3", "15");
    relabelled.cases = swapAlleles(genotypeFile(caseLines), 2, "3", "15");
    relabelled.controls = swapAlleles(genotypeFile(controlLines), 2, "3", "15");
    ASSERT_NO_FATAL_FAILURE(analyse("relabelled", relabelled));

    const std::vector<double> given = likelihoods("given");
    const std::vector<double> swapped = likelihoods("relabelled");
    ASSERT_EQ(given.size(), 8u);
    ASSERT_EQ(swapped.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        EXPECT_NEAR(swapped[i], given[i], 1e-4) << "model " << i / 4 << ", H" << i % 4;
    }
}

}  // namespace
