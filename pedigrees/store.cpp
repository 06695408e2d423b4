// The store's frame: owned objects, the small accessors, the person-counting
// walk and the id lookups between converted and original ids.
#include <algorithm>

#include "locus_file.h"
#include "marker_info.h"
#include "marker_map.h"
#include "model.h"
#include "pedigrees.h"

// Owns one store's pedigree tree, marker maps, marker-info trees and derived pedigree sets, and
// frees them on destruction. The constructor gives each tree a new default record and a name. The
// destructor first frees the case and control dummies that pedigreeTree does not hold, then the
// owned objects. setMarkerMap swaps or lends the map and keeps markerCount in step. The id lookups
// scan pedigreeTree linearly, mapping converted ids to input ids and back.
Pedigrees::Pedigrees()
    : markerMap(new MarkerMap()),
      pedigreeTree(new RBTree<Pedigree>(new Pedigree(), "Master-Tree")),
      linkageLocusFile(new LinkageLocusFile()),
      markerInfo(new RBTree<MarkerInfo>(new MarkerInfo(), "markersinfo")),
      tdtMarkerInfo(new RBTree<MarkerInfo>(new MarkerInfo(), "tdtmarkersinfo")),
      hrrMarkerInfo(new RBTree<MarkerInfo>(new MarkerInfo(), "hrrarkersinfo")),
      sibPairMarkerInfo(new RBTree<MarkerInfo>(new MarkerInfo(), "sibpairmarkersinfo")),
      caseMarkerMap(new MarkerMap()),
      controlMarkerMap(new MarkerMap()) {}

Pedigrees::~Pedigrees() {
    // The case and control vectors only point into pedigreeTree once merged;
    // dummy pedigrees that were never merged are still this store's to free.
    for (const std::vector<Pedigree*>* dummies : {&casePedigrees, &controlPedigrees}) {
        for (Pedigree* dummy : *dummies) {
            // A dummy counts as merged only when the tree holds this very pointer under its key;
            // another pedigree of the same key, or no tree at all, leaves the dummy to be freed
            // here.
            if (pedigreeTree == nullptr || pedigreeTree->find(dummy->key) != dummy) {
                delete dummy;
            }
        }
    }
    delete pedigreeTree;
    delete markerMap;
    delete markerInfo;
    delete hrrMarkerInfo;
    delete tdtMarkerInfo;
    delete sibPairMarkerInfo;
    // Deleting a null pointer does nothing, so a derived set that was never built needs no check.
    delete hrrPedigrees;
    delete tdtPedigrees;
    delete sibPairPedigrees;
    delete caseMarkerMap;
    delete controlMarkerMap;
    delete nuclearPedigrees;
    delete model;
    delete linkageLocusFile;
}

std::vector<std::string> Pedigrees::getPhenotypeNames() const {
    return phenotypeNames;
}

bool Pedigrees::isPhenotypeRead(const std::string& phenotypeName) const {
    return std::find(phenotypeNames.begin(), phenotypeNames.end(), phenotypeName) !=
           phenotypeNames.end();
}

void Pedigrees::setMarkerMap(MarkerMap* map) {
    // A null map detaches the current one without deleting it, so the caller keeps ownership, and
    // markerCount drops to 0.
    if (map == nullptr) {
        // The converter takes back the map it lent to a temporary store.
        markerMap = nullptr;
        markerCount = 0;
        return;
    }
    // Passing the current map again must not delete it, so only a different map frees the old one;
    // either way markerCount is reread from the map.
    if (map != markerMap) {
        delete markerMap;
        markerMap = map;
    }
    markerCount = markerMap->getMarkerCount();
}

MarkerMap* Pedigrees::getMarkerMap() const {
    return markerMap;
}

int Pedigrees::getPedigreePersonCount(const Pedigree* root) {
    int persons = 0;
    forEachRecordInOrder(root, [&persons](const Pedigree& pedigree) {
        // A pedigree without a person tree adds nothing.
        if (const RBTree<Person>* tree = pedigree.getPersonTree()) {
            persons += tree->count;
        }
    });
    return persons;
}

int Pedigrees::getPedigreePersonCount() {
    return getPedigreePersonCount(rootOf(pedigreeTree));
}

std::string Pedigrees::getOrigPedigreeID(const std::string& pedigreeId) {
    // The first record with this converted id supplies its original id; no match gives an empty
    // string.
    const Pedigree* found = firstRecordInOrder(rootOf(pedigreeTree), [&](const Pedigree& pedigree) {
        return pedigree.getPedigreeId() == pedigreeId;
    });
    return found != nullptr ? found->originalPedigreeId : std::string();
}

std::string Pedigrees::getInputPedigreeId(const std::string& pedigreeId) {
    const std::string original = getOrigPedigreeID(pedigreeId);
    // An empty lookup result falls back to the id as given.
    return original.empty() ? pedigreeId : original;
}

std::string Pedigrees::getNewPedigreeID(const std::string& originalPedigreeId) {
    // The reverse scan: the first record whose original id matches gives its converted id, else an
    // empty string.
    const Pedigree* found = firstRecordInOrder(rootOf(pedigreeTree), [&](const Pedigree& pedigree) {
        return pedigree.originalPedigreeId == originalPedigreeId;
    });
    return found != nullptr ? found->getPedigreeId() : std::string();
}

std::string Pedigrees::getNewPersonID(const std::string& originalPedigreeId,
                                      const std::string& originalPersonId) {
    // The original pedigree id is mapped to the converted one, which keys a direct find; no tree
    // or no pedigree returns empty before any person scan.
    const std::string newPedigreeId = getNewPedigreeID(originalPedigreeId);
    const Pedigree* pedigree =
        pedigreeTree != nullptr ? pedigreeTree->find(newPedigreeId) : nullptr;
    if (pedigree == nullptr) {
        return {};
    }
    const Person* found = firstRecordInOrder(
        rootOf(pedigree->getPersonTree()),
        [&](const Person& person) { return person.getOriginalPersonId() == originalPersonId; });
    return found != nullptr ? found->getPersonId() : std::string();
}
