// The derived sets of the association tests, rebuilt for one phenotype and
// one marker at a time: at most one haplotype-relative-risk trio, one TDT
// trio and one affected sib pair (with their parents) per store pedigree,
// each set with its own marker information. Set pedigrees keep the id of the
// pedigree they were taken from.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hrr_trio.h"
#include "marker_info.h"
#include "pedigrees.h"

static bool isTyped(const Person& person, const std::string& markerIndex) {
    return person.getMarker(markerIndex) != nullptr;
}

// A person without a record of the phenotype has no value and satisfies no
// value test.
static bool hasValue(const Person& person, const std::string& phenotypeName,
                     const std::string& value) {
    const Phenotype* phenotype = person.getPhenotype(phenotypeName);
    return phenotype != nullptr && phenotype->getValue() == value;
}

static bool isHeterozygous(const Person& person, const std::string& markerIndex) {
    const Marker* genotype = person.getMarker(markerIndex);
    return genotype != nullptr && genotype->getAllele(0) != genotype->getAllele(1);
}

static bool isFounder(const Person& person) {
    return person.getFatherId() == "0" && person.getMotherId() == "0";
}

struct Parents {
    Person* father = nullptr;
    Person* mother = nullptr;

    bool bothFound() const { return father != nullptr && mother != nullptr; }
    int typedCount(const std::string& markerIndex) const {
        return (father != nullptr && isTyped(*father, markerIndex) ? 1 : 0) +
               (mother != nullptr && isTyped(*mother, markerIndex) ? 1 : 0);
    }
};

static Parents parentsOf(const Person& child, const Pedigree& pedigree) {
    RBTree<Person>* persons = pedigree.getPersonTree();
    if (persons == nullptr) {
        return {};
    }
    return {persons->find(child.getFatherId()), persons->find(child.getMotherId())};
}

// The source's genotype at the one marker a set is built for: a set is
// rebuilt for every marker, so a copy of every genotype would make a scan
// cost markers squared.
static RBTree<Marker>* genotypeAt(const Person& source, const std::string& markerIndex) {
    auto* copy = new RBTree<Marker>(new Marker(), "Master-Derived-Marker-Tree");
    if (const Marker* genotype = source.getMarker(markerIndex)) {
        auto* record =
            new Marker(genotype->getIndex(), genotype->getAllele(0), genotype->getAllele(1), true);
        record->setName(genotype->getName());
        if (!copy->insert(record)) {
            delete record;
        }
    }
    return copy;
}

// A fresh member of a derived pedigree: a deep copy of the source's
// phenotypes and of its genotype at the set's marker, under the LINKAGE ids
// of its place in the small family.
static Person* derivedCopy(Pedigrees& store, const Person& source, const std::string& markerIndex,
                           const std::string& id, const std::string& father,
                           const std::string& mother, const std::string& firstOffspring,
                           const std::string& nextSib, const std::string& proband) {
    auto* copy = new Person(source.getPedigreeId(), id, father, mother, source.getSex());
    copy->setFOID(firstOffspring);
    copy->setNPSID(nextSib);
    copy->setNMSID(nextSib);
    copy->setProbandStatus(proband);
    copy->addPhenotypes(store.copyPhenotypes(source.getPhenotypeTree()));
    copy->addMarkers(genotypeAt(source, markerIndex));
    return copy;
}

static void addTo(Pedigree& pedigree, Person* person) {
    if (!pedigree.addPerson(person)) {
        delete person;
    }
}

static void insertInto(RBTree<Pedigree>* set, Pedigree* pedigree) {
    if (set == nullptr || !set->insert(pedigree)) {
        delete pedigree;
    }
}

// ---- HRR set

std::optional<AllelePair> untransmittedAlleles(const AllelePair& child, const AllelePair& mother,
                                               const AllelePair& father) {
    const std::array<AllelePair, 2> orders = {child, {child.second, child.first}};
    const std::array<AllelePair, 2> mothers = {mother, {mother.second, mother.first}};
    const std::array<AllelePair, 2> fathers = {father, {father.second, father.first}};
    for (const auto& [fromMother, fromFather] : orders) {
        for (const auto& [passedByMother, keptByMother] : mothers) {
            for (const auto& [passedByFather, keptByFather] : fathers) {
                if (fromMother == passedByMother && fromFather == passedByFather) {
                    return AllelePair{keptByMother, keptByFather};
                }
            }
        }
    }
    return std::nullopt;
}

