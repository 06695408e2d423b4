// Pedigrees with loops, broken by unknown -l as the programs break them, and
// pedigrees untyped at a marker, run through every analysis program of both
// sets: each pedigree's ln L must be its exact likelihood, summed here over
// inheritance vectors and founder alleles of the unbroken pedigree,
// independently of the engine.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::enginePath;
using test_support::readText;
using test_support::runCommand;
using test_support::wordsOf;
using test_support::writeText;

using Genotype = std::array<int, 2>;  // alleles from 1; 0 0 untyped

struct Person {
    std::string id, father, mother;  // "0" for a founder's parents
    int sex = 1;                     // 1 male, 2 female
    int affection = 0;               // 0 unknown, 1 unaffected, 2 affected
    std::vector<Genotype> markers;
};

using Pedigree = std::vector<Person>;  // parents before their children

// The trait locus (normal allele 1, disease allele 2) and the marker loci, in
// map order, with the recombination fraction between neighbours.
struct Model {
    std::vector<double> traitFrequencies;
    std::array<double, 3> penetrances;  // P(affected | 0, 1, 2 disease alleles)
    std::vector<std::vector<double>> markerFrequencies;
    std::vector<double> thetas;
};

// --- the exact likelihood --------------------------------------------------

// Where each person's paternal and maternal allele comes from, as one of the
// founders' alleles (founder f holds 2f and 2f + 1), under one inheritance
// vector: bit 2k (2k + 1) of it says whether the k-th non-founder got its
// father's (mother's) maternal allele.
class Inheritance {
  public:
    explicit Inheritance(const Pedigree& pedigree) : pedigree_(pedigree) {
        std::map<std::string, int> index;
        for (const Person& person : pedigree) {
            const int i = static_cast<int>(index.size());
            index[person.id] = i;
            if (person.father == "0") {
                founderOf_.push_back(founders_++);
                father_.push_back(-1);
                mother_.push_back(-1);
            } else {
                founderOf_.push_back(-1);
                father_.push_back(index.at(person.father));
                mother_.push_back(index.at(person.mother));
            }
        }
        meioses_ = 2 * (static_cast<int>(pedigree.size()) - founders_);
    }

    int meioses() const { return meioses_; }
    int founderAlleles() const { return 2 * founders_; }

    std::vector<std::array<int, 2>> sources(unsigned vector) const {
        std::vector<std::array<int, 2>> result(pedigree_.size());
        int meiosis = 0;
        for (std::size_t i = 0; i < pedigree_.size(); ++i) {
            if (founderOf_[i] >= 0) {
                result[i] = {2 * founderOf_[i], 2 * founderOf_[i] + 1};
                continue;
            }
            for (const int side : {0, 1}) {
                const int parent = side == 0 ? father_[i] : mother_[i];
                result[i][side] = result[parent][(vector >> meiosis++) & 1u];
            }
        }
        return result;
    }

  private:
    const Pedigree& pedigree_;
    int founders_ = 0;
    int meioses_ = 0;
    std::vector<int> founderOf_, father_, mother_;
};

// P(phenotypes at one locus | inheritance vector): the sum over the founder
// alleles' values of their frequencies times each person's phenotype
// probability, taken as soon as both of the person's alleles are set.
template <typename Phenotype>
double locusSum(const std::vector<double>& frequencies, int founderAlleles,
                const std::vector<std::array<int, 2>>& sources, Phenotype phenotype) {
    std::vector<std::vector<std::size_t>> readyAt(founderAlleles);
    for (std::size_t person = 0; person < sources.size(); ++person) {
        readyAt[std::max(sources[person][0], sources[person][1])].push_back(person);
    }
    std::vector<int> values(founderAlleles);
    const std::function<double(std::size_t)> sum = [&](std::size_t slot) {
        if (slot == values.size()) {
            return 1.0;
        }
        double total = 0.0;
        for (std::size_t allele = 0; allele < frequencies.size(); ++allele) {
            values[slot] = static_cast<int>(allele) + 1;
            double factor = frequencies[allele];
            for (const std::size_t person : readyAt[slot]) {
                factor *= phenotype(person, values[sources[person][0]], values[sources[person][1]]);
            }
            if (factor != 0.0) {
                total += factor * sum(slot + 1);
            }
        }
        return total;
    };
    return sum(0);
}

