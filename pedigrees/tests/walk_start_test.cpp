// Where the engine starts each pedigree's likelihood walk: the choice, its
// marks in the engine pedigree file, and the engine's numbers from the chosen
// start against those from the start the pedigree file gives.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pedigrees.h"
#include "test_support.h"
#include "walk_start.h"

using test_support::enginePath;
using test_support::linesOf;
using test_support::readText;
using test_support::runCommand;
using test_support::wordsOf;
using test_support::writeText;

namespace {

// Lines "id father mother proband [alleles...]" of one pedigree, in file order.
std::vector<WalkPerson> walkPersons(const std::vector<std::string>& lines,
                                    std::vector<std::vector<std::string>>& words) {
    words.clear();
    std::transform(lines.begin(), lines.end(), std::back_inserter(words), wordsOf);
    std::vector<WalkPerson> persons;
    for (const auto& w : words) {
        persons.push_back({w[0], w[1], w[2], w[3], {w.begin() + 4, w.end()}});
    }
    return persons;
}

struct ChoiceCase {
    const char* what;
    std::vector<std::string> lines;
    const char* chosen;  // the chosen person's id, or "" for the given start
};

TEST(WalkStartTest, ChoosesTheStartThatPeelsFewestFamiliesDown) {
    const std::vector<ChoiceCase> cases = {
        // Founders 6 and 7 head the pedigree; 3, 5, 9 and 11 married in.
        // From 6 every family is peeled up onto a parent with a founder
        // spouse; from 3 (the first founder) two families are peeled down.
        {"three generations, a child first",
         {"1 2 3 1", "2 4 5 0", "3 0 0 0", "4 6 7 0", "5 0 0 0", "6 0 0 0", "7 0 0 0", "8 6 7 0",
          "9 0 0 0", "10 8 9 0", "11 0 0 0", "12 11 10 0"},
         "6"},
        {"a nuclear family, the child first", {"3 1 2 1", "1 0 0 0", "2 0 0 0"}, "1"},
        {"a founder marked as a loop breaker is passed over",
         {"1 0 0 2", "2 0 0 0", "3 1 2 0"},
         "2"},
        // The first cousins' loop broken: 10 is the copy of 8 that is 9's
        // mother; both copies keep their mark.
        {"a broken loop",
         {"1 0 0 0", "2 0 0 0", "3 1 2 0", "4 1 2 0", "5 0 0 0", "6 0 0 0", "7 3 5 0", "8 6 4 2",
          "9 7 10 1", "10 0 0 2"},
         "1"},
        // One marker. From 1, the family of 6 and 7 is peeled onto the typed
        // 8 with only the untyped 9 beside it: every pair of the untyped
        // parents' genotypes is passed over. From 6, the family of 1 and 2 is
        // peeled onto 5 with the typed 3 and 4 beside it. Both starts peel one
        // family down, the measure the choice once rested on alone.
        {"a typed child left out of its family's step",
         {"1 0 0 0 0 0", "2 0 0 0 0 0", "3 1 2 0 1 2", "4 1 2 0 2 3", "5 1 2 0 1 3", "6 0 0 0 0 0",
          "7 0 0 0 0 0", "8 6 7 0 1 1", "9 6 7 0 0 0", "10 5 8 0 1 3"},
         "6"},
        {"equal work: the typed founder, of fewer genotypes",
         {"1 0 0 0 0 0", "2 0 0 0 1 2", "3 1 2 1 0 0", "4 1 2 0 0 0"},
         "2"},
        {"an unbroken loop", {"1 0 0 0", "2 0 0 0", "3 1 2 0", "4 1 2 0", "5 3 4 1"}, ""},
        {"two persons not joined", {"1 0 0 1", "2 0 0 0"}, ""},
        {"a parent who is not in the pedigree", {"1 0 0 0", "2 0 0 0", "3 1 9 1"}, ""},
        {"one parent given", {"1 0 0 0", "2 1 0 1"}, ""},
        {"a single person", {"1 0 0 0"}, "1"},
    };
    for (const ChoiceCase& c : cases) {
        std::vector<std::vector<std::string>> words;
        const std::vector<WalkPerson> persons = walkPersons(c.lines, words);
        const std::size_t start = chooseWalkStart(persons);
        EXPECT_EQ(start == persons.size() ? "" : std::string(persons[start].id), c.chosen)
            << c.what;
    }
}

TEST(WalkStartTest, LoopBreakerMarksAreNumbersAboveOne) {
    for (const char* mark : {"2", "3", "10", "02"}) {
        EXPECT_TRUE(isLoopBreakerMark(mark)) << mark;
    }
    for (const char* mark : {"0", "1", "01", "", "x", "2a", "99999999999"}) {
        EXPECT_FALSE(isLoopBreakerMark(mark)) << mark;
    }
}

class WalkStartFileTest : public test_support::TempDirTest {};

Person* addPerson(Pedigrees& store, const std::string& pedigreeId, const std::string& id,
                  const std::string& father, const std::string& mother,
                  const std::string& proband) {
    Pedigree* pedigree = store.pedigreeTree->find(pedigreeId);
    if (pedigree == nullptr) {
        pedigree = new Pedigree(pedigreeId);
        store.pedigreeTree->insert(pedigree);
    }
    auto* person = new Person(pedigreeId, id, father, mother, father == "0" ? "1" : "2");
    person->setFOID("0");
    person->setNPSID("0");
    person->setNMSID("0");
    person->setProbandStatus(proband);
    EXPECT_TRUE(pedigree->addPerson(person));
    return person;
}

// The proband column of each line of the file, as "pedigree:person=value".
std::vector<std::string> probandColumns(const std::string& text) {
    std::vector<std::string> result;
    for (const std::string& line : linesOf(text)) {
        const auto w = wordsOf(line);
        result.push_back(w[0] + ":" + w[1] + "=" + w[8]);
    }
    return result;
}

TEST_F(WalkStartFileTest, EngineFileMarksTheChosenStartAndLeavesTheStoreAsItWas) {
    // Added in two orders: the store orders persons by id, so the file is one.
    std::string files[2];
    for (const bool reversed : {false, true}) {
        Pedigrees store;
        std::vector<std::vector<std::string>> persons = {
            {"1", "1", "2", "3", "1"}, {"1", "2", "0", "0", "0"}, {"1", "3", "0", "0", "0"},
            {"2", "1", "0", "0", "2"}, {"2", "2", "0", "0", "0"}, {"2", "3", "1", "2", "1"},
            {"3", "1", "0", "0", "0"}, {"3", "2", "0", "0", "1"}};
        if (reversed) {
            std::reverse(persons.begin(), persons.end());
        }
        for (const auto& p : persons) {
            addPerson(store, p[0], p[1], p[2], p[3], p[4]);
        }
        testing::internal::CaptureStdout();
        ASSERT_TRUE(store.writePedigreeFile("pedfile.dat", {"DO_NOT_PRINT_PHENOTYPES"}, {}));
        testing::internal::GetCapturedStdout();
        files[reversed] = readText("pedfile.dat");
        // Pedigree 1: the father starts, not the child. Pedigree 2: the
        // breaker mark stays, the other founder starts. Pedigree 3, two
        // persons not joined: as given.
        EXPECT_EQ(probandColumns(files[reversed]),
                  (std::vector<std::string>{"1:1=0", "1:2=1", "1:3=0", "2:1=2", "2:2=1", "2:3=0",
                                            "3:1=0", "3:2=1"}));
        EXPECT_EQ(store.pedigreeTree->find("1")->getPerson("1")->getProbandStatus(), "1");
        EXPECT_EQ(store.pedigreeTree->find("2")->getPerson("3")->getProbandStatus(), "1");
    }
    EXPECT_EQ(files[0], files[1]);
}

TEST_F(WalkStartFileTest, LoopBrokenFileGetsItsStartsInPlace) {
    // As unknown -l writes it: the broken first-cousin loop of the choice
    // test with the child 9 as given start (pedigree 1), and an unbroken loop
    // (pedigree 7), which stays as it is.
    const auto file = [](const char* start, const char* founder) {
        return std::string("    1      1      0      0      3      0      0 1  ") + founder +
               "  1 2\n"
               "    1      2      0      0      3      0      0 2  0  1 1\n"
               "    1      3      1      2      7      4      4 1  0  1 1\n"
               "    1      4      1      2      8      0      0 2  0  1 1\n"
               "    1      5      0      0      7      0      0 2  0  1 1\n"
               "    1      6      0      0      8      0      0 1  0  1 1\n"
               "    1      7      3      5      9      0      0 1  0  1 1\n"
               "    1      8      6      4      0      0      0 2  2  1 1\n"
               "    1      9      7     10      0      0      0 1  " +
               start +
               "  2 2\n"
               "    1     10      0      0      9      0      0 2  2  0 0\n"
               "    7      1      0      0      3      0      0 1  0  1 1\n"
               "    7      2      0      0      3      0      0 2  0  1 1\n"
               "    7      3      1      2      5      0      0 1  1  1 1\n"
               "    7      4      1      2      5      0      0 2  0  1 1\n"
               "    7      5      3      4      0      0      0 1  0  1 1\n";
    };
    writeText("pedfile.dat", file("1", "0"));
    ASSERT_TRUE(chooseWalkStartsInFile("pedfile.dat", 1));
    EXPECT_EQ(readText("pedfile.dat"), file("0", "1"));

    // A file without the pointer columns is the engine's to refuse.
    writeText("pedfile.dat", "1 1 0 0 1 2\n");
    ASSERT_TRUE(chooseWalkStartsInFile("pedfile.dat", 1));
    EXPECT_EQ(readText("pedfile.dat"), "1 1 0 0 1 2\n");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(chooseWalkStartsInFile("missing.dat", 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Unable to read missing.dat!\n");
}

// --- the engine's numbers ------------------------------------------------

// Three generations whose first line is a typed child (pedigree 1), first
// cousins 7 and 8 married with two children, a loop (2), and a nuclear
// family whose child comes first (3); an affection column and two markers.
const char* const kStudy =
    "1 1 2 3 1 2 2 2 2 1\n"
    "1 2 4 5 1 2 2 1 2 1\n"
    "1 3 0 0 2 1 2 2 1 1\n"
    "1 4 0 0 1 0 0 0 0 0\n"
    "1 5 0 0 2 1 1 3 1 2\n"
    "1 6 4 5 2 2 2 1 1 1\n"
    "1 7 0 0 1 1 1 1 1 2\n"
    "1 8 7 6 1 2 1 2 1 1\n"
    "2 1 0 0 1 2 3 3 1 1\n"
    "2 2 0 0 2 0 0 0 0 0\n"
    "2 3 1 2 1 2 3 3 1 1\n"
    "2 4 1 2 2 1 0 0 0 0\n"
    "2 5 0 0 2 1 3 2 2 2\n"
    "2 6 0 0 1 0 1 1 1 1\n"
    "2 7 3 5 1 2 3 2 1 2\n"
    "2 8 6 4 2 2 1 3 1 2\n"
    "2 9 7 8 1 2 3 3 1 2\n"
    "2 10 7 8 2 1 2 1 1 2\n"
    "3 5 1 2 2 2 3 2 2 1\n"
    "3 1 0 0 1 2 2 3 2 2\n"
    "3 2 0 0 2 1 3 2 1 1\n"
    "3 3 1 2 1 2 3 2 2 1\n"
    "3 4 1 2 2 1 3 3 2 1\n";

// The trait (dominant, two alleles) and its first or both markers, for the
// program (ILINK 3, LINKMAP 4, MLINK 5) with its closing lines; LINKMAP moves
// the trait from off the map across both markers, as a multipoint run does.
std::string datafile(int markers, int program, const std::string& closing) {
    std::ostringstream text;
    text << markers + 1 << " 0 0 " << program << "\n0 0.0 0.0 0\n";
    for (int locus = 1; locus <= markers + 1; ++locus) {
        text << locus << (locus <= markers ? " " : "\n");
    }
    text << "1 2\n0.98 0.02\n1\n0.05 0.8 0.9\n"
         << "3 3\n0.2 0.3 0.5\n"
         << (markers == 2 ? "3 2\n0.6 0.4\n" : "") << "0 0\n"
         << (markers == 2 ? "0.5 0.1\n" : "0.1\n") << closing;
    return text.str();
}

// The engine runs of both programs on pedfile.dat: every printed output.
std::vector<std::string> engineOutputs() {
    const struct {
        std::string unknown, program, datafileText, result;
    } runs[] = {
        {"unknownorlex", "mlinkorlex", datafile(1, 5, "1 0.1 0.45\n"), "outfile.dat"},
        {"unknownorlex", "linkmaporlex", datafile(2, 4, "1 0.0001 5\n"), "outfile.dat"},
        {"unknownvant", "ilinkvant -n", datafile(1, 3, "0\n1 1\n"), "final.dat"},
    };
    const std::string pedigrees = readText("pedfile.dat");
    std::vector<std::string> outputs;
    for (const auto& run : runs) {
        writeText("datafile.dat", run.datafileText);
        writeText("pedfile.dat", pedigrees);
        for (const std::string& program : {run.unknown, run.program}) {
            const auto result = runCommand(enginePath(program).string() + " </dev/null");
            EXPECT_EQ(result.status, 0) << program << "\n" << result.output;
        }
        outputs.push_back(readText(run.result));
    }
    return outputs;
}

// Every word of both texts alike, numbers within 1e-6 relative; with
// anyOrder, the numbers of both texts in ascending order, since renumbered
// pedigrees print their lines in another order.
void expectSameNumbers(const std::string& expected, const std::string& actual,
                       const std::string& what, bool anyOrder = false) {
    const auto wordsOfText = [](const std::string& text) {
        std::vector<std::string> words;
        for (const std::string& line : linesOf(text)) {
            const auto lineWords = wordsOf(line);
            words.insert(words.end(), lineWords.begin(), lineWords.end());
        }
        return words;
    };
    auto a = wordsOfText(expected);
    auto b = wordsOfText(actual);
    if (anyOrder) {
        const auto numbersOnly = [](std::vector<std::string>& words) {
            std::vector<double> numbers;
            for (const std::string& word : words) {
                char* end = nullptr;
                const double value = std::strtod(word.c_str(), &end);
                if (!word.empty() && *end == '\0') {
                    numbers.push_back(value);
                }
            }
            std::sort(numbers.begin(), numbers.end());
            words.clear();
            std::transform(numbers.begin(), numbers.end(), std::back_inserter(words),
                           [](double value) {
                               std::ostringstream text;
                               text.precision(17);
                               text << value;
                               return text.str();
                           });
        };
        numbersOnly(a);
        numbersOnly(b);
    }
    ASSERT_EQ(a.size(), b.size()) << what;
    ASSERT_GT(a.size(), 8u) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char* endA = nullptr;
        char* endB = nullptr;
        const double x = std::strtod(a[i].c_str(), &endA);
        const double y = std::strtod(b[i].c_str(), &endB);
        if (*endA != '\0' || *endB != '\0' || a[i].empty()) {
            EXPECT_EQ(a[i], b[i]) << what << ", word " << i;
        } else {
            EXPECT_LE(std::fabs(x - y), 1e-6 * std::max(std::fabs(x), std::fabs(y)))
                << what << ", word " << i << ": " << a[i] << " against " << b[i];
        }
    }
}

class WalkStartEngineTest : public test_support::TempDirTest {
  protected:
    // The engine pedigree file of the study as the programs make it, with
    // the chosen starts (chosen) or with the store's proband column, the
    // start the pedigree file gives.
    static std::string enginePedigreeFile(const std::string& pedigreeFile, bool post, bool chosen) {
        Pedigrees store;
        store.affectionStatusColumn = true;
        testing::internal::CaptureStdout();
        const bool read = store.readMapFile("study.map") &&
                          (post ? (store.linkageFormat = true, store.readPedigreeFile(pedigreeFile))
                                : store.readAndConvertPreToLinkage(pedigreeFile)) &&
                          store.writePedigreeFile("pedfile.dat", {"DISEASE_LOCUS"}, {"0", "1"});
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(read) << output;
        if (!chosen) {
            std::ostringstream given;
            for (const std::string& line : linesOf(readText("pedfile.dat"))) {
                auto w = wordsOf(line);
                w[8] = store.pedigreeTree->find(w[0])->getPerson(w[1])->getProbandStatus();
                for (const std::string& word : w) {
                    given << word << ' ';
                }
                given << '\n';
            }
            writeText("pedfile.dat", given.str());
        }
        if (post) {
            return readText("pedfile.dat");
        }
        // Loops broken as the programs break them, for the markers of the study.
        writeText("datafile.dat", datafile(2, 4, "1 0.0001 5\n"));
        testing::internal::CaptureStdout();
        const bool broken = store.break_loops(false, false);
        const std::string breaking = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(broken) << breaking;
        if (!chosen) {
            // The looped pedigrees as UNKNOWN left them, the others as written.
            std::map<std::string, std::string> broken;
            for (const std::string& line : linesOf(readText("lpedfile.dat"))) {
                broken[wordsOf(line)[0]] += line + "\n";
            }
            std::string given;
            for (const std::string& line : linesOf(readText("pedfile.dat"))) {
                const auto found = broken.find(wordsOf(line)[0]);
                if (found == broken.end()) {
                    given += line + "\n";
                } else {
                    given += std::exchange(found->second, "");
                }
            }
            writeText("pedfile.dat", given);
        }
        return readText("pedfile.dat");
    }
};

TEST_F(WalkStartEngineTest, EveryFormGivesTheNumbersOfItsGivenStart) {
    writeText("study.map", "CHROMOSOME HALDANE POSITION\n1 0.0 M1\n1 10.0 M2\n");
    writeText("study.pre", kStudy);
    std::vector<std::string> reversed = linesOf(kStudy);
    std::reverse(reversed.begin(), reversed.end());
    std::string reversedText;
    for (const std::string& line : reversed) {
        reversedText += line + "\n";
    }
    writeText("reversed.pre", reversedText);
    // The post-MAKEPED form is the loop-broken file, with a child of each
    // pedigree as its proband.
    enginePedigreeFile("study.pre", false, false);
    std::string post;
    std::set<std::string> withProband;
    for (const std::string& line : linesOf(readText("pedfile.dat"))) {
        auto w = wordsOf(line);
        if (!isLoopBreakerMark(w[8])) {
            w[8] = w[2] != "0" && withProband.insert(w[0]).second ? "1" : "0";
        }
        for (const std::string& word : w) {
            post += word + " ";
        }
        post += "\n";
    }
    writeText("study.post", post);

    std::vector<std::string> chosenOutputs;
    for (const auto& [file, isPost] : {std::pair<std::string, bool>{"study.pre", false},
                                       {"reversed.pre", false},
                                       {"study.post", true}}) {
        const std::string userFile = readText(file);
        const std::string given = enginePedigreeFile(file, isPost, false);
        const std::vector<std::string> givenOutputs = engineOutputs();
        const std::string chosen = enginePedigreeFile(file, isPost, true);
        EXPECT_NE(probandColumns(chosen), probandColumns(given)) << file;
        const std::vector<std::string> outputs = engineOutputs();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            expectSameNumbers(givenOutputs[i], outputs[i], file + ", run " + std::to_string(i));
        }
        if (chosenOutputs.empty()) {
            chosenOutputs = outputs;
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            expectSameNumbers(chosenOutputs[i], outputs[i],
                              file + " against study.pre, run " + std::to_string(i), true);
        }
        EXPECT_EQ(readText(file), userFile);
    }
}

}  // namespace
