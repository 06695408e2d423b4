// Family-structure checks, their "family.err" blocks, and the loop search.
#include <pthread.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pedigree_builder.h"
#include "pedigrees.h"
#include "test_support.h"

namespace {

using test_support::readText;

// Each test fills its own store and runs the check through writeErrors, which keeps the check's
// boolean result in errorsFound and returns the console text. Tests that build a store case by
// case pass their own Pedigrees to the second overload instead.
class FamilyChecksTest : public test_support::TempDirTest {
  protected:
    // Runs the check the way the pedigree reader does; returns what it printed.
    std::string writeErrors() { return writeErrors(store); }
    // Captures standard output around writeFamilyErrors so a test can compare the console text and
    // the written file separately. errorsFound is overwritten on every call, so it always holds
    // the result of the last check run.
    std::string writeErrors(Pedigrees& checked) {
        testing::internal::CaptureStdout();
        errorsFound = checked.writeFamilyErrors("family.err");
        return testing::internal::GetCapturedStdout();
    }

    // Founders 1 and 2 with children 3 (male) and 4 (female).
    void addNuclearFamily(const std::string& pedigree) {
        // Sex codes follow these tests' convention of 1 for male and 2 for female. Both parents
        // have the right sex, so this family raises no error by itself.
        addPerson(store, pedigree, "1", "0", "0", "1");
        addPerson(store, pedigree, "2", "0", "0", "2");
        addPerson(store, pedigree, "3", "1", "2", "1");
        addPerson(store, pedigree, "4", "1", "2", "2");
    }

