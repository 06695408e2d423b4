// Studies at and beyond the engine's compiled limits: a study at a limit,
// run with the real engine, gives the LOD derived by hand; one beyond it is
// refused with an Error line naming what is too large, the count and the
// limit, before any engine program starts (the engine crashed on some and
// read others wrong).
// A couple's LOD with a fully penetrant dominant trait, an affected parent
// heterozygous at the marker, a mate homozygous at it, n children and no
// recombinant, phase unknown: Z(0) = log10(2^(n-1)), which the engine
// turns from natural logarithms with ln 10 taken as 2.30259.
#include "test_support.h"

#include "engine_limits.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using test_support::contains;
using test_support::runProgram;
using test_support::writeText;

// One line of a post-MAKEPED pedigree file: pedigree, person, father,
// mother, first child, next sibling by father and by mother, sex, proband,
// affection, the marker's two alleles.
std::string person(int pedigree, int id, int father, int mother, int firstChild, int nextSibling,
                   int sex, int affection, const char* alleles) {
    return std::to_string(pedigree) + " " + std::to_string(id) + " " + std::to_string(father) +
           " " + std::to_string(mother) + " " + std::to_string(firstChild) + " " +
           std::to_string(nextSibling) + " " + std::to_string(nextSibling) + " " +
           std::to_string(sex) + " " + (id == 1 ? "1" : "0") + " " + std::to_string(affection) +
           " " + alleles + "\n";
}

// An affected father 1/2 and an unaffected mother 1/1 with the children,
// affected 1/1 and unaffected 1/2 by turns: the trait allele travels with
// the father's 1 in every child.
std::string couple(int pedigree, int children) {
    std::string text =
        person(pedigree, 1, 0, 0, 3, 0, 1, 2, "1 2") + person(pedigree, 2, 0, 0, 3, 0, 2, 1, "1 1");
    for (int child = 3; child < children + 3; ++child) {
        const bool affected = child % 2 == 1;
        const int next = child + 1 < children + 3 ? child + 1 : 0;
        text += person(pedigree, child, 1, 2, 0, next, 1 + child % 2, affected ? 2 : 1,
                       affected ? "1 1" : "1 2");
    }
    return text;
}

std::string couples(int pedigrees, int children) {
    std::string text;
    for (int pedigree = 1; pedigree <= pedigrees; ++pedigree) {
        text += couple(pedigree, children);
    }
    return text;
}

// One pedigree of the given persons: the couple of couple() with as many
// children as the sibship limit allows, and below its first son a line of
// families whose persons are untyped and of unknown affection, each a son
// of the family before, a founder wife and their children. Those carry no
// information: the pedigree's LOD is the couple's.
std::string largePedigree(int persons) {
    struct Member {
        int father, mother, firstChild, nextSibling, sex, affection;
        const char* alleles;
    };
    std::vector<Member> members(1);  // by id, from 1
    const auto add = [&](const Member& member) {
        members.push_back(member);
        return static_cast<int>(members.size()) - 1;
    };
    const int children = orlexEngineLimits.children;
    add({0, 0, 3, 0, 1, 2, "1 2"});
    add({0, 0, 3, 0, 2, 1, "1 1"});
    for (int child = 3; child < children + 3; ++child) {
        const bool affected = child % 2 == 1;
        add({1, 2, 0, child + 1 < children + 3 ? child + 1 : 0, 1 + child % 2, affected ? 2 : 1,
             affected ? "1 1" : "1 2"});
    }
    int father = 4;  // the couple's first son
    while (static_cast<int>(members.size()) - 1 < persons) {
        const int left = persons - (static_cast<int>(members.size()) - 1);
        // Never leave one person over: a wife needs a child.
        int born = std::min(children, left - 1);
        if (left - 1 - born == 1) {
            --born;
        }
        const int mother = add({0, 0, static_cast<int>(members.size()) + 1, 0, 2, 0, "0 0"});
        members[father].firstChild = mother + 1;
        for (int child = mother + 1; child <= mother + born; ++child) {
            add({father, mother, 0, child < mother + born ? child + 1 : 0, 1, 0, "0 0"});
        }
        father = mother + 1;
    }
    std::string text;
    for (int id = 1; id < static_cast<int>(members.size()); ++id) {
        const Member& m = members[id];
        text += person(1, id, m.father, m.mother, m.firstChild, m.nextSibling, m.sex, m.affection,
                       m.alleles);
    }
    return text;
}