double exactLnLikelihood(const Pedigree& pedigree, const Model& model) {
    const Inheritance inheritance(pedigree);
    const std::size_t vectors = std::size_t{1} << inheritance.meioses();
    const std::size_t loci = 1 + model.markerFrequencies.size();

    // P(phenotypes at the locus | vector), for every vector.
    const auto locusProbabilities = [&](std::size_t locus) {
        std::vector<double> result(vectors);
        for (std::size_t v = 0; v < vectors; ++v) {
            const auto sources = inheritance.sources(static_cast<unsigned>(v));
            if (locus == 0) {
                result[v] = locusSum(model.traitFrequencies, inheritance.founderAlleles(), sources,
                                     [&](std::size_t person, int a, int b) {
                                         const double p = model.penetrances[(a == 2) + (b == 2)];
                                         const int affection = pedigree[person].affection;
                                         return affection == 2 ? p : affection == 1 ? 1.0 - p : 1.0;
                                     });
            } else {
                result[v] = locusSum(
                    model.markerFrequencies[locus - 1], inheritance.founderAlleles(), sources,
                    [&](std::size_t person, int a, int b) {
                        const Genotype typed = pedigree[person].markers[locus - 1];
                        const bool matches = typed == Genotype{a, b} || typed == Genotype{b, a};
                        return typed[0] == 0 || matches ? 1.0 : 0.0;
                    });
            }
        }
        return result;
    };

    // Forward along the map: every vector equally likely at the first locus,
    // each meiosis recombining with theta between neighbours.
    std::vector<double> forward = locusProbabilities(0);
    for (double& value : forward) {
        value /= static_cast<double>(vectors);
    }
    for (std::size_t locus = 1; locus < loci; ++locus) {
        const double theta = model.thetas[locus - 1];
        for (int meiosis = 0; meiosis < inheritance.meioses(); ++meiosis) {
            const std::size_t bit = std::size_t{1} << meiosis;
            for (std::size_t v = 0; v < vectors; ++v) {
                if ((v & bit) == 0) {
                    const double kept = forward[v], switched = forward[v | bit];
                    forward[v] = (1 - theta) * kept + theta * switched;
                    forward[v | bit] = theta * kept + (1 - theta) * switched;
                }
            }
        }
        const std::vector<double> here = locusProbabilities(locus);
        std::transform(forward.begin(), forward.end(), here.begin(), forward.begin(),
                       std::multiplies<>());
    }
    return std::log(std::accumulate(forward.begin(), forward.end(), 0.0));
}

// --- the engine --------------------------------------------------------------

std::string numbers(const std::vector<double>& values) {
    std::ostringstream text;
    text.precision(17);
    for (const double value : values) {
        text << value << " ";
    }
    return text.str();
}

// A LINKAGE datafile of the model's trait and its first `markers` markers for
// the program (ILINK 3, LINKMAP 4, MLINK 5), ending with the program's lines.
std::string datafile(const Model& model, std::size_t markers, int program,
                     const std::string& programLines) {
    std::ostringstream text;
    text << markers + 1 << " 0 0 " << program << "\n0 0.0 0.0 0\n";
    for (std::size_t locus = 1; locus <= markers + 1; ++locus) {
        text << locus << (locus <= markers ? " " : "\n");
    }
    text << "1 2\n" << numbers(model.traitFrequencies) << "\n1\n";
    text << numbers({model.penetrances.begin(), model.penetrances.end()}) << "\n";
    for (std::size_t m = 0; m < markers; ++m) {
        text << "3 " << model.markerFrequencies[m].size() << "\n"
             << numbers(model.markerFrequencies[m]) << "\n";
    }
    text << "0 0\n"
         << numbers({model.thetas.begin(), model.thetas.begin() + static_cast<long>(markers)})
         << "\n"
         << programLines;
    return text.str();
}

// Pre-MAKEPED lines of the pedigrees, numbered from 1, with their first
// `markers` markers.
std::string preMakeped(const std::vector<Pedigree>& pedigrees, std::size_t markers) {
    std::ostringstream text;
    for (std::size_t p = 0; p < pedigrees.size(); ++p) {
        for (const Person& person : pedigrees[p]) {
            text << p + 1 << " " << person.id << " " << person.father << " " << person.mother << " "
                 << person.sex << " " << person.affection;
            for (std::size_t m = 0; m < markers; ++m) {
                text << " " << person.markers[m][0] << " " << person.markers[m][1];
            }
            text << "\n";
        }
    }
    return text.str();
}

class LoopedPedigreeTest : public test_support::TempDirTest {
  public:
    // Converts the pedigrees, breaks their loops and runs the program as
    // orlex and vantrel do; returns the program's output.
    static std::string analyse(const std::string& program, const std::vector<Pedigree>& pedigrees,
                               std::size_t markers, const std::string& datafileText) {
        prepare(program, pedigrees, markers, datafileText);
        run(enginePath(program).string() + (program == "ilinkvant" ? " -n" : ""));
        return readText(program == "ilinkvant" ? "final.dat" : "outfile.dat");
    }

    // The program's input files, made as the programs make them.
    static void prepare(const std::string& program, const std::vector<Pedigree>& pedigrees,
                        std::size_t markers, const std::string& datafileText) {
        const std::string unknown = program == "ilinkvant" ? "unknownvant" : "unknownorlex";
        writeText("fam.pre", preMakeped(pedigrees, markers));
        writeText("datafile.dat", datafileText);
        run(test_support::programPath("makepedvant").string() + " fam.pre pedfile.dat n");
        run(enginePath(unknown).string() + " -l");
        run("cp lpedfile.dat pedfile.dat");
        run(enginePath(unknown).string());
    }