static std::optional<AllelePair> allelesAt(const Person* person, const std::string& markerIndex) {
    const Marker* genotype = person != nullptr ? person->getMarker(markerIndex) : nullptr;
    if (genotype == nullptr || genotype->getAllele(0) == "0" || genotype->getAllele(1) == "0") {
        return std::nullopt;
    }
    return AllelePair{genotype->getAllele(0), genotype->getAllele(1)};
}

std::optional<CountedTrio> countableHrrTrio(const Person* child, const Person* mother,
                                            const Person* father, const std::string& phenotypeName,
                                            const std::string& markerIndex) {
    if (child == nullptr || !hasValue(*child, phenotypeName, "2")) {
        return std::nullopt;
    }
    const std::optional<AllelePair> childAlleles = allelesAt(child, markerIndex);
    const std::optional<AllelePair> motherAlleles = allelesAt(mother, markerIndex);
    const std::optional<AllelePair> fatherAlleles = allelesAt(father, markerIndex);
    if (!childAlleles || !motherAlleles || !fatherAlleles) {
        return std::nullopt;
    }
    const std::optional<AllelePair> control =
        untransmittedAlleles(*childAlleles, *motherAlleles, *fatherAlleles);
    if (!control) {
        return std::nullopt;
    }
    return CountedTrio{*childAlleles, *control};
}

// The pedigree's first person in key order who is the child of a trio that
// the test can count gives that trio. Taken before the four rules below,
// which would otherwise pass over it for an earlier child the test cannot
// count (an untyped father of a half sib, an unaffected child).
static bool takeCountableHrrTrio(Pedigrees& store, const Pedigree& pedigree,
                                 const std::string& phenotypeName, const std::string& markerIndex) {
    Person* found = firstRecordInOrder(pedigree.getPersonTree()->root, [&](const Person& child) {
        const Parents parents = parentsOf(child, pedigree);
        return countableHrrTrio(&child, parents.mother, parents.father, phenotypeName, markerIndex)
            .has_value();
    });
    if (found == nullptr) {
        return false;
    }
    const Parents parents = parentsOf(*found, pedigree);
    store.copyHrrFamily(found, parents.mother, parents.father, markerIndex, "hrr");
    return true;
}

RBTree<Pedigree>* Pedigrees::createHrrPedigreesForMarker(const std::string& phenotypeName,
                                                         const std::string& markerIndex) {
    delete hrrPedigrees;
    hrrPedigrees = new RBTree<Pedigree>(new Pedigree(), "Master-HRR-Tree");
    forEachRecordInOrder(pedigreeTree->root, [&](Pedigree& pedigree) {
        const bool trioFound = pedigree.getPersonTree() != nullptr &&
                               (takeCountableHrrTrio(*this, pedigree, phenotypeName, markerIndex) ||
                                personCreateHrrPedigrees(pedigree.getPersonTree()->root, &pedigree,
                                                         phenotypeName, markerIndex));
        if (!trioFound) {
            singletonPedigree(&pedigree, phenotypeName, markerIndex);
        }
    });
    createHrrMarkerInfo(markerIndex);
    return hrrPedigrees;
}

// In a pedigree without a countable trio, each person in turn is tried
// against the four rules before the next person is, up to the first trio.
// The trios they give serve the statistics files; the test counts none of
// them.
bool Pedigrees::personCreateHrrPedigrees(Person* root, Pedigree* pedigree,
                                         const std::string& phenotypeName,
                                         const std::string& markerIndex) {
    return !forEachRecordInOrder(root, [&](Person& child) {
        return !(personCreateHrrPedigreesOne(&child, pedigree, phenotypeName, markerIndex) ||
                 personCreateHrrPedigreesTwo(&child, pedigree, phenotypeName, markerIndex) ||
                 personCreateHrrPedigreesThree(&child, pedigree, phenotypeName, markerIndex) ||
                 personCreateHrrPedigreesFour(&child, pedigree, phenotypeName, markerIndex));
    });
}

