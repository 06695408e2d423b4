// The HRR trios, TDT trios and affected sib pairs taken from the store for
// one phenotype and marker, their copies, counts and marker information, and
// the singleton counts of pedigrees without a trio.
#include <string>
#include <vector>

#include "marker_info.h"
#include "pedigrees.h"
#include "test_support.h"

namespace {

// One line of test input per person, in the order id, father, mother, sex, affection, genotype;
// the tables below give founders "0" as father and mother, and a genotype is two allele names
// around a slash, such as "1/3".
struct PersonLine {
    std::string id, father, mother, sex, affection, genotype;  // "" = no value / untyped
};

// Adds one person to the store and creates its pedigree on first use, so calls with the same
// pedigree id build one family. An empty affection leaves the person with no DISEASE_LOCUS
// phenotype at all, and a genotype without a slash leaves it untyped at marker "0".
void add(Pedigrees& store, const std::string& pedigreeId, const PersonLine& line) {
    Pedigree* pedigree = store.pedigreeTree->find(pedigreeId);
    if (pedigree == nullptr) {
        pedigree = new Pedigree(pedigreeId);
        store.pedigreeTree->insert(pedigree);
    }
    auto* person = new Person(pedigreeId, line.id, line.father, line.mother, line.sex);
    if (!line.affection.empty()) {
        person->addPhenotype(new Phenotype("DISEASE_LOCUS", line.affection));
    }
    // Splits at the first slash, so "10/2" would give alleles "10" and "2"; only marker "0" is
    // ever given here.
    if (const auto slash = line.genotype.find('/'); slash != std::string::npos) {
        person->addMarker(
            new Marker("0", line.genotype.substr(0, slash), line.genotype.substr(slash + 1), true));
    }
    pedigree->addPerson(person);
}

// Sets a single marker and builds the store's marker information only after every person is in.
// Persons added later with add need another createMarkerInfo call, as the singleton test makes.
void fill(Pedigrees& store, const std::string& pedigreeId, const std::vector<PersonLine>& lines) {
    store.markerCount = 1;
    for (const PersonLine& line : lines) {
        add(store, pedigreeId, line);
    }
    store.createMarkerInfo();
}

// Reads marker "0" only and joins its two alleles with a slash. A null person and an untyped one
// both give "", the same value the case table uses for "no set taken".
std::string genotypeOf(const Person* person) {
    const Marker* genotype = person != nullptr ? person->getMarker("0") : nullptr;
    return genotype != nullptr ? genotype->getAllele(0) + "/" + genotype->getAllele(1) : "";
}

// The genotype of person 3 of the set pedigree taken from pedigree "1", or
// "" when the set took nothing from it.
std::string firstChildOf(RBTree<Pedigree>* set) {
    // The derived sets renumber their members, so the chosen child is person "3" whatever its id
    // in the store. In the case whose affected child is "4" with genotype 1/3, the HRR set's
    // person "3" reads 1/3.
    const Pedigree* taken = set->find("1");
    return taken != nullptr ? genotypeOf(taken->getPerson("3")) : "";
}

// Runs every case on a fresh store holding only pedigree "1", so each set holds at most one
// pedigree and every count is 0 or 1.
TEST(DerivedSetsTest, EachSetTakesWhatItsRulesAllow) {
    // hrrChild and tdtChild give the expected genotype of the chosen child, with "" meaning the
    // set takes nothing from the pedigree; sibPair tells whether the sib pair set takes it.
    struct Case {
        const char* what;
        std::vector<PersonLine> persons;
        std::string hrrChild;
        std::string tdtChild;
        bool sibPair;
    };
    // In these cases affection "2" marks the children the descriptions call affected and "1" the
    // unaffected ones. Case six shows the sets choosing apart: parents 1/2 and 3/4 cannot give
    // 5/5, so HRR passes over child 3 for child 4 (2/3), while TDT still takes child 3 and both
    // affected full sibs form a pair.
    const std::vector<Case> cases = {
        {"affected child of untyped parents",
         {{"1", "0", "0", "1", "1", ""},
          {"2", "0", "0", "2", "1", ""},
          {"3", "1", "2", "1", "2", "1/2"}},
         "1/2",
         "",
         false},
        {"unaffected child of typed parents",
         {{"1", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"3", "1", "2", "1", "1", "1/3"}},
         "1/3",
         "",
         false},
        {"unaffected child with one parent untyped",
         {{"1", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", ""},
          {"3", "1", "2", "1", "1", "1/3"}},
         "",
         "",
         false},
        {"a later affected child of typed parents is taken before an earlier unaffected one",
         {{"1", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"3", "1", "2", "1", "1", "2/4"},
          {"4", "1", "2", "2", "2", "1/3"}},
         "1/3",
         "1/3",
         false},
        {"a complete trio beside an affected half sib of an untyped father",
         {{"1", "0", "0", "1", "1", ""},
          {"2", "0", "0", "2", "1", "1/2"},
          {"3", "1", "2", "1", "2", "2/3"},
          {"4", "0", "0", "1", "1", "3/4"},
          {"5", "4", "2", "2", "2", "1/3"}},
         "1/3",
         "1/3",
         false},
        {"a trio the child's genotype cannot come from is passed over for one it can",
         {{"1", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"3", "1", "2", "1", "2", "5/5"},
          {"4", "1", "2", "2", "2", "2/3"}},
         "2/3",
         "5/5",
         true},
        {"without a countable trio the first rule still takes an inconsistent one",
         {{"1", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"3", "1", "2", "1", "2", "5/5"}},
         "5/5",
         "5/5",
         false},
        {"one homozygous parent gives no TDT trio",
         {{"1", "0", "0", "1", "1", "1/1"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"3", "1", "2", "1", "2", "1/3"}},
         "1/3",
         "",
         false},
        {"affected typed full sibs of untyped parents",
         {{"1", "0", "0", "1", "1", ""},
          {"2", "0", "0", "2", "1", ""},
          {"3", "1", "2", "1", "2", "1/2"},
          {"4", "1", "2", "2", "2", "1/3"}},
         "1/2",
         "",
         true},
        {"half sibs never pair",
         {{"1", "0", "0", "1", "1", ""},
          {"2", "0", "0", "2", "1", ""},
          {"5", "0", "0", "2", "1", ""},
          {"3", "1", "2", "1", "2", "1/2"},
          {"4", "1", "5", "2", "2", "1/3"}},
         "1/2",
         "",
         false},
        {"an unaffected sib does not pair",
         {{"1", "0", "0", "1", "1", ""},
          {"2", "0", "0", "2", "1", ""},
          {"3", "1", "2", "1", "1", "1/2"},
          {"4", "1", "2", "2", "2", "1/3"}},
         "1/3",
         "",
         false},
        {"a child without a value satisfies no rule",
         {{"1", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"3", "1", "2", "1", "", "1/3"},
          {"4", "1", "2", "1", "", "2/3"}},
         "",
         "",
         false},
    };
    // A new store per case keeps sets and counts from one case out of the next, and SCOPED_TRACE
    // labels any failure with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pedigrees store;
        fill(store, "1", c.persons);

        EXPECT_EQ(firstChildOf(store.createHrrPedigreesForMarker("DISEASE_LOCUS", "0")),
                  c.hrrChild);
        EXPECT_EQ(firstChildOf(store.createTdtPedigreesForMarker("DISEASE_LOCUS", "0")),
                  c.tdtChild);
        EXPECT_EQ(store.createSibPairPedigreesForMarker("DISEASE_LOCUS", "0")->count,
                  c.sibPair ? 1 : 0);
        // The count getters report the set built last in this store, so they must match the sets
        // just built: one pedigree when a child was expected, else zero.
        EXPECT_EQ(store.getHrrPedigreeCount(), c.hrrChild.empty() ? 0 : 1);
        EXPECT_EQ(store.getTdtPedigreeCount(), c.tdtChild.empty() ? 0 : 1);
        EXPECT_EQ(store.getSibPairPedigreeCount(), c.sibPair ? 1 : 0);
    }
}

// Checks one member of a derived set. nextSib is compared with both getNPSID and getNMSID because
// every pair here is full sibs, so the next sib is the same through father and mother.
void expectPerson(const Person* person, const std::string& pedigreeId, const std::string& father,
                  const std::string& mother, const std::string& sex,
                  const std::string& firstOffspring, const std::string& nextSib,
                  const std::string& proband, const std::string& genotype) {
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->getPedigreeId(), pedigreeId);
    EXPECT_EQ(person->getFatherId(), father);
    EXPECT_EQ(person->getMotherId(), mother);
    EXPECT_EQ(person->getSex(), sex);
    EXPECT_EQ(person->getFOID(), firstOffspring);
    EXPECT_EQ(person->getNPSID(), nextSib);
    EXPECT_EQ(person->getNMSID(), nextSib);
    EXPECT_EQ(person->getProbandStatus(), proband);
    EXPECT_EQ(genotypeOf(person), genotype);
}