    static void run(const std::string& command) {
        const auto result = runCommand(command + " </dev/null");
        EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    }
};

// ln L per (thetas, pedigree number) from an MLINK or LINKMAP outfile.
std::map<std::pair<std::vector<double>, int>, double> lnLikelihoods(const std::string& outfile) {
    std::map<std::pair<std::vector<double>, int>, double> result;
    std::vector<double> thetas;
    for (const std::string& line : test_support::linesOf(outfile)) {
        const std::vector<std::string> words = wordsOf(line);
        if (!words.empty() && words[0] == "THETAS") {
            thetas.clear();
            std::transform(words.begin() + 1, words.end(), std::back_inserter(thetas),
                           [](const std::string& word) { return std::stod(word); });
        } else if (words.size() >= 3 &&
                   std::all_of(words[0].begin(), words[0].end(),
                               [](unsigned char c) { return std::isdigit(c); })) {
            result[{thetas, std::stoi(words[0])}] = std::stod(words[1]);
        }
    }
    return result;
}

double ilinkLnLikelihood(const std::string& finalFile) {
    const std::size_t at = finalFile.find("-2 LN(LIKE) =");
    EXPECT_NE(at, std::string::npos) << finalFile;
    return at == std::string::npos ? 0.0 : -0.5 * std::stod(finalFile.substr(at + 13));
}

// The one pedigree's ln L is the expected value in MLINK at every theta, in
// LINKMAP (which takes both markers) and in ILINK, fast and slow builds alike.
void expectEveryProgramGives(const std::vector<Pedigree>& pedigrees, const Model& model,
                             double expected) {
    for (const std::string program : {"mlinkorlex", "mlinkorlexslow"}) {
        const auto lns = lnLikelihoods(LoopedPedigreeTest::analyse(
            program, pedigrees, 1, datafile(model, 1, 5, "1 0.1 0.45\n")));
        ASSERT_EQ(lns.size(), 5u) << program;
        for (const auto& [key, ln] : lns) {
            EXPECT_NEAR(ln, expected, 1e-6) << program << " theta " << key.first[0];
        }
    }
    for (const std::string program : {"linkmaporlex", "linkmaporlexslow"}) {
        const auto lns = lnLikelihoods(LoopedPedigreeTest::analyse(
            program, pedigrees, 2, datafile(model, 2, 4, "1 0.05 1\n")));
        ASSERT_FALSE(lns.empty()) << program;
        for (const auto& [key, ln] : lns) {
            EXPECT_NEAR(ln, expected, 1e-6) << program;
        }
    }
    EXPECT_NEAR(ilinkLnLikelihood(LoopedPedigreeTest::analyse("ilinkvant", pedigrees, 1,
                                                              datafile(model, 1, 3, "0\n0 0\n"))),
                expected, 1e-6);
}

// A person of the fixtures, typed at two markers.
Person person(const char* id, const char* father, const char* mother, int sex, int affection,
              Genotype first = {0, 0}, Genotype second = {0, 0}) {
    return {id, father, mother, sex, affection, {first, second}};
}

// A first-cousin marriage (grandparents 1 and 2; cousins 7 and 8) with child
// 9, who alone is typed, at the first marker.
Pedigree firstCousins(Genotype child) {
    return {person("1", "0", "0", 1, 0),       person("2", "0", "0", 2, 0),
            person("3", "1", "2", 1, 0),       person("4", "1", "2", 2, 0),
            person("5", "0", "0", 2, 0),       person("6", "0", "0", 1, 0),
            person("7", "3", "5", 1, 0),       person("8", "6", "4", 2, 0),
            person("9", "7", "8", 1, 0, child)};
}

TEST_F(LoopedPedigreeTest, InbredChildOfFirstCousinsHasTheHardyWeinbergDeficit) {
    // Only the cousins' child is typed, 1/2 at a marker of two alleles of
    // frequency 0.5; with inbreeding coefficient 1/16, P = 2pq (1 - 1/16).
    // LINKMAP takes the second marker too, at which nobody is typed: it adds
    // nothing.
    const double expected = std::log(2 * 0.25 * (1 - 1.0 / 16));
    const Model model{{0.99, 0.01}, {0.0, 1.0, 1.0}, {{0.5, 0.5}, {0.5, 0.5}}, {0.1, 0.2}};
    const std::vector<Pedigree> pedigrees = {firstCousins({1, 2})};
    EXPECT_NEAR(exactLnLikelihood(pedigrees[0], model), expected, 1e-12);

    expectEveryProgramGives(pedigrees, model, expected);
}