// A rule below: the child, typed and of the phenotype value, with both
// parents in the pedigree and as many of them typed as the rule accepts,
// gives its trio.
template <typename TypedParents>
static bool takeHrrTrio(Pedigrees& store, Person* child, const Pedigree& pedigree,
                        const std::string& phenotypeName, const std::string& markerIndex,
                        const std::string& value, TypedParents accepts) {
    if (!isTyped(*child, markerIndex) || !hasValue(*child, phenotypeName, value)) {
        return false;
    }
    const Parents parents = parentsOf(*child, pedigree);
    if (!parents.bothFound() || !accepts(parents.typedCount(markerIndex))) {
        return false;
    }
    store.copyHrrFamily(child, parents.mother, parents.father, markerIndex, "hrr");
    return true;
}

// Rule 1: an affected typed child with both parents typed.
bool Pedigrees::personCreateHrrPedigreesOne(Person* child, Pedigree* pedigree,
                                            const std::string& phenotypeName,
                                            const std::string& markerIndex) {
    return takeHrrTrio(*this, child, *pedigree, phenotypeName, markerIndex, "2",
                       [](int typed) { return typed == 2; });
}

// Rule 2: an affected typed child with at least one parent typed.
bool Pedigrees::personCreateHrrPedigreesTwo(Person* child, Pedigree* pedigree,
                                            const std::string& phenotypeName,
                                            const std::string& markerIndex) {
    return takeHrrTrio(*this, child, *pedigree, phenotypeName, markerIndex, "2",
                       [](int typed) { return typed >= 1; });
}

// Rule 3: an affected typed child whose parents are both untyped.
bool Pedigrees::personCreateHrrPedigreesThree(Person* child, Pedigree* pedigree,
                                              const std::string& phenotypeName,
                                              const std::string& markerIndex) {
    return takeHrrTrio(*this, child, *pedigree, phenotypeName, markerIndex, "2",
                       [](int typed) { return typed == 0; });
}

// Rule 4: an unaffected typed child with both parents typed.
bool Pedigrees::personCreateHrrPedigreesFour(Person* child, Pedigree* pedigree,
                                             const std::string& phenotypeName,
                                             const std::string& markerIndex) {
    return takeHrrTrio(*this, child, *pedigree, phenotypeName, markerIndex, "1",
                       [](int typed) { return typed == 2; });
}

void Pedigrees::singletonPedigree(Pedigree* pedigree, const std::string& phenotypeName,
                                  const std::string& markerIndex) {
    if (pedigree->getPersonTree() != nullptr) {
        singletonPerson(pedigree->getPersonTree()->root, phenotypeName, markerIndex);
    }
}

// Typed founders of pedigrees without a trio add to the singleton counts of
// the store's marker information; the counts grow with every build.
void Pedigrees::singletonPerson(Person* root, const std::string& phenotypeName,
                                const std::string& markerIndex) {
    forEachRecordInOrder(root, [&](const Person& person) {
        const Marker* genotype = person.getMarker(markerIndex);
        MarkerInfo* record = markerInfo != nullptr ? markerInfo->find(markerIndex) : nullptr;
        if (!isFounder(person) || genotype == nullptr || record == nullptr) {
            return;
        }
        const bool affected = hasValue(person, phenotypeName, "2");
        const bool healthy = hasValue(person, phenotypeName, "1");
        const auto count = [affected](auto& counted) {
            ++(affected ? counted.affectedSingletonCount : counted.healthySingletonCount);
        };
        if (affected || healthy) {
            count(*record);
            for (int slot = 0; slot < 2; ++slot) {
                if (Allele* allele = record->getAlleleWithName(genotype->getAllele(slot))) {
                    count(*allele);
                }
            }
        }
    });
}

void Pedigrees::copyHrrFamily(Person* child, Person* mother, Person* father,
                              const std::string& markerIndex, const std::string& kind) {
    auto* trio = new Pedigree(child->getPedigreeId());
    addTo(*trio, derivedCopy(*this, *child, markerIndex, "3", "1", "2", "0", "0", "0"));
    addTo(*trio, derivedCopy(*this, *mother, markerIndex, "2", "0", "0", "3", "0", "0"));
    addTo(*trio, derivedCopy(*this, *father, markerIndex, "1", "0", "0", "3", "0", "1"));
    insertInto(kind == "tdt" ? tdtPedigrees : hrrPedigrees, trio);
}