TEST(DerivedSetsTest, TriosAndPairsAreCompleteFamiliesUnderTheStoreId) {
    Pedigrees store;
    // The father is listed under a higher id than the mother and the sibs.
    fill(store, "17",
         {{"9", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"5", "9", "2", "2", "2", "1/3"},
          {"6", "9", "2", "1", "2", "2/4"}});

    // The affected daughter "5" is the child taken. Father "9" and mother "2" become "1" and "2",
    // the child becomes "3", and the pedigree keeps the store's id "17".
    const Pedigree* trio = store.createHrrPedigreesForMarker("DISEASE_LOCUS", "0")->find("17");
    ASSERT_NE(trio, nullptr);
    EXPECT_EQ(trio->getPersonTree()->count, 3);
    // Both parents get "3" as first offspring, only the father is marked proband, and the child
    // keeps its own sex and genotype.
    expectPerson(trio->getPerson("1"), "17", "0", "0", "1", "3", "0", "1", "1/2");
    expectPerson(trio->getPerson("2"), "17", "0", "0", "2", "3", "0", "0", "3/4");
    expectPerson(trio->getPerson("3"), "17", "1", "2", "2", "0", "0", "0", "1/3");
    EXPECT_EQ(trio->getPerson("3")->getPhenotype("DISEASE_LOCUS")->getValue(), "2");
    EXPECT_EQ(store.getHrrPersonCount(), 3);
    // The set's own marker information counts the trio's six allele copies.
    const MarkerInfo* info = store.getHrrMarkerInfo()->find("0");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->allCount, 6);
    // The trio's genotypes 1/2, 3/4 and 1/3 use four distinct allele names.
    EXPECT_EQ(info->getAlleleCount(), 4);

    // The pair keeps both parents and both affected sibs: "5" becomes "3" with "4" as next sib,
    // and son "6" becomes "4", the last sib, with next sib "0".
    const Pedigree* pair = store.createSibPairPedigreesForMarker("DISEASE_LOCUS", "0")->find("17");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getPersonTree()->count, 4);
    expectPerson(pair->getPerson("1"), "17", "0", "0", "1", "3", "0", "1", "1/2");
    expectPerson(pair->getPerson("2"), "17", "0", "0", "2", "3", "0", "0", "3/4");
    expectPerson(pair->getPerson("3"), "17", "1", "2", "2", "0", "4", "0", "1/3");
    expectPerson(pair->getPerson("4"), "17", "1", "2", "1", "0", "0", "0", "2/4");
    // Four typed members give eight allele copies.
    EXPECT_EQ(store.sibPairMarkerInfo->find("0")->allCount, 8);
}