// A trio nobody in is typed, the father affected by a disease of allele
// frequency 0.01 and penetrances 0, 1, 1: the markers add nothing, so
// ln L = ln(1 - 0.99^2) in every program (the engine once made each founder
// homozygous for allele 1 at such a marker, adding 4 ln 0.5 per marker).
TEST_F(LoopedPedigreeTest, APedigreeUntypedAtItsMarkersHasItsTraitLikelihoodAlone) {
    const double expected = std::log(1 - 0.99 * 0.99);
    const Model model{{0.99, 0.01}, {0.0, 1.0, 1.0}, {{0.5, 0.5}, {0.3, 0.7}}, {0.1, 0.2}};
    const std::vector<Pedigree> trio = {
        {person("1", "0", "0", 1, 2), person("2", "0", "0", 2, 0), person("3", "1", "2", 1, 0)}};
    EXPECT_NEAR(exactLnLikelihood(trio[0], model), expected, 1e-12);
    EXPECT_NEAR(expected, -3.917036, 5e-7);

    expectEveryProgramGives(trio, model, expected);
}

// One first-cousin pedigree, a nuclear family and one double-first-cousin
// pedigree of two loops, typed at two markers.
std::vector<Pedigree> threePedigrees() {
    return {
        // First cousins 7 and 8 with two children; the loop breaker, 8, typed.
        {person("1", "0", "0", 1, 2, {1, 2}, {1, 2}), person("2", "0", "0", 2, 0),
         person("3", "1", "2", 1, 2, {1, 3}, {1, 1}), person("4", "1", "2", 2, 1),
         person("5", "0", "0", 2, 1, {3, 3}), person("6", "0", "0", 1, 0, {2, 3}, {2, 2}),
         person("7", "3", "5", 1, 2, {1, 3}), person("8", "6", "4", 2, 2, {1, 2}, {1, 2}),
         person("9", "7", "8", 1, 2, {1, 1}, {1, 1}), person("10", "7", "8", 2, 1, {2, 3}, {2, 2})},
        // A nuclear family without a loop.
        {person("1", "0", "0", 1, 2, {1, 2}, {1, 2}), person("2", "0", "0", 2, 1, {3, 3}, {2, 2}),
         person("3", "1", "2", 1, 2, {1, 3}, {1, 2}), person("4", "1", "2", 2, 1, {2, 3}, {2, 2}),
         person("5", "1", "2", 2, 2, {1, 3}, {1, 2})},
        // Double first cousins: brothers 3 and 4 married sisters 5 and 6,
        // and their children 9 and 10 married; two loops.
        {person("1", "0", "0", 1, 0), person("2", "0", "0", 2, 0), person("3", "1", "2", 1, 2),
         person("4", "1", "2", 1, 0, {1, 2}), person("7", "0", "0", 1, 0),
         person("8", "0", "0", 2, 1, {2, 3}), person("5", "7", "8", 2, 1),
         person("6", "7", "8", 2, 0), person("9", "3", "5", 1, 2, {1, 3}),
         person("10", "4", "6", 2, 0), person("11", "9", "10", 2, 2, {1, 1}, {1, 2})},
    };
}

// threePedigrees() `copies` times.
std::vector<Pedigree> copiesOfThreePedigrees(int copies) {
    std::vector<Pedigree> pedigrees;
    for (int copy = 0; copy < copies; ++copy) {
        const std::vector<Pedigree> three = threePedigrees();
        pedigrees.insert(pedigrees.end(), three.begin(), three.end());
    }
    return pedigrees;
}

const Model threePedigreesModel{
    {0.98, 0.02}, {0.05, 0.8, 0.9}, {{0.2, 0.3, 0.5}, {0.6, 0.4}}, {0.1, 0.2}};

TEST_F(LoopedPedigreeTest, EveryProgramGivesEachPedigreeItsExactLikelihood) {
    const Model& model = threePedigreesModel;
    const std::vector<Pedigree> pedigrees = threePedigrees();
    std::vector<std::vector<double>> exact(pedigrees.size());
    for (std::size_t p = 0; p < pedigrees.size(); ++p) {
        for (const double theta : {0.1, 0.2, 0.3, 0.4, 0.5}) {
            Model atTheta = model;
            atTheta.thetas = {theta};
            atTheta.markerFrequencies.pop_back();
            exact[p].push_back(exactLnLikelihood(pedigrees[p], atTheta));
        }
        exact[p].push_back(exactLnLikelihood(pedigrees[p], model));
    }

    for (const std::string program : {"mlinkorlex", "mlinkorlexslow"}) {
        const auto lns =
            lnLikelihoods(analyse(program, pedigrees, 1, datafile(model, 1, 5, "1 0.1 0.45\n")));
        ASSERT_EQ(lns.size(), 5u * pedigrees.size()) << program;
        for (const auto& [key, ln] : lns) {
            const auto at = static_cast<std::size_t>(std::lround(key.first[0] * 10)) - 1;
            EXPECT_NEAR(ln, exact[key.second - 1][at], 1e-6)
                << program << " pedigree " << key.second << " theta " << key.first[0];
        }
    }
    for (const std::string program : {"linkmaporlex", "linkmaporlexslow"}) {
        const auto lns =
            lnLikelihoods(analyse(program, pedigrees, 2, datafile(model, 2, 4, "1 0.05 1\n")));
        ASSERT_FALSE(lns.empty()) << program;
        for (const auto& [key, ln] : lns) {
            ASSERT_EQ(key.first, model.thetas) << program;
            EXPECT_NEAR(ln, exact[key.second - 1].back(), 1e-6)
                << program << " pedigree " << key.second;
        }
    }
    for (std::size_t p = 0; p < pedigrees.size(); ++p) {
        const std::string finalFile =
            analyse("ilinkvant", {pedigrees[p]}, 1, datafile(model, 1, 3, "0\n0 0\n"));
        EXPECT_NEAR(ilinkLnLikelihood(finalFile), exact[p][0], 1e-6) << "pedigree " << p + 1;
    }
}