    // A fresh store for each test, because gtest builds a new fixture object for every test it
    // runs.
    Pedigrees store;
    bool errorsFound = false;
};

// What the console shows after the blocks of a few errors.
std::string listedIn(int errors) {
    // The number is the count of blocks the check wrote. For example, listedIn(2) is the trailer
    // expected after two blocks.
    return "\nFamily errors found: " + std::to_string(errors) + ", all listed in family.err\n";
}

// One such line is expected for each pedigree where a loop is found, and it is printed before any
// error blocks. The text must match the printed text byte for byte, spelling included.
std::string loopLine(const std::string& pedigree) {
    return "(Atleast one marrige or consanguinty loop found from the pedigree " + pedigree + ")\n";
}

// A sound family must print nothing, report no errors and find no loop, and the check must not
// create family.err at all.
TEST_F(FamilyChecksTest, SoundPedigreesWriteNothing) {
    addNuclearFamily("1");
    EXPECT_EQ(writeErrors(), "");
    EXPECT_FALSE(errorsFound);
    EXPECT_FALSE(store.hasLoops);
    EXPECT_FALSE(std::filesystem::exists("family.err"));
}

// Parent ids are strings, and "0" marks a missing parent.
struct PersonSpec {
    std::string id, father, mother, sex;
};

// One malformed person and the exact family.err text it must produce.
struct PersonErrorCase {
    const char* what;
    std::vector<PersonSpec> persons;  // of pedigree 7, each connected to the rest
    std::string expected;
    // A person listed as its own parent is also reported as a loop, so its console text starts
    // with the loop line.
    bool alsoLoop = false;  // a person who is its own parent also closes a loop
};

// Each error case must give its own block or blocks in family.err, and the console must show the
// same blocks followed by the trailer.
TEST_F(FamilyChecksTest, PersonErrorsGiveOneBlockEach) {
    const std::vector<PersonErrorCase> cases = {
        {"father id 0",
         {{"1", "0", "0", "1"}, {"2", "0", "0", "2"}, {"3", "0", "2", "1"}, {"4", "1", "2", "2"}},
         "\n#### Pedigree 7 ####\nError:   father id is 0 but mother id is not\n"
         "Father 0 Mother 2\nChild 3\n"},
        {"mother id 0",
         {{"1", "0", "0", "1"}, {"2", "0", "0", "2"}, {"3", "1", "0", "1"}, {"4", "1", "2", "2"}},
         "\n#### Pedigree 7 ####\nError: mother id is 0 but father id is not\n"
         "Father 1 Mother 0\nChild 3\n"},
        {"both parents missing",
         {{"2", "0", "0", "2"}, {"3", "8", "9", "1"}, {"4", "3", "2", "2"}},
         "\n#### Pedigree 7 ####\nError:  father is not found\nFather 8 Mother 9\nChild 3\n"
         "\n#### Pedigree 7 ####\nError: mother is not found\nFather 8 Mother 9\nChild 3\n"},
        {"female father",
         {{"1", "0", "0", "2"}, {"2", "0", "0", "2"}, {"3", "1", "2", "1"}},
         "\n#### Pedigree 7 ####\nError: father found but gender wrong\n"
         "Father 1 Mother 2\nChild 3\n"},
        {"male mother",
         {{"1", "0", "0", "1"}, {"2", "0", "0", "1"}, {"3", "1", "2", "1"}},
         "\n#### Pedigree 7 ####\nError:  mother found but gender wrong\n"
         "Father 1 Mother 2\nChild 3\n"},
        {"own father",
         {{"1", "0", "0", "1"}, {"2", "0", "0", "2"}, {"3", "3", "2", "1"}, {"4", "1", "2", "2"}},
         "\n#### Pedigree 7 ####\nError:  child id is same as father id\n"
         "Father 3 Mother 2\nChild 3\n",
         true},
        {"own mother",
         {{"1", "0", "0", "1"}, {"2", "0", "0", "2"}, {"3", "1", "3", "2"}, {"4", "1", "2", "2"}},
         "\n#### Pedigree 7 ####\nError:  child id is same as mother id \n"
         "Father 1 Mother 3\nChild 3\n",
         true},
    };
    // Each case gets a fresh Pedigrees, and any earlier family.err is removed, so the file read
    // afterwards holds only this case's blocks.
    for (const PersonErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("family.err");
        Pedigrees checked;
        for (const PersonSpec& person : c.persons) {
            addPerson(checked, "7", person.id, person.father, person.mother, person.sex);
        }
        // Counts a second block when another "\n####" header appears after the first character. No
        // case has more than two blocks: "both parents missing" gives 2, and every other case
        // gives 1.
        const int blocks = c.expected.find("\n####", 1) == std::string::npos ? 1 : 2;
        // The console should show the optional loop line, then exactly the file's blocks, then the
        // trailer for that many blocks.
        EXPECT_EQ(writeErrors(checked),
                  (c.alsoLoop ? loopLine("7") : "") + c.expected + listedIn(blocks));
        EXPECT_TRUE(errorsFound);
        EXPECT_EQ(readText("family.err"), c.expected);
        // The buffered error text must be empty once it has been written out, so nothing carries
        // over into a later write.
        EXPECT_EQ(checked.familyErrorText.str(), "");
    }
}

// A two-person pedigree gives two blocks. The pedigree-level size error comes first, and then
// person 2's block for a mother id of 0 beside a father id that is not 0.
TEST_F(FamilyChecksTest, PedigreeOfTwoPersonsIsTooSmall) {
    addPerson(store, "5", "1", "0", "0", "1");
    addPerson(store, "5", "2", "1", "0", "2");
    const std::string expected =
        "\n#### Pedigree 5 ####\nError: pedigree contains less than 3 members\n"
        "\n#### Pedigree 5 ####\nError: mother id is 0 but father id is not\n"
        "Father 1 Mother 0\nChild 2\n";
    EXPECT_EQ(writeErrors(), expected + listedIn(2));
    EXPECT_TRUE(errorsFound);
}

// Persons 5, 6 and 7 share no parent with persons 1 to 4, so pedigree 1 is not whole. Pedigree 2's
// father, who is coded male as the mother, is never reported. No loop is recorded either, which
// shows that the loop search is skipped as well.
TEST_F(FamilyChecksTest, PedigreeNotWholeSuppressesEveryOtherCheck) {
    addNuclearFamily("1");
    addPerson(store, "1", "5", "0", "0", "1");
    addPerson(store, "1", "6", "0", "0", "2");
    addPerson(store, "1", "7", "5", "6", "1");
    // Pedigree 2 has a structure error, not reported.
    addPerson(store, "2", "1", "0", "0", "1");
    addPerson(store, "2", "2", "0", "0", "1");
    addPerson(store, "2", "3", "1", "2", "1");
    EXPECT_EQ(writeErrors(),
              "\n#### Pedigree 1 ####\nError: this pedigree is not whole\n" + listedIn(1));
    EXPECT_TRUE(errorsFound);
    EXPECT_TRUE(store.pedigreeNotWhole);
    EXPECT_FALSE(store.hasLoops);
}

// Person 4's father is 5, and 5's mother is 4, so every parent is present but the ancestry closes
// on itself. Only one block is expected, for child 4, and none for 5.
TEST_F(FamilyChecksTest, OwnAncestorIsAnErrorThoughEveryParentIsPresent) {
    // 4's father is 5, whose mother is 4.
    addPerson(store, "1", "1", "0", "0", "1");
    addPerson(store, "1", "2", "0", "0", "2");
    addPerson(store, "1", "3", "1", "2", "1");
    addPerson(store, "1", "4", "5", "2", "2");
    addPerson(store, "1", "5", "3", "4", "1");
    const std::string expected =
        "\n#### Pedigree 1 ####\nError: person is their own ancestor\nFather 5 Mother 2\n"
        "Child 4\n";
    EXPECT_EQ(writeErrors(), expected + listedIn(1));
    EXPECT_TRUE(errorsFound);
    EXPECT_EQ(readText("family.err"), expected);
}

// Every person has both parents inside the pedigree, so there is no founder. The four persons form
// one cycle, which is reported once, at child 1.
TEST_F(FamilyChecksTest, PedigreeWithoutFounderIsReportedAsACycle) {
    addPerson(store, "9", "1", "3", "4", "1");
    addPerson(store, "9", "2", "3", "4", "2");
    addPerson(store, "9", "3", "1", "2", "1");
    addPerson(store, "9", "4", "1", "2", "2");
    EXPECT_EQ(writeErrors(),
              "\n#### Pedigree 9 ####\nError: person is their own ancestor\nFather 3 Mother 4\n"
              "Child 1\n" +
                  listedIn(1));
    EXPECT_TRUE(errorsFound);
}

// A file whose mother column comes before the father column: every child
// of every pedigree gets two blocks. The console shows the first few, the
// count of the rest, the hint and the file; the file has every block.
TEST_F(FamilyChecksTest, SwappedParentColumnsGiveAShortReportWithAHint) {
    // In this family the father column holds woman 2 and the mother column holds man 1. Each of
    // children 3 and 4 gets two blocks, so five pedigrees give 20 blocks.
    const auto addSwappedFamily = [this](const std::string& pedigree) {
        addPerson(store, pedigree, "1", "0", "0", "1");
        addPerson(store, pedigree, "2", "0", "0", "2");
        addPerson(store, pedigree, "3", "2", "1", "1");
        addPerson(store, pedigree, "4", "2", "1", "2");
    };
    for (const char* pedigree : {"1", "2", "3", "4", "5"}) {
        addSwappedFamily(pedigree);
    }
    const std::string console = writeErrors();
    EXPECT_TRUE(errorsFound);
    const std::string file = readText("family.err");
    std::size_t fileBlocks = 0;
    // Counts the block headers in the file, one for each "\n####".
    for (std::size_t at = file.find("\n####"); at != std::string::npos;
         at = file.find("\n####", at + 1)) {
        ++fileBlocks;
    }
    EXPECT_EQ(fileBlocks, 20u);
    // The console lists only these first six blocks in full.
    const std::string firstSix =
        "\n#### Pedigree 1 ####\nError: father found but gender wrong\nFather 2 Mother 1\n"
        "Child 3\n"
        "\n#### Pedigree 1 ####\nError:  mother found but gender wrong\nFather 2 Mother 1\n"
        "Child 3\n"
        "\n#### Pedigree 1 ####\nError: father found but gender wrong\nFather 2 Mother 1\n"
        "Child 4\n"
        "\n#### Pedigree 1 ####\nError:  mother found but gender wrong\nFather 2 Mother 1\n"
        "Child 4\n"
        "\n#### Pedigree 2 ####\nError: father found but gender wrong\nFather 2 Mother 1\n"
        "Child 3\n"
        "\n#### Pedigree 2 ####\nError:  mother found but gender wrong\nFather 2 Mother 1\n"
        "Child 3\n";
    EXPECT_EQ(file.substr(0, firstSix.size()), firstSix);
    // Six blocks are shown and 14 are summarised, which makes the 20 in the trailer.
    EXPECT_EQ(console, firstSix +
                           "\n... and 14 more family errors\n"
                           "\nEvery parent of the wrong sex is a woman in a child's father column "
                           "with a man in its mother column: the father and mother columns may be "
                           "swapped. The pedigree file gives the father's id before the mother's; "
                           "swap the two columns and run again.\n" +
                           listedIn(20));
}

// One parent of the wrong sex that a swap would not explain (a father who
// is a woman beside a mother who is one too) keeps the hint away.
TEST_F(FamilyChecksTest, NoSwapHintUnlessEveryWrongSexFitsASwap) {
    // Pedigrees 1 and 2 are swapped families with one child each, so they give two blocks each.
    // Pedigree 3 has two women as parents and adds one father block, for five blocks in all.
    for (const char* pedigree : {"1", "2"}) {
        addPerson(store, pedigree, "1", "0", "0", "1");
        addPerson(store, pedigree, "2", "0", "0", "2");
        addPerson(store, pedigree, "3", "2", "1", "1");
    }
    addPerson(store, "3", "1", "0", "0", "2");
    addPerson(store, "3", "2", "0", "0", "2");
    addPerson(store, "3", "3", "1", "2", "1");
    const std::string console = writeErrors();
    EXPECT_EQ(console.find("may be swapped"), std::string::npos) << console;
    EXPECT_NE(console.find(listedIn(5)), std::string::npos) << console;
}

// Loops are only noted: they print their lines, set hasLoops, count as no error and write no
// family.err.
TEST_F(FamilyChecksTest, MarriageAndConsanguinityLoopsAreFoundButNoError) {
    // Pedigree 1: brothers 3 and 4 marry sisters 7 and 8.
    addPerson(store, "1", "1", "0", "0", "1");
    addPerson(store, "1", "2", "0", "0", "2");
    addPerson(store, "1", "3", "1", "2", "1");
    addPerson(store, "1", "4", "1", "2", "1");
    addPerson(store, "1", "5", "0", "0", "1");
    addPerson(store, "1", "6", "0", "0", "2");
    addPerson(store, "1", "7", "5", "6", "2");
    addPerson(store, "1", "8", "5", "6", "2");
    addPerson(store, "1", "9", "3", "7", "1");
    addPerson(store, "1", "10", "4", "8", "2");
    // Pedigree 2: first cousins 7 and 8 have a child.
    addPerson(store, "2", "1", "0", "0", "1");
    addPerson(store, "2", "2", "0", "0", "2");
    addPerson(store, "2", "3", "1", "2", "1");
    addPerson(store, "2", "4", "1", "2", "2");
    addPerson(store, "2", "5", "0", "0", "2");
    addPerson(store, "2", "6", "0", "0", "1");
    addPerson(store, "2", "7", "3", "5", "1");
    addPerson(store, "2", "8", "6", "4", "2");
    addPerson(store, "2", "9", "7", "8", "2");
    EXPECT_EQ(writeErrors(), loopLine("1") + loopLine("2"));
    EXPECT_FALSE(errorsFound);
    EXPECT_TRUE(store.hasLoops);
    EXPECT_FALSE(std::filesystem::exists("family.err"));
}

// Persons 4 and 5 are half-siblings through father 1 and have no shared descendants, so no cycle
// closes.
TEST_F(FamilyChecksTest, ChildrenByTwoPartnersAreNoLoop) {
    addPerson(store, "1", "1", "0", "0", "1");
    addPerson(store, "1", "2", "0", "0", "2");
    addPerson(store, "1", "3", "0", "0", "2");
    addPerson(store, "1", "4", "1", "2", "1");
    addPerson(store, "1", "5", "1", "3", "2");
    EXPECT_EQ(writeErrors(), "");
    EXPECT_FALSE(store.hasLoops);
}

// One family given with ids 1 to n, and whether a marriage or consanguinity loop must be found in
// it.
struct LoopCase {
    const char* what;
    std::vector<PersonSpec> persons;  // ids 1 .. n, parents before children
    bool looped;
};

// The ids of the persons renumbered: as given, in reverse, and spread over
// one to three digits so that the persons' key order is another again
// (7 is prime to every count of persons below).
std::vector<std::vector<std::string>> renumberings(std::size_t persons) {
    std::vector<std::vector<std::string>> result(3);
    for (std::size_t i = 0; i < persons; ++i) {
        result[0].push_back(std::to_string(i + 1));
        result[1].push_back(std::to_string(persons - i));
        // The cases have 5, 9, 10 or 12 persons, all prime to 7, so i * 7 % n visits every index
        // once. For example, with 5 persons the results are 1, 3, 5, 2, 4, and adding 100 at odd i
        // gives 1, 103, 5, 102, 4.
        const std::size_t shuffled = i * 7 % persons + 1;
        result[2].push_back(std::to_string(i % 2 == 0 ? shuffled : 100 + shuffled));
    }
    return result;
}

// The loop verdict must be the same under every renumbering, so it cannot depend on the order in
// which persons are keyed.
TEST_F(FamilyChecksTest, LoopVerdictIsTheSameUnderAnyNumberingOfThePersons) {
    const std::vector<LoopCase> cases = {
        {"children by two partners",
         {{"1", "0", "0", "1"},
          {"2", "0", "0", "2"},
          {"3", "0", "0", "2"},
          {"4", "1", "2", "1"},
          {"5", "1", "3", "2"}},
         false},
        {"three generations with spouses married in",
         {{"1", "0", "0", "1"},
          {"2", "0", "0", "2"},
          {"3", "1", "2", "1"},
          {"4", "1", "2", "2"},
          {"5", "0", "0", "2"},
          {"6", "0", "0", "1"},
          {"7", "3", "5", "1"},
          {"8", "6", "4", "2"},
          {"9", "0", "0", "2"},
          {"10", "7", "9", "1"}},
         false},
        {"brothers marry sisters",
         {{"1", "0", "0", "1"},
          {"2", "0", "0", "2"},
          {"3", "1", "2", "1"},
          {"4", "1", "2", "1"},
          {"5", "0", "0", "1"},
          {"6", "0", "0", "2"},
          {"7", "5", "6", "2"},
          {"8", "5", "6", "2"},
          {"9", "3", "7", "1"},
          {"10", "4", "8", "2"}},
         true},
        {"first cousins have a child",
         {{"1", "0", "0", "1"},
          {"2", "0", "0", "2"},
          {"3", "1", "2", "1"},
          {"4", "1", "2", "2"},
          {"5", "0", "0", "2"},
          {"6", "0", "0", "1"},
          {"7", "3", "5", "1"},
          {"8", "6", "4", "2"},
          {"9", "7", "8", "2"}},
         true},
        // Two mothers each have a son or a daughter by two men; the sons of
        // one marry the daughters of the other. The loop runs through both
        // mothers' second marriages only.
        {"half-sibships married across",
         {{"1", "0", "0", "1"},
          {"2", "0", "0", "2"},
          {"3", "0", "0", "1"},
          {"4", "1", "2", "1"},
          {"5", "3", "2", "1"},
          {"6", "0", "0", "1"},
          {"7", "0", "0", "2"},
          {"8", "0", "0", "1"},
          {"9", "6", "7", "2"},
          {"10", "8", "7", "2"},
          {"11", "4", "9", "1"},
          {"12", "5", "10", "2"}},
         true},
    };
    for (const LoopCase& c : cases) {
        for (const std::vector<std::string>& ids : renumberings(c.persons.size())) {
            const auto renumbered = [&ids](const std::string& id) {
                // "0" stays a missing parent. Any other id k maps to ids[k - 1], which relies on
                // each case using exactly the ids 1 to n.
                return id == "0" ? id : ids[std::stoul(id) - 1];
            };
            SCOPED_TRACE(std::string(c.what) + ", first person numbered " + ids[0]);
            Pedigrees checked;
            for (const PersonSpec& person : c.persons) {
                addPersonOrFail(checked, "4", renumbered(person.id), renumbered(person.father),
                                renumbered(person.mother), person.sex);
            }
            // Whether or not a loop is found, no case counts as a family error.
            EXPECT_EQ(writeErrors(checked), c.looped ? loopLine("4") : "");
            EXPECT_FALSE(errorsFound);
            EXPECT_EQ(checked.hasLoops, c.looped);
        }
    }
}

// When the store has no pedigree tree, checkFamilies must return false and print nothing.
TEST_F(FamilyChecksTest, StoreWithoutPedigreeTreeChecksNothing) {
    delete store.pedigreeTree;
    store.pedigreeTree = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.checkFamilies());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The single-person pedigree 5 is too small, so there is an error to report even though the file
// cannot be opened.
TEST_F(FamilyChecksTest, UnwritableErrorFileIsReportedAndStillCountsAsErrors) {
    addPerson(store, "5", "1", "0", "0", "1");
    EXPECT_FALSE(store.reportFileLost);
    testing::internal::CaptureStdout();
    // The return value still says errors were found although none could be written, and
    // reportFileLost records the lost file.
    EXPECT_TRUE(store.writeFamilyErrors("no/such/dir/family.err"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Error: Unable to open no/such/dir/family.err for writing!\n"),
              std::string::npos);
    // The driver ends the run as failed once the rest is written.
    EXPECT_TRUE(store.reportFileLost);
}

// A line of many generations: each child marries a founder and has one
// child. Run on a thread with a small stack, so that walks which recursed
// once per generation would overflow it.
struct DeepCheck {
    // Starts as true so that the test fails if the thread never stores the check's result.
    Pedigrees* store;
    bool errors = true;
};

// Thread entry point in the void* (void*) form that pthread_create requires. It stores
// checkFamilies' result in the shared DeepCheck.
void* runDeepCheck(void* argument) {
    auto* check = static_cast<DeepCheck*>(argument);
    check->errors = check->store->checkFamilies();
    return nullptr;
}

TEST_F(FamilyChecksTest, DeepPedigreeIsCheckedOnASmallStack) {
    // Generation g adds spouse s<g> and child c<g>, whose father is c<g-1>. With 2000 generations
    // that makes 3 + 2 * 1999 = 4001 persons in a single chain.
    const int generations = 2000;
    addPerson(store, "1", "f0", "0", "0", "1");
    addPerson(store, "1", "s0", "0", "0", "2");
    addPerson(store, "1", "c0", "f0", "s0", "1");
    for (int g = 1; g < generations; ++g) {
        const std::string parent = "c" + std::to_string(g - 1);
        const std::string spouse = "s" + std::to_string(g);
        addPerson(store, "1", spouse, "0", "0", "2");
        addPerson(store, "1", "c" + std::to_string(g), parent, spouse, "1");
    }
    DeepCheck check{&store};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB of stack, the small stack the check must fit in.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // Capture starts before the thread is created and ends after the join, so everything the check
    // prints falls inside it.
    testing::internal::CaptureStdout();
    ASSERT_EQ(pthread_create(&thread, &attributes, runDeepCheck, &check), 0);
    // The join must come before check.errors is read, because only the thread writes it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Each spouse is a founder, so the long line has neither errors nor loops.
    EXPECT_FALSE(check.errors);
    EXPECT_FALSE(store.hasLoops);
}

}  // namespace