TEST(DerivedSetsTest, FoundersOfPedigreesWithoutATrioAddToTheSingletonCounts) {
    // In pedigree "1" the founders are persons 1 (affected, 5/5), 2 (untyped), 4 (unaffected, 6/7)
    // and 5 (no affection value, 7/7). The expected counts come from 1 and 4 alone: one affected
    // and one healthy singleton, two affected copies of allele 5 and one healthy copy each of 6
    // and 7, while person 5's 7/7 adds nothing.
    Pedigrees store;
    // No trio: the child's mother is untyped and the child unaffected.
    fill(store, "1",
         {{"1", "0", "0", "1", "2", "5/5"},
          {"2", "0", "0", "2", "1", ""},
          {"3", "1", "2", "1", "1", "5/6"},
          {"4", "0", "0", "2", "1", "6/7"},
          {"5", "0", "0", "1", "", "7/7"}});
    // A second pedigree gives a trio, so its founders are not counted.
    add(store, "2", {"1", "0", "0", "1", "1", "5/6"});
    // Pedigree "2" is added after fill, which already set the marker count to one.
    add(store, "2", {"2", "0", "0", "2", "1", "6/6"});
    add(store, "2", {"3", "1", "2", "1", "2", "6/6"});
    // Marker information is built again here, since fill built it before pedigree "2" existed.
    store.createMarkerInfo();

    // Building twice shows that the counts grow rather than reset: after the second build the
    // group counts are two and allele 5 has four affected copies.
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        store.createHrrPedigreesForMarker("DISEASE_LOCUS", "0");
        // Only pedigree "2", whose affected child has typed parents, gives a trio.
        EXPECT_EQ(store.getHrrPedigreeCount(), 1);
        const MarkerInfo* info = store.getMarkerInfo()->find("0");
        ASSERT_NE(info, nullptr);
        // Every build adds to the counts of the last.
        EXPECT_EQ(info->affectedSingletonCount, build);
        EXPECT_EQ(info->healthySingletonCount, build);
        EXPECT_EQ(info->getAlleleWithName("5")->affectedSingletonCount, 2 * build);
        EXPECT_EQ(info->getAlleleWithName("6")->healthySingletonCount, build);
        EXPECT_EQ(info->getAlleleWithName("7")->healthySingletonCount, build);
        EXPECT_EQ(info->getAlleleWithName("7")->affectedSingletonCount, 0);
    }
}