// Trios whose markers carry the given number of alleles, four a trio.
std::string triosWithAlleles(int alleles) {
    std::string text;
    for (int t = 0; 4 * t < alleles; ++t) {
        const auto allele = [&](int i) { return std::to_string(std::min(4 * t + i, alleles)); };
        const auto pair = [&](int a, int b) { return allele(a) + " " + allele(b); };
        const int pedigree = t + 1;
        text += person(pedigree, 1, 0, 0, 3, 0, 1, 2, pair(1, 2).c_str()) +
                person(pedigree, 2, 0, 0, 3, 0, 2, 1, pair(3, 4).c_str()) +
                person(pedigree, 3, 1, 2, 0, 0, 1, 2, pair(1, 3).c_str());
    }
    return text;
}

// Pedigrees of two families: a couple with two children, the first of whom
// has a child with a founder wife. A nuclear run writes two pedigrees each.
std::string threeGenerations(int pedigrees) {
    std::string text;
    for (int p = 1; p <= pedigrees; ++p) {
        text += person(p, 1, 0, 0, 3, 0, 1, 2, "1 2") + person(p, 2, 0, 0, 3, 0, 2, 1, "1 1") +
                person(p, 3, 1, 2, 6, 4, 1, 2, "1 1") + person(p, 4, 1, 2, 0, 0, 2, 1, "1 2") +
                person(p, 5, 0, 0, 6, 0, 2, 1, "1 1") + person(p, 6, 3, 5, 0, 0, 1, 2, "1 1");
    }
    return text;
}

// A pre-MAKEPED family of words for ids: the converted file numbers them,
// and a refusal names them as the user wrote them.
std::string preMakepedFamily(int children) {
    std::string text = "F7 dad 0 0 1 2 1 2\nF7 mum 0 0 2 1 1 1\n";
    for (int child = 1; child <= children; ++child) {
        text += "F7 c" + std::to_string(child) + " dad mum " + std::to_string(1 + child % 2) +
                " 2 1 1\n";
    }
    return text;
}

const char* const orlexRun =
    "--singlepoint --post --ped study.ped --map one.map --model dominant.model";
const char* const vantrelRun = "--post --pedigreefile study.ped --mapfile one.map --dom";

const std::vector<std::string> enginePrograms{"unknownorlex",   "mlinkorlex",       "linkmaporlex",
                                              "mlinkorlexslow", "linkmaporlexslow", "unknownvant",
                                              "ilinkvant"};

class EngineLimitsTest : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        writeText("one.map", "CHROMOSOME haldane MARKER\n1 0.0 M1\n");
        writeText("dominant.model", "0 0.001 1\n0 1 1\n");
    }

    // The marker's LOD at its best theta from orlex's table, and that theta.
    static std::pair<double, double> bestLod(const std::string& output) {
        std::smatch best;
        if (!std::regex_search(output, best, std::regex("\n *M1 +(-?[0-9.]+) +([0-9.]+)\n"))) {
            return {NAN, NAN};
        }
        return {std::stod(best[1]), std::stod(best[2])};
    }
};

// A couple of n children as in couple(), phase unknown: Z(0) =
// log10(2^(n-1)), with ln 10 taken as 2.30259 as the engine does.
double coupleLod(int children) {
    return (children - 1) * std::log(2.0) / 2.30259;
}

struct AtTheLimit {
    const char* label;
    std::string study;
    double lod;
};

void PrintTo(const AtTheLimit& at, std::ostream* out) {
    *out << at.label;
}

class AtTheLimitTest : public EngineLimitsTest, public ::testing::WithParamInterface<AtTheLimit> {};

