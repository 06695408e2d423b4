// The component nuclear pedigrees: one pedigree per sibship with both parents
// given, renumbered as father 1, mother 2 and children 3, 4, ... so that
// each is a complete LINKAGE pedigree with pointer columns of its own. The
// deep copies of phenotype and genotype records serve the trio and sib-pair
// sets as well.
#include <string>
#include <vector>

#include "pedigrees.h"
#include "utilities.h"

// Builds the nuclear pedigrees once per store and writes them with the given phenotype and marker
// column plans through the general pedigree writer. The build walks every person of every pedigree
// in order, and each person not yet marked as used as a child starts a pedigree of its own. That
// pedigree holds the father, the mother, the starting child and then every unmarked child of the
// same two parents, all copied with fresh ids. Each copied child is marked, so later persons of
// the walk skip it. nuclearOrigins maps each inserted nuclear id to its source pedigree id and the
// parents' input ids.
bool Pedigrees::writeNuclearPedigreeFile(const std::string& fileName,
                                         std::vector<std::string> phenotypeColumnPlan,
                                         std::vector<std::string> markerColumnPlan) {
    pedigreeType = "NUCLEAR_PEDIGREE";
    phenotypeColumns = std::move(phenotypeColumnPlan);
    markerColumns = std::move(markerColumnPlan);
    // Built once: the used-as-child marks of the first build would leave a
    // second build without families.
    if (nuclearPedigrees == nullptr) {
        createNuclearPedigrees();
    }
    return writePedigreeFile(fileName);
}

// Rebuilding drops the earlier tree and origins, but the used-as-child marks on the source persons
// are not cleared here.
RBTree<Pedigree>* Pedigrees::createNuclearPedigrees() {
    delete nuclearPedigrees;
    nuclearPedigrees = new RBTree<Pedigree>(new Pedigree(), "Master-Nuclear-TRee");
    nuclearOrigins.clear();
    // A parent is visited as a person of the walk too; it starts a pedigree only if it has both
    // parents itself and is not yet marked.
    forEachPersonInOrder(rootOf(pedigreeTree), [this](Pedigree& pedigree, Person& person) {
        if (!person.isUsedAsChild()) {
            createNewNuclearPedigree(&person, &pedigree);
        }
    });
    return nuclearPedigrees;
}

int Pedigrees::getNuclearPedigreeCount() const {
    return nuclearPedigrees != nullptr ? nuclearPedigrees->count : 0;
}

const Pedigrees::NuclearOrigin* Pedigrees::getNuclearOrigin(const std::string& nuclearId) const {
    const auto found = nuclearOrigins.find(nuclearId);
    return found == nuclearOrigins.end() ? nullptr : &found->second;
}

// A converted pre-MAKEPED file keeps the ids it was given.
static std::string inputPersonId(const Person* person) {
    if (person == nullptr) {
        return "0";
    }
    const std::string original = person->getOriginalPersonId();
    return original.empty() ? person->getPersonId() : original;
}

int Pedigrees::getNuclearPersonCount() {
    return getPedigreePersonCount(rootOf(nuclearPedigrees));
}

void Pedigrees::createNewNuclearPedigree(Person* firstChild, Pedigree* pedigree) {
    // A child with either parent given as "0" belongs to no nuclear pedigree and stays unmarked.
    if (firstChild->getMotherId() == "0" || firstChild->getFatherId() == "0") {
        return;
    }
    auto* nuclear = new Pedigree(IntToString(nuclearPedigreeCounter));
    Person* father = pedigree->getPerson(firstChild->getFatherId());
    Person* mother = pedigree->getPerson(firstChild->getMotherId());
    // Marked before the sib search, so the search does not copy the first child a second time.
    firstChild->setUsedAsChild();
    copyPerson(father, nuclear);
    copyPerson(mother, nuclear);
    copyPerson(firstChild, nuclear);
    findSistersAndBrothers(pedigree->getPersonTree()->root, nuclear, firstChild->getFatherId(),
                           firstChild->getMotherId());
    const std::string id = nuclear->getPedigreeId();
    // The origin is recorded only for an inserted pedigree; a rejected one is freed.
    if (nuclearPedigrees->insert(nuclear)) {
        const std::string& original = pedigree->originalPedigreeId;
        nuclearOrigins[id] = {original.empty() ? pedigree->getPedigreeId() : original,
                              inputPersonId(father), inputPersonId(mother)};
    } else {
        delete nuclear;
    }
    // The pedigree counter advances even when the insert fails. Resetting the person counter makes
    // the next pedigree's father 1 again.
    ++nuclearPedigreeCounter;
    nuclearPersonCounter = 1;
}

void Pedigrees::copyPerson(Person* source, Pedigree* target) {
    if (source == nullptr) {
        return;
    }
    // Ids follow the order of copying: the first two copies are taken as the parents, and later
    // ones as children of persons 1 and 2.
    const int number = nuclearPersonCounter++;
    const std::string id = IntToString(number);
    const bool parent = number == 1 || number == 2;
    auto* copy = new Person(target->getPedigreeId(), id, parent ? "0" : "1", parent ? "0" : "2",
                            source->getSex());
    // The parents point to person 3 as their first child, and only person 1 is the proband.
    copy->setFOID(parent ? "3" : "0");
    copy->setNPSID("0");
    copy->setNMSID("0");
    copy->setProbandStatus(number == 1 ? "1" : "0");
    copy->addPhenotypes(copyPhenotypes(source->getPhenotypeTree()));
    copy->addMarkers(copyMarkers(source->getMarkerTree()));
    // This chains the sibs: with children 3, 4 and 5, child 3 points to 4, child 4 to 5, and child
    // 5 keeps "0".
    if (number >= 4) {
        if (Person* previous = target->getPerson(IntToString(number - 1))) {
            previous->setNPSID(id);
            previous->setNMSID(id);
        }
    }
    if (!target->addPerson(copy)) {
        delete copy;
    }
}

// Walks the whole source pedigree in key order, so the sibs after the first child take ids 4, 5,
// ... in that order.
void Pedigrees::findSistersAndBrothers(Person* root, Pedigree* target, const std::string& fatherId,
                                       const std::string& motherId) {
    forEachRecordInOrder(root, [&](Person& person) {
        if (!person.isUsedAsChild() && person.getFatherId() == fatherId &&
            person.getMotherId() == motherId) {
            person.setUsedAsChild();
            copyPerson(&person, target);
        }
    });
}

// Fresh records keep the copy independent of the source tree; a record the new tree rejects is
// freed.
RBTree<Phenotype>* Pedigrees::copyPhenotypes(RBTree<Phenotype>* source) {
    auto* copy = new RBTree<Phenotype>(new Phenotype(), "Master-Nuclear-Phenotype-Tree");
    forEachRecordInOrder(rootOf(source), [copy](const Phenotype& record) {
        auto* phenotype = new Phenotype(record.getName(), record.getValue());
        phenotype->setIndex(record.getIndex());
        if (!copy->insert(phenotype)) {
            delete phenotype;
        }
    });
    return copy;
}

RBTree<Marker>* Pedigrees::copyMarkers(RBTree<Marker>* source) {
    auto* copy = new RBTree<Marker>(new Marker(), "Master-Nuclear-Marker-Tree");
    forEachRecordInOrder(rootOf(source), [copy](const Marker& record) {
        auto* genotype =
            new Marker(record.getIndex(), record.getAllele(0), record.getAllele(1), true);
        genotype->setName(record.getName());
        if (!copy->insert(genotype)) {
            delete genotype;
        }
    });
    return copy;
}