// Runs the engine command, whose -w asks for 4 processes, in the background
// at the lowest priority so that this script sees it on a busy machine, its
// output into `log`; once its three workers are started (their ids in
// $children, the parent's in $parent) runs the script `then` and returns
// its output. alive ID tells whether a process is running (not gone, not a
// zombie).
std::string withWorkersOf(const std::string& command, const std::string& log,
                          const std::string& then) {
    writeText("workers.sh", R"(
alive() {
    state=$(sed 's/.*) //' /proc/$1/stat 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ]
}
nice -n 19 $1 >$2 2>&1 </dev/null &
parent=$!
children=
while [ $(echo $children | wc -w) -lt 3 ] && kill -0 $parent 2>/dev/null; do
    children=$(cat /proc/$parent/task/$parent/children 2>/dev/null)
done
)" + then);
    return runCommand("sh workers.sh '" + command + "' " + log).output;
}

// For withWorkersOf: kills the parent outright and prints the count of its
// workers and those still running a second later ("workers 3 left:" when
// every one ended with it).
const char* const killParentAndListWorkersLeft = R"(
kill -KILL $parent
wait $parent
for wait in 1 2 3 4 5 6 7 8 9 10; do
    left=
    for child in $children; do
        alive $child && left="$left $child"
    done
    [ -z "$left" ] && break
    sleep 0.1
done
echo "workers $(echo $children | wc -w) left:$left"
)";

// Runs the engine command, whose -w asks for 4 processes, and kills its
// second worker while the parent is stopped (see withWorkersOf): the run
// ends with status 1 and "<name>: engine worker 2 ..." on its error output,
// and leaves no worker running.
void expectAKilledWorkerToEndTheRun(const std::string& command, const std::string& name) {
    const std::string log = name + ".log";
    const std::string output = withWorkersOf(command, log, R"(
kill -STOP $parent
set -- $children
kill -KILL $2
kill -CONT $parent
wait $parent
echo "status $?"
for child in $children; do
    alive $child && echo "worker $child left"
done
)");
    const std::string said = readText(log);
    EXPECT_NE(output.find("status 1\n"), std::string::npos) << output << said;
    EXPECT_EQ(output.find("left"), std::string::npos) << output;
    EXPECT_NE(said.find(name + ": engine worker 2 (process "), std::string::npos) << said;
    EXPECT_NE(said.find("was killed by signal 9; no result is written"), std::string::npos) << said;
}

// ilinkvant -w N: the pedigrees of each likelihood evaluation shared among N
// processes, a long looped pedigree split over its loop breakers' genotypes.
class IlinkvantWorkersTest : public LoopedPedigreeTest {
  protected:
    // Each pedigree of threePedigrees() `copies` times, so that processes
    // hold whole pedigrees while the double-first-cousin ones, the longest,
    // are split; theta and the marker's frequencies estimated, so that the
    // search evaluates the likelihood many times.
    static void prepareCopies(int copies) {
        prepare("ilinkvant", copiesOfThreePedigrees(copies), 1,
                datafile(threePedigreesModel, 1, 3, "2\n1 1 1\n"));
    }

    // Runs ilinkvant -n -w 4 in the background on a study large enough for the
    // run to last; see withWorkersOf.
    static std::string withWorkersStarted(const std::string& then) {
        prepareCopies(12);
        return withWorkersOf(enginePath("ilinkvant").string() + " -n -w 4", "ilink.log", then);
    }
};

// The words of each line of ILINKVANT_WORKER_STATS: processes, evaluations,
// their CPU and the busiest process's.
std::vector<std::string> statsWords(const std::string& file) {
    const std::vector<std::string> lines = test_support::linesOf(readText(file));
    return lines.empty() ? std::vector<std::string>{} : wordsOf(lines.back());
}

