/*
 * Checks the Person, Pedigree, Marker and Phenotype records: their default leaf state, their keys,
 * setters and text output, and how their trees of persons, phenotypes and markers refuse
 * duplicates, the reserved key "NIL" and null. keysOf reads a marker tree in key order. Whenever a
 * tree refuses a record, the record stays with the caller, so these tests delete it themselves.
 * The pedigree test depends on deleting the pedigree to free every person, phenotype and genotype
 * record below it.
 */
#include "records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Returns the keys under x in order. Every empty position holds a record keyed "NIL", so that key
// ends the recursion rather than a null pointer. Each tree level adds one level of recursion.
std::vector<std::string> keysOf(const Marker* x) {
    if (x->key == "NIL") {
        return {};
    }
    std::vector<std::string> keys = keysOf(x->left);
    keys.push_back(x->key);
    const std::vector<std::string> right = keysOf(x->right);
    keys.insert(keys.end(), right.begin(), right.end());
    return keys;
}

// A default-made record carries the reserved key "NIL" and an empty colour, the form a tree's leaf
// record takes. A default Person has FOID "-999" and null phenotype and marker trees, and a
// default Pedigree has a null person tree.
TEST(RecordsTest, DefaultRecordsAreLeaves) {
    const Person person;
    EXPECT_EQ(person.key, "NIL");
    EXPECT_EQ(person.color, "");
    EXPECT_EQ(person.getFOID(), "-999");
    EXPECT_EQ(person.getPhenotypeTree(), nullptr);
    EXPECT_EQ(person.getMarkerTree(), nullptr);
    EXPECT_EQ(Pedigree().getPersonTree(), nullptr);
    EXPECT_EQ(Marker().key, "NIL");
    EXPECT_EQ(Phenotype().key, "NIL");
}

// A second person with id "3" is refused and stays with the caller, hence the delete. The count
// stays 1, and getPerson still returns the first record.
TEST(RecordsTest, AddPersonRefusesASecondPersonWithTheSameId) {
    Pedigree pedigree("F1");
    EXPECT_EQ(pedigree.key, "F1");
    EXPECT_EQ(pedigree.getPedigreeId(), "F1");
    auto* first = new Person("F1", "3", "1", "2", "2");
    ASSERT_TRUE(pedigree.addPerson(first));
    auto* second = new Person("F1", "3", "0", "0", "1");
    EXPECT_FALSE(pedigree.addPerson(second));
    delete second;
    EXPECT_FALSE(pedigree.addPerson(nullptr));
    EXPECT_EQ(pedigree.getPersonTree()->count, 1);
    EXPECT_EQ(pedigree.getPerson("3"), first);
    EXPECT_EQ(pedigree.getPerson("3")->getFatherId(), "1");
    EXPECT_EQ(pedigree.getPerson("4"), nullptr);
}

// The three-argument constructor leaves both ids empty and the key "NIL". Setting the ids does not
// touch the key, so the caller copies the person id into it; otherwise addPerson would meet the
// reserved key.
TEST(RecordsTest, PersonMadeWithoutIdsGetsThemBeforeGoingIntoATree) {
    auto* person = new Person("0", "0", "1");
    EXPECT_EQ(person->key, "NIL");
    EXPECT_EQ(person->getPersonId(), "");
    EXPECT_EQ(person->getPedigreeId(), "");
    person->setPedigreeId("case_1");
    person->setPersonId("1");
    EXPECT_EQ(person->key, "NIL");  // the setter leaves the key to the maker
    person->key = person->getPersonId();
    Pedigree pedigree("case_1");
    ASSERT_TRUE(pedigree.addPerson(person));
    EXPECT_EQ(pedigree.getPerson("1"), person);
}

// An existing name has its value overwritten instead of gaining a second record, so the count
// stays 1 and the last value, "23", wins. addPhenotype with that name is refused and leaves the
// value as it was.
TEST(RecordsTest, AddOrUpdatePhenotypeAddsOnceThenUpdates) {
    Person person("1", "3", "1", "2", "2");
    EXPECT_EQ(person.getPhenotype("BMI"), nullptr);
    EXPECT_TRUE(person.addorUpdatePhenotype("BMI", "21.5"));
    EXPECT_TRUE(person.addorUpdatePhenotype("BMI", "23"));
    EXPECT_EQ(person.getPhenotypeTree()->count, 1);
    ASSERT_NE(person.getPhenotype("BMI"), nullptr);
    EXPECT_EQ(person.getPhenotype("BMI")->getValue(), "23");
    // the reserved key is refused, and the record made for it does not leak
    EXPECT_FALSE(person.addorUpdatePhenotype("NIL", "1"));
    EXPECT_EQ(person.getPhenotypeTree()->count, 1);

    auto* duplicate = new Phenotype("BMI", "30");
    EXPECT_FALSE(person.addPhenotype(duplicate));
    delete duplicate;
    EXPECT_EQ(person.getPhenotype("BMI")->getValue(), "23");
}

