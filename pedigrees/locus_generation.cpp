// The LINKAGE locus model of a run: the disease model (read or default) as the
// first locus, then one numbered-allele locus per marker with allele
// frequencies estimated from the pedigree data.
#include <algorithm>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "locus.h"
#include "locus_file.h"
#include "marker_info.h"
#include "marker_map.h"
#include "model.h"
#include "pedigrees.h"
#include "utilities.h"

bool Pedigrees::readModelFile(const std::string& fileName) {
    modelFileName = fileName;
    delete model;
    model = new Model();
    if (!model->readModelFile(fileName) || !checkModelLimits()) {
        delete model;
        model = nullptr;
        return false;
    }
    return true;
}

namespace {

// How many markers the founder fallback names before it only counts them.
constexpr std::size_t namedMarkers = 5;

// The marker-information group whose frequencies the code selects; empty for
// "u" (no frequencies) and for a code the program does not know.
std::string frequencyGroup(const std::string& code) {
    if (code == "a") {
        return "all";
    }
    if (code == "f") {
        return "founders";
    }
    return "";
}

// The names, in map order, of the markers with an allele that no typed
// founder carries.
std::vector<std::string> markersLackingFounderAlleles(const Pedigrees& store) {
    std::vector<std::string> names;
    for (int i = 0; i < store.markerCount; ++i) {
        const std::string index = IntToString(i);
        const MarkerInfo* info = store.getMarkerInfo()->find(index);
        if (info != nullptr && !info->hasFoundersAllAlleles()) {
            names.push_back(store.getMarkerMap()->getMarkerName(index));
        }
    }
    return names;
}

// "M1, M2 and 3 more": the first few names and how many are left unnamed.
std::string firstNames(const std::vector<std::string>& names) {
    std::string text;
    const std::size_t shown = std::min(names.size(), namedMarkers);
    for (std::size_t i = 0; i < shown; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > shown) {
        text += " and " + IntToString(static_cast<int>(names.size() - shown)) + " more";
    }
    return text;
}

// The group of the store's frequency code. Founder frequencies of a marker
// with an allele no typed founder carries would give that allele 0, so then
// every marker takes the frequencies of all persons, with a warning that
// names those markers.
std::string markerFrequencyGroup(const Pedigrees& store) {
    if (store.frequencyType != "f") {
        return frequencyGroup(store.frequencyType);
    }
    const std::vector<std::string> lacking = markersLackingFounderAlleles(store);
    if (lacking.empty()) {
        return "founders";
    }
    std::cout << std::endl
              << "Warning: All alleles are not found from founders" << std::endl
              << "...using allele frequencies from all" << std::endl
              << "(" << lacking.size() << (lacking.size() == 1 ? " marker has" : " markers have")
              << " alleles that no typed founder carries: " << firstNames(lacking) << ")"
              << std::endl;
    return "all";
}

// The marker's numbered-allele locus with the alleles the data hold, in the
// order of their new names, and their frequencies in the group (none when
// the group is empty); null when the marker has no record.
Locus* countedMarkerLocus(const Pedigrees& store, int i, const std::string& group) {
    const std::string markerIndex = IntToString(i);
    const MarkerInfo* info = store.getMarkerInfo()->find(markerIndex);
    if (info == nullptr) {
        return nullptr;
    }
    const int alleleCount = info->getAlleleCount();
    auto* locus = new Locus(IntToString(i + 1), Locus::numberedAllelesType, alleleCount);
    if (!group.empty()) {
        std::vector<double> frequencies(static_cast<std::size_t>(alleleCount));
        for (int j = 0; j < alleleCount; ++j) {
            frequencies[static_cast<std::size_t>(j)] = info->getAlleleFreq(j, group);
        }
        locus->addAlleleFrequencies(frequencies);
    }
    locus->setName(store.getMarkerMap()->getMarkerName(markerIndex));
    return locus;
}

}  // namespace

bool Pedigrees::makeLinkageLocusFile() {
    if (model == nullptr) {
        model = new Model();
        model->makeModel();
    }
    std::cout << "Generating LINKAGE locus file ";
    if (markerCount == 0 || !pedigreeFileRead) {
        std::cout << "...failed" << std::endl;
        return false;
    }
    if (frequencyType != "a" && frequencyType != "f" && frequencyType != "u") {
        std::cout << "...failed" << std::endl
                  << "Unknown allele frequency code " << frequencyType << " (use a, f or u)"
                  << std::endl;
        return false;
    }

    std::vector<int> locusOrder(static_cast<std::size_t>(markerCount) + 1);
    std::iota(locusOrder.begin(), locusOrder.end(), 1);
    // A locus file read in part before its reader failed must not lend its
    // header, order or loci to the generated one.
    delete linkageLocusFile;
    linkageLocusFile = LinkageLocusFile::engineDatafile(LinkageLocusFile::mlinkProgram,
                                                        model->sexLinked, locusOrder)
                           .release();

    if (model->getLocus() != nullptr) {
        linkageLocusFile->addLocus(new Locus(model->getLocus()));
    }
    linkageLocusFile->addRecombinationFraction(0.5);

    const std::string group = markerFrequencyGroup(*this);
    for (int i = 0; i < markerCount; ++i) {
        const std::string markerIndex = IntToString(i);
        if (i > 0) {
            linkageLocusFile->addRecombinationFraction(
                markerMap->getRecombinationFractionBetweenWithIndex(IntToString(i - 1),
                                                                    markerIndex));
        }
        if (Locus* locus = countedMarkerLocus(*this, i, group)) {
            linkageLocusFile->addLocus(locus);
        }
    }

    linkageLocusFile->setRecombinationVaried(0);
    linkageLocusFile->setIncrement(0.1);
    linkageLocusFile->setFinishingValue(0.45);
    linkageLocusFile->setMarkerMap(markerMap);

    std::cout << "...done" << std::endl;
    return true;
}

bool Pedigrees::useCountedMarkerFrequencies() {
    if (linkageLocusFile == nullptr || markerInfo == nullptr) {
        return false;
    }
    const std::string group = markerFrequencyGroup(*this);
    if (group.empty()) {
        std::cout << "Error: Unknown allele frequency code " << frequencyType << " (use a, f or u)"
                  << std::endl;
        return false;
    }
    // The file's alleles are numbered as it declares them, the data's
    // renumbered: only counted frequencies belong to the alleles the engine
    // gets, and only the alleles the data hold enter its locus.
    std::vector<Locus*>& loci = linkageLocusFile->loci;
    for (int i = 0; i < markerCount; ++i) {
        const auto place =
            std::find(loci.begin(), loci.end(), linkageLocusFile->getMarkerLocus(IntToString(i)));
        if (place == loci.end()) {
            continue;
        }
        if (Locus* counted = countedMarkerLocus(*this, i, group)) {
            delete *place;
            *place = counted;
        }
    }
    std::cout << "(Marker allele frequencies counted among "
              << (group == "founders" ? "founders" : "all typed persons")
              << ", not taken from the LINKAGE locus file " << linkageLocusFileName << ")"
              << std::endl;
    return true;
}