TEST(DerivedSetsTest, CountsOfSetsNotYetBuiltAreZero) {
    Pedigrees store;
    // Before any create call each getter gives 0.
    EXPECT_EQ(store.getHrrPedigreeCount(), 0);
    EXPECT_EQ(store.getHrrPersonCount(), 0);
    EXPECT_EQ(store.getTdtPedigreeCount(), 0);
    EXPECT_EQ(store.getSibPairPedigreeCount(), 0);
}

TEST(DerivedSetsTest, EveryBuildReplacesTheSetForTheNewMarker) {
    Pedigrees store;
    fill(store, "1",
         {{"1", "0", "0", "1", "1", "1/2"},
          {"2", "0", "0", "2", "1", "3/4"},
          {"3", "1", "2", "1", "2", "1/3"}});

    // Marker "0" gives the one complete trio of the pedigree.
    ASSERT_EQ(store.createTdtPedigreesForMarker("DISEASE_LOCUS", "0")->count, 1);
    // Nobody is typed at marker 1.
    EXPECT_EQ(store.createTdtPedigreesForMarker("DISEASE_LOCUS", "1")->count, 0);
    // Counts follow the newest set, so the trio found for marker "0" no longer counts.
    EXPECT_EQ(store.getTdtPedigreeCount(), 0);
    // The set's marker information is replaced too and holds no record for the untyped marker.
    EXPECT_EQ(store.tdtMarkerInfo->count, 0);
    // A phenotype no person carries gives an empty set even at a typed marker.
    EXPECT_EQ(store.createHrrPedigreesForMarker("OTHER", "0")->count, 0);
}