void Pedigrees::createHrrMarkerInfo(const std::string& markerIndex) {
    delete hrrMarkerInfo;
    hrrMarkerInfo = new RBTree<MarkerInfo>(new MarkerInfo(), "hrrarkersinfo");
    createMarkerInfoForMarker(hrrPedigrees->root, hrrMarkerInfo, markerIndex);
}

int Pedigrees::getHrrPedigreeCount() const {
    return hrrPedigrees != nullptr ? hrrPedigrees->count : 0;
}

int Pedigrees::getHrrPersonCount() {
    return getPedigreePersonCount(rootOf(hrrPedigrees));
}

// ---- TDT set

RBTree<Pedigree>* Pedigrees::createTdtPedigreesForMarker(const std::string& phenotypeName,
                                                         const std::string& markerIndex) {
    delete tdtPedigrees;
    tdtPedigrees = new RBTree<Pedigree>(new Pedigree(), "Master-TDT-TRee");
    forEachRecordInOrder(pedigreeTree->root, [&](Pedigree& pedigree) {
        personCreateTdtPedigrees(rootOf(pedigree.getPersonTree()), &pedigree, phenotypeName,
                                 markerIndex);
    });
    createTdtMarkerInfo(markerIndex);
    return tdtPedigrees;
}

// The pedigree's first child in key order that makes a trio.
bool Pedigrees::personCreateTdtPedigrees(Person* root, Pedigree* pedigree,
                                         const std::string& phenotypeName,
                                         const std::string& markerIndex) {
    return !forEachRecordInOrder(root, [&](Person& child) {
        return !personCreateTdtPedigreesSimple(&child, pedigree, phenotypeName, markerIndex);
    });
}

// An affected typed child whose typed parents are both heterozygous.
bool Pedigrees::personCreateTdtPedigreesSimple(Person* child, Pedigree* pedigree,
                                               const std::string& phenotypeName,
                                               const std::string& markerIndex) {
    if (!isTyped(*child, markerIndex) || !hasValue(*child, phenotypeName, "2")) {
        return false;
    }
    const Parents parents = parentsOf(*child, *pedigree);
    if (parents.bothFound() && isHeterozygous(*parents.mother, markerIndex) &&
        isHeterozygous(*parents.father, markerIndex)) {
        copyHrrFamily(child, parents.mother, parents.father, markerIndex, "tdt");
        return true;
    }
    return false;
}

void Pedigrees::createTdtMarkerInfo(const std::string& markerIndex) {
    delete tdtMarkerInfo;
    tdtMarkerInfo = new RBTree<MarkerInfo>(new MarkerInfo(), "tdtmarkersinfo");
    createMarkerInfoForMarker(tdtPedigrees->root, tdtMarkerInfo, markerIndex);
}

int Pedigrees::getTdtPedigreeCount() const {
    return tdtPedigrees != nullptr ? tdtPedigrees->count : 0;
}

// ---- Sib-pair set

RBTree<Pedigree>* Pedigrees::createSibPairPedigreesForMarker(const std::string& phenotypeName,
                                                             const std::string& markerIndex) {
    delete sibPairPedigrees;
    sibPairPedigrees = new RBTree<Pedigree>(new Pedigree(), "Master-Sibpair-TRee");
    forEachRecordInOrder(pedigreeTree->root, [&](Pedigree& pedigree) {
        personCreateSibPairPedigrees(rootOf(pedigree.getPersonTree()), &pedigree, phenotypeName,
                                     markerIndex);
    });
    createSibPairMarkerInfo(markerIndex);
    return sibPairPedigrees;
}

// Each person in turn is the first sib, up to the first pair; its parents'
// typing only decides which of the three searches looks for the second.
bool Pedigrees::personCreateSibPairPedigrees(Person* root, Pedigree* pedigree,
                                             const std::string& phenotypeName,
                                             const std::string& markerIndex) {
    return !forEachRecordInOrder(root, [&](Person& firstSib) {
        return !(
            personCreateSibPairPedigreesOne(&firstSib, pedigree, phenotypeName, markerIndex) ||
            personCreateSibPairPedigreesTwo(&firstSib, pedigree, phenotypeName, markerIndex) ||
            personCreateSibPairPedigreesThree(&firstSib, pedigree, phenotypeName, markerIndex));
    });
}