TEST_F(IlinkvantWorkersTest, EstimateTheSerialRunsOptimumToTheLastDigit) {
    prepareCopies(2);
    // Each run with its worker count, and its statistics in stats<count>.
    const auto estimate = [](const std::string& count) {
        const std::string workers = count.empty() ? "" : " -w " + count;
        const auto result =
            runCommand("ILINKVANT_WORKER_STATS=stats" + count + " " +
                       enginePath("ilinkvant").string() + " -n" + workers + " </dev/null");
        EXPECT_EQ(result.status, 0) << workers << "\n" << result.output;
        return readText("final.dat") + readText("outfile.dat");
    };
    const std::string serial = estimate("");
    for (const std::string count : {"1", "2", "8"})
        EXPECT_EQ(estimate(count), serial) << "-w " << count;
    // -w 1 is the serial engine; -w 2 shares the work between two
    // processes, -w 8 among eight, the loop breakers' genotypes included,
    // and the pieces were dealt again from their measured cost on the way.
    EXPECT_FALSE(std::filesystem::exists("stats1"));
    EXPECT_EQ(statsWords("stats2").at(1), "2");
    const std::vector<std::string> eight = statsWords("stats8");
    EXPECT_EQ(eight.at(1), "8");
    const auto redeals = std::find(eight.begin(), eight.end(), "redeals");
    ASSERT_TRUE(redeals != eight.end() && redeals + 1 != eight.end()) << readText("stats8");
    EXPECT_GE(std::stoi(*(redeals + 1)), 1) << readText("stats8");

    // The reported -2 ln L is the likelihood at the reported estimates.
    const std::vector<std::string> lines = test_support::linesOf(serial);
    const auto after = [&](const std::string& head) {
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(head, 0) == 0;
        });
        EXPECT_TRUE(at != lines.end() && at + 1 != lines.end()) << head << "\n" << serial;
        std::vector<double> values;
        if (at != lines.end() && at + 1 != lines.end()) {
            for (const std::string& word : wordsOf(*(at + 1)))
                values.push_back(std::stod(word));
        }
        return values;
    };
    Model estimated = threePedigreesModel;
    estimated.thetas = after("THETAS");
    estimated.markerFrequencies = {after("GENE FREQUENCIES")};
    ASSERT_EQ(estimated.thetas.size(), 1u) << serial;
    ASSERT_EQ(estimated.markerFrequencies[0].size(), 3u) << serial;
    // Each pedigree is there twice.
    double exact = 0.0;
    for (const Pedigree& pedigree : threePedigrees())
        exact += 2.0 * exactLnLikelihood(pedigree, estimated);
    EXPECT_NEAR(ilinkLnLikelihood(serial), exact, 1e-6);
}

TEST_F(IlinkvantWorkersTest, AKilledWorkerEndsTheRunWithAnError) {
    // The parent is held while one worker is killed; the run must end with
    // an error, having reaped every other worker.
    const std::string output = withWorkersStarted(R"(
kill -STOP $parent
set -- $children
kill -KILL $1
shift
kill -CONT $parent
wait $parent
echo "status $?"
for child in "$@"; do
    alive $child && echo "worker $child left"
done
)");
    const std::string log = readText("ilink.log");
    EXPECT_NE(output.find("status 1\n"), std::string::npos) << output << log;
    EXPECT_EQ(output.find("left"), std::string::npos) << output;
    EXPECT_NE(log.find("ilinkvant: engine worker 1 (process "), std::string::npos) << log;
    EXPECT_NE(log.find("was killed by signal 9 during a likelihood evaluation; no result is "
                       "written"),
              std::string::npos)
        << log;
    EXPECT_EQ(readText("final.dat").find("-2 LN(LIKE)"), std::string::npos);
}

TEST_F(IlinkvantWorkersTest, WorkersEndWithAKilledParent) {
    const std::string output = withWorkersStarted(killParentAndListWorkersLeft);
    EXPECT_NE(output.find("workers 3 left:\n"), std::string::npos) << output;
}

// mlinkorlex -w N: the passes over a datafile line's recombination fractions
// shared among N processes.
class MlinkThetaWorkersTest : public LoopedPedigreeTest {
  protected:
    // threePedigrees() `copies` times, starting at theta 0 (whose pass makes
    // the next one redo the engine's zero checks), theta 0 to 0.48 by 0.02 as
    // orlex asks, and `moreLines` after it.
    static void prepareCopies(const std::string& program, int copies,
                              const std::string& moreLines = "") {
        Model model = threePedigreesModel;
        model.thetas = {0.0};
        prepare(program, copiesOfThreePedigrees(copies), 1,
                datafile(model, 1, 5, "1 0.02 0.49\n" + moreLines));
    }

    // The run's files and console, with its status.
    static std::string evaluate(const std::string& program, const std::string& switches) {
        const auto result =
            runCommand(enginePath(program).string() + switches + " </dev/null 2>/dev/null", false);
        EXPECT_EQ(result.status, 0) << program << switches << "\n" << result.output;
        return "outfile.dat:\n" + readText("outfile.dat") + "stream.dat:\n" +
               readText("stream.dat") + "console:\n" + result.output;
    }
};