// Every column ends in a tab. Setting FOID, NPSID, NMSID and proband status gives nine columns: "1
// 3 1 2 0 4 5 2 1". The four new values come after the father and mother, the constructor's fifth
// value moves to eighth place, and proband status comes last.
TEST(RecordsTest, PersonInfoHasFiveOrNineTabTerminatedColumns) {
    Person person("1", "3", "1", "2", "2");
    EXPECT_EQ(person.getPersonInfo(), "1\t3\t1\t2\t2\t");
    person.setFOID("0");
    person.setNPSID("4");
    person.setNMSID("5");
    person.setProbandStatus("1");
    EXPECT_EQ(person.getPersonInfo(), "1\t3\t1\t2\t0\t4\t5\t2\t1\t");
}

// The last argument chooses the kind of record. false makes a map entry: its key is the name, and
// the third text is read as a position. true makes a genotype: its key is the index, and the next
// two texts become alleles 0 and 1. Fields that belong to the other kind read as empty.
TEST(RecordsTest, MarkerConstructorFillsMapEntryOrGenotype) {
    const Marker entry("D1S243", "1", "12.5", false);
    EXPECT_EQ(entry.key, "D1S243");
    EXPECT_EQ(entry.getName(), "D1S243");
    EXPECT_EQ(entry.getChromosome(), "1");
    EXPECT_DOUBLE_EQ(entry.getPosition(), 12.5);
    EXPECT_EQ(entry.getIndex(), "");
    EXPECT_EQ(entry.getAllele(0), "");

    const Marker genotype("4", "132", "0", true);
    EXPECT_EQ(genotype.key, "4");
    EXPECT_EQ(genotype.getIndex(), "4");
    EXPECT_EQ(genotype.getName(), "");
    EXPECT_EQ(genotype.getAllele(0), "132");
    EXPECT_EQ(genotype.getAllele(1), "0");
}

// A data set holds a genotype record per person and typed marker, and
// studies of 5,000 persons at 6,000 markers must fit in 8 GB: a genotype
// record stays within 192 bytes (its tree's empty positions cost nothing
// of their own), and a map entry keeps its texts all the same.
TEST(RecordsTest, AGenotypeRecordStaysSmallAndAMapEntryKeepsItsTexts) {
    // A map entry's setters take effect, while a genotype's map fields read as empty text and a
    // position of 0.
    EXPECT_LE(sizeof(Marker), 192u);
    Marker entry("rs7", "X", "3.5", false);
    entry.setBasePairPosition("10442");
    entry.setName("rs7b");
    EXPECT_EQ(entry.getName(), "rs7b");
    EXPECT_EQ(entry.getChromosome(), "X");
    EXPECT_DOUBLE_EQ(entry.getPosition(), 3.5);
    EXPECT_EQ(entry.getBasePairPosition(), "10442");
    const Marker genotype("3", "1", "2", true);
    EXPECT_EQ(genotype.getChromosome(), "");
    EXPECT_EQ(genotype.getBasePairPosition(), "");
    EXPECT_DOUBLE_EQ(genotype.getPosition(), 0.0);
}

// Only indexes 0 and 1 name alleles. setAllele ignores any other index, and getAllele returns
// empty text for it.
TEST(RecordsTest, AlleleIndexesOtherThanZeroAndOneAreIgnored) {
    Marker genotype("0", "1", "2", true);
    genotype.setAllele(2, "9");
    genotype.setAllele(-1, "9");
    EXPECT_EQ(genotype.getAllele(0), "1");
    EXPECT_EQ(genotype.getAllele(1), "2");
    EXPECT_EQ(genotype.getAllele(2), "");
    EXPECT_EQ(genotype.getAllele(-1), "");
    genotype.setAllele(1, "7");
    EXPECT_EQ(genotype.getAllele(0), "1");
    EXPECT_EQ(genotype.getAllele(1), "7");
}

// Position comes from the number at the start of the text, after any leading blanks: " -3.25cM"
// gives -3.25. Text that does not start with a number, such as "cM12" or "", gives 0.
TEST(RecordsTest, PositionReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {{"12.5", 12.5}, {"cM12", 0.0}, {"", 0.0}, {" -3.25cM", -3.25}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Marker("m", "1", c.text, false).getPosition(), c.expected) << c.text;
    }
}

// The match is on the record's index text, not its key. Once records "2" and "10" both carry index
// "7", the smaller key wins, and because keys compare as bytes that is "10". Index "2" then
// matches nothing, even though key "2" exists.
TEST(RecordsTest, MarkerWithIndexFindsTheSmallestKeyAmongMatches) {
    Person person("1", "1", "0", "0", "1");
    for (const char* index : {"0", "1", "2", "10"}) {
        ASSERT_TRUE(person.addMarker(new Marker(index, "1", "2", true)));
    }
    EXPECT_EQ(person.getMarkerWithIndex("10"), person.getMarker("10"));
    EXPECT_EQ(person.getMarkerWithIndex("3"), nullptr);

    // records whose index text differs from their key
    person.getMarker("2")->setIndex("7");
    person.getMarker("10")->setIndex("7");
    EXPECT_EQ(person.getMarkerWithIndex("7"), person.getMarker("10"));
    EXPECT_EQ(person.getMarkerWithIndex("2"), nullptr);
}