// Both parents typed.
bool Pedigrees::personCreateSibPairPedigreesOne(Person* firstSib, Pedigree* pedigree,
                                                const std::string& phenotypeName,
                                                const std::string& markerIndex) {
    const Parents parents = parentsOf(*firstSib, *pedigree);
    return parents.bothFound() && parents.typedCount(markerIndex) == 2 &&
           personFindSiblingAndCreateSibPairPedigreesSimple(
               pedigree->getPersonTree()->root, firstSib, pedigree, phenotypeName, markerIndex);
}

// One parent typed.
bool Pedigrees::personCreateSibPairPedigreesTwo(Person* firstSib, Pedigree* pedigree,
                                                const std::string& phenotypeName,
                                                const std::string& markerIndex) {
    const Parents parents = parentsOf(*firstSib, *pedigree);
    return parents.bothFound() && parents.typedCount(markerIndex) == 1 &&
           personFindSiblingAndCreateSibPairPedigreesSimple(
               pedigree->getPersonTree()->root, firstSib, pedigree, phenotypeName, markerIndex);
}

// Neither parent typed.
bool Pedigrees::personCreateSibPairPedigreesThree(Person* firstSib, Pedigree* pedigree,
                                                  const std::string& phenotypeName,
                                                  const std::string& markerIndex) {
    const Parents parents = parentsOf(*firstSib, *pedigree);
    return parents.bothFound() && parents.typedCount(markerIndex) == 0 &&
           personFindSiblingAndCreateSibPairPedigreesSimple(
               pedigree->getPersonTree()->root, firstSib, pedigree, phenotypeName, markerIndex);
}

// The first full sib, in key order, that is typed and affected like the
// first sib makes the pair.
bool Pedigrees::personFindSiblingAndCreateSibPairPedigreesSimple(Person* root, Person* firstSib,
                                                                 Pedigree* pedigree,
                                                                 const std::string& phenotypeName,
                                                                 const std::string& markerIndex) {
    return !forEachRecordInOrder(root, [&](Person& secondSib) {
        const bool fullSib = secondSib.getPersonId() != firstSib->getPersonId() &&
                             secondSib.getFatherId() == firstSib->getFatherId() &&
                             secondSib.getMotherId() == firstSib->getMotherId();
        const bool bothAffectedAndTyped =
            isTyped(secondSib, markerIndex) && isTyped(*firstSib, markerIndex) &&
            hasValue(secondSib, phenotypeName, "2") && hasValue(*firstSib, phenotypeName, "2");
        if (fullSib && bothAffectedAndTyped) {
            const Parents parents = parentsOf(*firstSib, *pedigree);
            if (parents.bothFound()) {
                copySibFamily(&secondSib, firstSib, parents.mother, parents.father, markerIndex);
                return false;
            }
        }
        return true;
    });
}

void Pedigrees::copySibFamily(Person* secondSib, Person* firstSib, Person* mother, Person* father,
                              const std::string& markerIndex) {
    auto* pair = new Pedigree(firstSib->getPedigreeId());
    addTo(*pair, derivedCopy(*this, *firstSib, markerIndex, "3", "1", "2", "0", "4", "0"));
    addTo(*pair, derivedCopy(*this, *secondSib, markerIndex, "4", "1", "2", "0", "0", "0"));
    addTo(*pair, derivedCopy(*this, *mother, markerIndex, "2", "0", "0", "3", "0", "0"));
    addTo(*pair, derivedCopy(*this, *father, markerIndex, "1", "0", "0", "3", "0", "1"));
    insertInto(sibPairPedigrees, pair);
}

void Pedigrees::createSibPairMarkerInfo(const std::string& markerIndex) {
    delete sibPairMarkerInfo;
    sibPairMarkerInfo = new RBTree<MarkerInfo>(new MarkerInfo(), "sibpairmarkersinfo");
    createMarkerInfoForMarker(sibPairPedigrees->root, sibPairMarkerInfo, markerIndex);
}

int Pedigrees::getSibPairPedigreeCount() const {
    return sibPairPedigrees != nullptr ? sibPairPedigrees->count : 0;
}