TEST_F(MlinkThetaWorkersTest, GiveTheSerialFilesAndConsoleByteForByte) {
    const struct {
        const char* program;
        const char* moreLines;  // further datafile lines: a loop of their own each
        int morePasses;         // theirs: 0.1 to 0.3 by 0.05, 0.25 to 0.45 by 0.1
        std::vector<std::string> counts;
    } cases[] = {
        {"mlinkorlex", "", 0, {"2", "3", "8", "40"}},
        {"mlinkorlexslow", "", 0, {"3", "8"}},
        {"mlinkorlex", "0.1 0.05 0.3\n0.25 0.1 0.5\n", 5 + 3, {"4"}},
    };
    for (const auto& c : cases) {
        prepareCopies(c.program, 2, c.moreLines);
        const std::string serial = evaluate(c.program, "");
        // The unlinked pass, then 25 of the grid and the further lines' own,
        // in outfile.dat and on the console.
        const std::vector<std::string> lines = test_support::linesOf(serial);
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("THETAS", 0) == 0; }),
            2 * (1 + 25 + c.morePasses))
            << c.program;
        for (const std::string& count : c.counts) {
            EXPECT_EQ(evaluate(c.program, " -w " + count), serial)
                << c.program << " -w " << count << " " << c.moreLines;
        }
    }
}

TEST_F(MlinkThetaWorkersTest, TakeOnlyAWorkerCount) {
    prepareCopies("mlinkorlex", 1);
    for (const std::string count : {"0", "-2", "x", "3x", ""}) {
        const auto result =
            runCommand(enginePath("mlinkorlex").string() + " -w '" + count + "' </dev/null");
        EXPECT_NE(result.status, 0) << count;
        EXPECT_NE(
            result.output.find("mlink: -w takes a worker count of 1 or more, not '" + count + "'"),
            std::string::npos)
            << result.output;
    }
    // Only MLINK shares its passes; LINKMAP refuses the switch as before.
    EXPECT_EQ(runCommand(enginePath("linkmaporlex").string() + " -w 2 </dev/null").status, 255);
}

TEST_F(MlinkThetaWorkersTest, AKilledWorkerEndsTheRunWithAnError) {
    prepareCopies("mlinkorlex", 60);
    expectAKilledWorkerToEndTheRun(enginePath("mlinkorlex").string() + " -w 4", "mlink");
    // Nothing of the passes after the killed worker's share came through.
    EXPECT_EQ(readText("outfile.dat").find("THETAS  0.480"), std::string::npos);
}

TEST_F(MlinkThetaWorkersTest, WorkersEndWithAKilledParent) {
    prepareCopies("mlinkorlex", 60);
    const std::string output = withWorkersOf(enginePath("mlinkorlex").string() + " -w 4",
                                             "mlink.log", killParentAndListWorkersLeft);
    EXPECT_NE(output.find("workers 3 left:\n"), std::string::npos) << output;
}

// unknownorlex -w N: the pedigrees of UNKNOWN's first pass shared among N
// processes.
class UnknownPedigreeWorkersTest : public LoopedPedigreeTest {
  protected:
    // threePedigrees() `copies` times, converted and broken as orlex does;
    // then, for runs that must last, the marker widened to `alleles` alleles
    // of even frequencies, which the pedigrees leave mostly unused.
    static void prepareCopies(int copies, std::size_t alleles = 3) {
        Model model = threePedigreesModel;
        prepare("mlinkorlex", copiesOfThreePedigrees(copies), 1,
                datafile(model, 1, 5, "1 0.1 0.45\n"));
        if (alleles > 3) {
            model.markerFrequencies[0].assign(alleles, 1.0 / static_cast<double>(alleles));
            writeText("datafile.dat", datafile(model, 1, 5, "1 0.1 0.45\n"));
        }
    }

    // UNKNOWN's status, every file it writes, its console and its error
    // output.
    static std::string evaluate(const std::string& switches) {
        const std::vector<std::string> written = {
            "ipedfile.dat", "speedfile.dat", "newspeedfile.dat", "loopfile.dat", "upedfile.dat"};
        for (const std::string& file : written) {
            std::filesystem::remove(file);
        }
        const auto result = runCommand(
            enginePath("unknownorlex").string() + switches + " </dev/null 2>errors.txt", false);
        std::string text = "status " + std::to_string(result.status) + "\n";
        for (const std::string& file : written) {
            text += file + ":\n" + readText(file);
        }
        return text + "console:\n" + result.output + "errors:\n" + readText("errors.txt");
    }