TEST_P(AtTheLimitTest, TheRealEngineGivesTheLod) {
    writeText("study.ped", GetParam().study);
    const auto result = runProgram("orlex", orlexRun);
    ASSERT_EQ(result.status, 0) << result.output;
    const auto [lod, theta] = bestLod(result.output);
    EXPECT_NEAR(lod, GetParam().lod, 1e-5) << result.output;
    EXPECT_EQ(theta, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Studies, AtTheLimitTest,
    ::testing::Values(AtTheLimit{"Sibship", couple(1, orlexEngineLimits.children),
                                 coupleLod(orlexEngineLimits.children)},
                      AtTheLimit{"PersonsOfAPedigree",
                                 largePedigree(orlexEngineLimits.pedigreePersons),
                                 coupleLod(orlexEngineLimits.children)},
                      // Couples of two children: four persons a pedigree, so the file is
                      // at the pedigree and the person limit at once.
                      AtTheLimit{"PedigreesAndPersons", couples(orlexEngineLimits.pedigrees, 2),
                                 orlexEngineLimits.pedigrees* coupleLod(2)}),
    [](const ::testing::TestParamInfo<AtTheLimit>& info) { return info.param.label; });

struct Beyond {
    const char* label;
    const char* program;
    std::string arguments;
    std::string study;
    std::string error;  // the whole Error line
};

void PrintTo(const Beyond& beyond, std::ostream* out) {
    *out << beyond.label;
}

class BeyondTheLimitTest : public EngineLimitsTest, public ::testing::WithParamInterface<Beyond> {};

TEST_P(BeyondTheLimitTest, IsRefusedBeforeAnyEngineProgramStarts) {
    const Beyond& c = GetParam();
    writeText("study.ped", c.study);
    test_support::writeRecordingEngine("engine", enginePrograms, dir() / "engine-started");
    const auto result = runProgram(c.program, c.arguments, (dir() / "engine").string());
    EXPECT_EQ(result.status, 255) << result.output;
    EXPECT_TRUE(contains(result.output, "\n" + c.error + "\n")) << result.output;
    EXPECT_FALSE(std::filesystem::exists("engine-started")) << result.output;
    EXPECT_FALSE(std::filesystem::exists("pedfile.dat")) << result.output;
}

std::string beyond(const std::string& what, int count, int limit, const std::string& unit) {
    return "Error: " + what + " has " + std::to_string(count) + " " + unit + ", more than the " +
           std::to_string(limit) + " the engine build holds";
}

const EngineLimits& orlexLimits = orlexEngineLimits;
const EngineLimits& vantrelLimits = vantrelEngineLimits;

INSTANTIATE_TEST_SUITE_P(
    Studies, BeyondTheLimitTest,
    ::testing::Values(
        Beyond{"OrlexSibship", "orlex", orlexRun, couple(1, 1200),
               beyond("The couple of father 1 and mother 2 in pedigree 1 of pedigree file "
                      "study.ped",
                      1200, orlexLimits.children, "children")},
        Beyond{"OrlexSibshipOfAPreMakepedFile", "orlex",
               "--singlepoint --ped study.ped --map one.map --model dominant.model",
               preMakepedFamily(orlexLimits.children + 1),
               beyond("The couple of father dad and mother mum in pedigree F7 of pedigree file "
                      "study.ped",
                      orlexLimits.children + 1, orlexLimits.children, "children")},
        Beyond{"VantrelSibship", "vantrel", vantrelRun, couple(1, 1200),
               beyond("The couple of father 1 and mother 2 in pedigree 1 of pedigree file "
                      "study.ped",
                      1200, vantrelLimits.children, "children")},
        Beyond{"OrlexPersonsOfAPedigree", "orlex", orlexRun,
               largePedigree(orlexLimits.pedigreePersons + 1),
               beyond("Pedigree 1 of pedigree file study.ped", orlexLimits.pedigreePersons + 1,
                      orlexLimits.pedigreePersons, "persons")},
        Beyond{"VantrelPersonsOfAPedigree", "vantrel", vantrelRun,
               largePedigree(vantrelLimits.pedigreePersons + 1),
               beyond("Pedigree 1 of pedigree file study.ped", vantrelLimits.pedigreePersons + 1,
                      vantrelLimits.pedigreePersons, "persons")},
        Beyond{"OrlexPedigrees", "orlex", orlexRun, couples(orlexLimits.pedigrees + 1, 1),
               beyond("Pedigree file study.ped", orlexLimits.pedigrees + 1, orlexLimits.pedigrees,
                      "pedigrees")},
        Beyond{"VantrelPedigrees", "vantrel", vantrelRun, couples(vantrelLimits.pedigrees + 1, 1),
               beyond("Pedigree file study.ped", vantrelLimits.pedigrees + 1,
                      vantrelLimits.pedigrees, "pedigrees")},
        // Couples of four children: six persons a pedigree.
        Beyond{"OrlexPersons", "orlex", orlexRun, couples(orlexLimits.persons / 6 + 1, 4),
               beyond("Pedigree file study.ped", (orlexLimits.persons / 6 + 1) * 6,
                      orlexLimits.persons, "persons")},
        // Within the limits as whole pedigrees, beyond them as the nuclear
        // families that a nuclear run writes.
        Beyond{"OrlexNuclearPedigrees", "orlex", std::string(orlexRun) + " --nuclear",
               threeGenerations(orlexLimits.pedigrees / 2 + 1),
               beyond("The nuclear run (--nuclear) of pedigree file study.ped",
                      (orlexLimits.pedigrees / 2 + 1) * 2, orlexLimits.pedigrees, "pedigrees")},
        Beyond{"OrlexAlleles", "orlex", orlexRun, triosWithAlleles(orlexLimits.alleles + 1),
               beyond("Marker M1 of pedigree file study.ped (rare alleles merged)",
                      orlexLimits.alleles + 1, orlexLimits.alleles, "alleles")},
        Beyond{"VantrelAlleles", "vantrel", vantrelRun, triosWithAlleles(vantrelLimits.alleles + 1),
               beyond("Marker M1 of pedigree file study.ped (rare alleles merged)",
                      vantrelLimits.alleles + 1, vantrelLimits.alleles, "alleles")}),
    [](const ::testing::TestParamInfo<Beyond>& info) { return info.param.label; });

}  // namespace