// Handing a person its own tree or null changes nothing. Any other tree takes the current one's
// place entirely, so DISEASE_LOCUS disappears and marker "0" now has allele 0 "5".
TEST(RecordsTest, AdoptingTreesReplacesThemButNeverTheOwnOrANullOne) {
    Person person("1", "1", "0", "0", "1");
    ASSERT_TRUE(person.addorUpdatePhenotype("DISEASE_LOCUS", "2"));
    ASSERT_TRUE(person.addMarker(new Marker("0", "1", "2", true)));
    RBTree<Phenotype>* const phenotypes = person.getPhenotypeTree();
    RBTree<Marker>* const markers = person.getMarkerTree();

    person.addPhenotypes(phenotypes);
    person.addPhenotypes(nullptr);
    person.addMarkers(markers);
    person.addMarkers(nullptr);
    ASSERT_EQ(person.getPhenotypeTree(), phenotypes);
    ASSERT_EQ(person.getMarkerTree(), markers);
    EXPECT_EQ(person.getPhenotype("DISEASE_LOCUS")->getValue(), "2");
    EXPECT_EQ(person.getMarker("0")->getAllele(1), "2");

    auto* newPhenotypes = new RBTree<Phenotype>(new Phenotype(), "copy");
    ASSERT_TRUE(newPhenotypes->insert(new Phenotype("LIABILITY_CLASS", "1")));
    auto* newMarkers = new RBTree<Marker>(new Marker(), "copy");
    ASSERT_TRUE(newMarkers->insert(new Marker("1", "3", "4", true)));
    ASSERT_TRUE(newMarkers->insert(new Marker("0", "5", "6", true)));
    person.addPhenotypes(newPhenotypes);
    person.addMarkers(newMarkers);
    EXPECT_EQ(person.getPhenotypeTree(), newPhenotypes);
    EXPECT_EQ(person.getPhenotype("DISEASE_LOCUS"), nullptr);
    EXPECT_EQ(person.getPhenotype("LIABILITY_CLASS")->getValue(), "1");
    EXPECT_EQ(keysOf(person.getMarkerTree()->root), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(person.getMarker("0")->getAllele(0), "5");
}

// Run under LeakSanitizer, this shows that a pedigree frees every person and
// every phenotype and genotype record below it.
TEST(RecordsTest, DeletingAPedigreeFreesEverythingBelowIt) {
    auto* pedigree = new Pedigree("7");
    for (const char* id : {"1", "2", "3", "4", "5"}) {
        auto* person = new Person("7", id, "0", "0", "2");
        person->addorUpdatePhenotype("DISEASE_LOCUS", "1");
        person->addMarker(new Marker("0", "1", "1", true));
        person->addMarker(new Marker("1", "2", "2", true));
        ASSERT_TRUE(pedigree->addPerson(person));
    }
    EXPECT_EQ(pedigree->getPersonTree()->count, 5);
    delete pedigree;
}

}  // namespace

namespace {

// Pedigrees go in as B, A, C and an empty D. The walk visits pedigrees in key order and each
// pedigree's persons in byte order, so B gives 1, 10, 2. A visit returning false ends the walk
// right there and makes the walk return false. The visit returns false when visited.size() equals
// stop, which never happens for stop 0.
TEST(RecordsTest, PersonWalkGoesPedigreeByPedigreeInKeyOrderAndStopsWhereAVisitSays) {
    RBTree<Pedigree> pedigrees(nullptr, "pedigrees");
    for (const auto& [pedigreeId, personIds] :
         {std::pair{"B", std::vector<std::string>{"2", "10", "1"}},
          std::pair{"A", std::vector<std::string>{"x"}},
          std::pair{"C", std::vector<std::string>{"1", "3"}}}) {
        auto* pedigree = new Pedigree(pedigreeId);
        for (const std::string& personId : personIds) {
            pedigree->addPerson(new Person(pedigreeId, personId, "0", "0", "1"));
        }
        ASSERT_TRUE(pedigrees.insert(pedigree));
    }
    pedigrees.insert(new Pedigree("D"));  // no persons: nothing to visit
    const std::vector<std::string> all = {"A x", "B 1", "B 10", "B 2", "C 1", "C 3"};
    for (std::size_t stop = 0; stop <= all.size(); ++stop) {
        std::vector<std::string> visited;
        const bool whole = forEachPersonInOrder(
            static_cast<const Pedigree*>(pedigrees.root),
            [&](const Pedigree& pedigree, const Person& person) {
                visited.push_back(pedigree.getPedigreeId() + " " + person.getPersonId());
                return visited.size() != stop;
            });
        // A stop at 0 is never met: the walk goes through.
        const std::size_t seen = stop == 0 ? all.size() : stop;
        EXPECT_EQ(visited, std::vector<std::string>(all.begin(), all.begin() + seen));
        EXPECT_EQ(whole, stop == 0);
    }
}

}  // namespace