    // Replaces the fields from `field` on (from 1) of the engine pedigree
    // file's line `line` (from 1).
    static void setFields(int line, int field, const std::vector<std::string>& values) {
        std::vector<std::string> lines = test_support::linesOf(readText("pedfile.dat"));
        std::vector<std::string> words = wordsOf(lines.at(static_cast<std::size_t>(line - 1)));
        const auto first = static_cast<std::size_t>(field - 1);
        words.resize(std::max(words.size(), first + values.size()));
        std::copy(values.begin(), values.end(), words.begin() + static_cast<std::ptrdiff_t>(first));
        std::ostringstream joined;
        std::copy(words.begin(), words.end(), std::ostream_iterator<std::string>(joined, " "));
        lines[static_cast<std::size_t>(line - 1)] = joined.str();
        std::ostringstream text;
        std::copy(lines.begin(), lines.end(), std::ostream_iterator<std::string>(text, "\n"));
        writeText("pedfile.dat", text.str());
    }
};

TEST_F(UnknownPedigreeWorkersTest, GiveTheSerialFilesAndConsoleByteForByte) {
    prepareCopies(7);
    // As converted, then with person 3 of the first pedigree numbered 30:
    // UNKNOWN then renumbers the persons into upedfile.dat and reads that.
    for (const bool gap : {false, true}) {
        if (gap) {
            runCommand(
                "awk '$1 == 1 { for (i = 2; i <= 7; ++i) if ($i == 3) $i = 30 } "
                "{ print }' pedfile.dat >gap.dat && mv gap.dat pedfile.dat");
        }
        const std::string serial = evaluate("");
        // Both looped pedigrees of every copy reach the loop file.
        EXPECT_NE(serial.find("Pedigree: 21\nfewer_vects_size: "), std::string::npos) << serial;
        EXPECT_NE(serial.find("num_loops_considered: 2"), std::string::npos) << serial;
        EXPECT_EQ(serial.rfind("status 0\n", 0), 0U) << serial;
        EXPECT_EQ(serial.find("upedfile.dat:\nconsole:\n") == std::string::npos, gap) << serial;
        for (const std::string count : {"1", "2", "3", "8", "40"}) {
            EXPECT_EQ(evaluate(" -w " + count), serial) << count << (gap ? " with a gap" : "");
        }
    }
    for (const std::string count : {"0", "-2", "x", "3x"}) {
        const auto result =
            runCommand(enginePath("unknownorlex").string() + " -w '" + count + "' </dev/null");
        EXPECT_NE(result.status, 0) << count;
        EXPECT_NE(result.output.find("unknown: -w takes a worker count of 1 or more, not '" +
                                     count + "'"),
                  std::string::npos)
            << result.output;
    }
}

// A pedigree in the middle that stops UNKNOWN, or makes it report and carry
// on: the console, the error output, the files and the status are the serial
// run's, whichever process met the pedigree.
TEST_F(UnknownPedigreeWorkersTest, AFailingPedigreeEndsTheRunAsTheSerialRunDoes) {
    // With the loop breakers' second lines a copy takes 29 lines: the fourth
    // copy's first-cousin pedigree (the 10th) from line 88, its nuclear
    // family (the 11th) from line 99, whose mother is 3/3.
    const struct {
        const char* fault;
        int line;
        int field;
        std::vector<std::string> values;
        int status;
        const char* says;
    } cases[] = {
        {"a sex code of 3", 89, 8, {"3"}, 1, "There is an error in your input files"},
        {"a loop number beyond the loop table", 89, 9, {"12"}, 1, "more loops than allowed"},
        {"a child impossible to its parents",
         101,
         11,
         {"1", "1"},
         0,
         "One incompatibility involves"},
    };
    for (const auto& c : cases) {
        prepareCopies(12);
        setFields(c.line, c.field, c.values);
        const std::string serial = evaluate("");
        EXPECT_EQ(serial.rfind("status " + std::to_string(c.status) + "\n", 0), 0U)
            << c.fault << "\n"
            << serial;
        EXPECT_NE(serial.find(c.says), std::string::npos) << c.fault << "\n" << serial;
        for (const std::string count : {"2", "5", "8"}) {
            EXPECT_EQ(evaluate(" -w " + count), serial) << c.fault << " -w " << count;
        }
    }
}

TEST_F(UnknownPedigreeWorkersTest, AKilledWorkerEndsTheRunWithAnError) {
    prepareCopies(60, 20);
    expectAKilledWorkerToEndTheRun(enginePath("unknownorlex").string() + " -w 4", "unknown");
    // The later passes never ran.
    EXPECT_FALSE(std::filesystem::exists("newspeedfile.dat"));
}

TEST_F(UnknownPedigreeWorkersTest, WorkersEndWithAKilledParent) {
    prepareCopies(60, 20);
    const std::string output = withWorkersOf(enginePath("unknownorlex").string() + " -w 4",
                                             "unknown.log", killParentAndListWorkersLeft);
    // The parent only gathers: four workers, three or four of them seen.
    EXPECT_TRUE(std::regex_search(output, std::regex("workers [34] left:\n"))) << output;
}

}  // namespace