// A set is rebuilt for every marker of a scan: its persons carry that
// marker's genotype alone, and its marker information is the record that a
// count over all markers gives it, group counts, allele order and new names
// included (also X-linked, where males give one copy).
TEST(DerivedSetsTest, ASetHoldsItsMarkerOnlyAndCountsItAsTheWholeCountWould) {
    // Runs the same comparison once autosomal and once with xlinked set.
    for (const bool xlinked : {false, true}) {
        SCOPED_TRACE(xlinked);
        Pedigrees store;
        store.xlinked = xlinked;
        // Three markers, named "0" to "2", each given as two allele entries per line.
        store.markerCount = 3;
        auto* pedigree = new Pedigree("1");
        store.pedigreeTree->insert(pedigree);
        // Each line is id, father, mother, sex, affection, then marker m's alleles at positions
        // 5+2m and 6+2m. Person 1 is 10/2 at marker 0, 2/2 at marker 1 and 1/3 at marker 2.
        const std::vector<std::vector<std::string>> lines = {
            {"1", "0", "0", "1", "1", "10", "2", "2", "2", "1", "3"},
            {"2", "0", "0", "2", "1", "9", "10", "1", "3", "2", "2"},
            {"3", "1", "2", "1", "2", "10", "9", "2", "3", "1", "2"},
            {"4", "1", "2", "2", "2", "2", "10", "2", "1", "3", "2"}};
        for (const auto& line : lines) {
            auto* person = new Person("1", line[0], line[1], line[2], line[3]);
            person->addPhenotype(new Phenotype("DISEASE_LOCUS", line[4]));
            for (int m = 0; m < 3; ++m) {
                person->addMarker(
                    new Marker(std::to_string(m), line[5 + 2 * m], line[6 + 2 * m], true));
            }
            pedigree->addPerson(person);
        }
        // The reference record set: marker information counted over every marker, starting from
        // the root of the pedigree tree.
        RBTree<MarkerInfo> whole(new MarkerInfo(), "whole");
        store.createMarkerInfoPedigreeRecursion(store.pedigreeTree->root, &whole);
        for (const std::string index : {"0", "1", "2"}) {
            SCOPED_TRACE(index);
            RBTree<MarkerInfo> one(new MarkerInfo(), "one");
            // The same count restricted to one marker index must yield exactly one record.
            store.createMarkerInfoForMarker(store.pedigreeTree->root, &one, index);
            ASSERT_EQ(one.count, 1);
            const MarkerInfo& expected = *whole.find(index);
            const MarkerInfo& record = *one.find(index);
            EXPECT_EQ(record.allCount, expected.allCount);
            EXPECT_EQ(record.foundersCount, expected.foundersCount);
            EXPECT_EQ(record.malesCount, expected.malesCount);
            EXPECT_EQ(record.femalesCount, expected.femalesCount);
            // The sizes must match before the loop indexes both allele lists, and alleles are
            // compared by position, so their order must agree too.
            ASSERT_EQ(record.alleles.size(), expected.alleles.size());
            for (std::size_t a = 0; a < record.alleles.size(); ++a) {
                EXPECT_EQ(record.alleles[a]->getAlleleName(), expected.alleles[a]->getAlleleName());
                EXPECT_EQ(record.alleles[a]->getAlleleNewName(),
                          expected.alleles[a]->getAlleleNewName());
                // Each allele's count is compared in all four groups the record tracks.
                for (const char* group : {"all", "founders", "males", "females"}) {
                    EXPECT_EQ(record.alleles[a]->getAlleleCount(group),
                              expected.alleles[a]->getAlleleCount(group));
                }
            }

            // Child 3 of typed parents gives the trio; its persons hold the marker alone.
            const Pedigree* trio =
                store.createHrrPedigreesForMarker("DISEASE_LOCUS", index)->find("1");
            ASSERT_NE(trio, nullptr);
            for (const char* id : {"1", "2", "3"}) {
                // Every trio member's marker tree holds one marker, the one the set was built for.
                EXPECT_EQ(trio->getPerson(id)->getMarkerTree()->count, 1);
                EXPECT_NE(trio->getPerson(id)->getMarker(index), nullptr);
            }
            // The HRR set's marker information likewise holds a single record, for the current
            // marker.
            EXPECT_EQ(store.getHrrMarkerInfo()->count, 1);
            // Sib "4" of the pair set also carries only the current marker.
            EXPECT_EQ(store.createSibPairPedigreesForMarker("DISEASE_LOCUS", index)
                          ->find("1")
                          ->getPerson("4")
                          ->getMarkerTree()
                          ->count,
                      1);
        }
    }
}

}  // namespace
