// The haplotype-relative-risk driver: marker and phenotype selection, the
// trio sets of the store, the counting of case and control genotypes and the
// console table.
#include "hrr.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <utility>

#include "hrr_trio.h"
#include "marker_info.h"
#include "marker_map.h"
#include "mlink.h"
#include "pedigrees.h"
#include "utilities.h"

// The store's selection list wins even when a name is given, and it replaces the whole of
// selected. An empty name takes every marker of the map. Otherwise the name must be in the map.
bool Hrr::selectMarkers(const std::string& markerName, std::vector<std::string>& selected) const {
    const MarkerMap* map = pedigrees->getMarkerMap();
    if (!pedigrees->onlyMarkerNames.empty()) {
        selected = pedigrees->onlyMarkerNames;
        return true;
    }
    if (markerName.empty()) {
        for (int index = 0; index < map->getMarkerCount(); ++index) {
            // Markers are fetched by their index as a string, "0" up to count - 1, so the names
            // come out in map order.
            selected.push_back(map->getMarkerName(IntToString(index)));
        }
        return true;
    }
    if (map->getMarkerWithName(markerName) == nullptr) {
        reportUnknownMarker(*pedigrees, markerName);
        // On an unknown name, selected is left untouched, and run stops before printing anything.
        return false;
    }
    selected.push_back(markerName);
    return true;
}

bool Hrr::selectPhenotypes(const std::string& phenotypeName,
                           std::vector<std::string>& selected) const {
    // The liability class belongs to the trait beside it and is never analysed.
    const std::vector<std::string> names = pedigrees->getTraitPhenotypeNames();
    if (phenotypeName.empty()) {
        selected = names;
        return true;
    }
    // A linear search over the trait names; an unknown name is reported and ends the run with
    // false.
    if (std::find(names.begin(), names.end(), phenotypeName) == names.end()) {
        reportUnknownPhenotype(*pedigrees, phenotypeName);
        return false;
    }
    selected.push_back(phenotypeName);
    return true;
}

static void printHeader() {
    // The widths 20 and 15 match the marker column and the hrrPValueField cells of each row
    // printed in analyseMarker.
    std::cout << std::right << std::setw(20) << "Marker" << std::setw(15) << "Allele-based"
              << std::setw(15) << "Allele-based" << std::setw(15) << "Genotype-based"
              << std::setw(15) << "Genotype-based"
              << "\n"
              << std::setw(20) << " " << std::setw(15) << "randomized" << std::setw(15)
              << "theoretical" << std::setw(15) << "randomized" << std::setw(15) << "theoretical"
              << std::endl;
}

bool Hrr::run(const std::string& markerName, const std::string& phenotypeName) {
    std::vector<std::string> markers;
    std::vector<std::string> selectedPhenotypes;
    // Both selections finish before any output, so a bad marker or phenotype name prints only its
    // report.
    if (!selectMarkers(markerName, markers) ||
        !selectPhenotypes(phenotypeName, selectedPhenotypes)) {
        return false;
    }
    std::cout << "\nHaplotype Relative Risk" << std::endl;
    for (const std::string& phenotype : selectedPhenotypes) {
        std::cout << "Phenotype: " << phenotype << std::endl;
        auto results = std::make_unique<HrrPhenotype>(phenotype);
        printHeader();
        for (const std::string& marker : markers) {
            analyseMarker(phenotype, marker, *results);
        }
        phenotypeNames.push_back(phenotype);
        // A phenotype already stored under this name has its results replaced, while
        // phenotypeNames gains another entry.
        phenotypes[phenotype] = std::move(results);
        std::cout << std::endl;
    }
    return true;
}

void Hrr::analyseMarker(const std::string& phenotype, const std::string& marker,
                        HrrPhenotype& results) {
    // Names from the store's selection list are not checked against the map, so one can be missing
    // here; such a marker gets no row and no record.
    const Marker* entry = pedigrees->getMarkerMap()->getMarkerWithName(marker);
    if (entry == nullptr) {
        return;
    }
    const std::string index = entry->getIndex();
    const RBTree<Pedigree>* trios = pedigrees->createHrrPedigreesForMarker(phenotype, index);
    const RBTree<MarkerInfo>* trioInfo = pedigrees->getHrrMarkerInfo();
    const MarkerInfo* info = trioInfo != nullptr ? trioInfo->find(index) : nullptr;
    // Without marker info the record has no alleles and so no genotype names to count under.
    currentMarker = std::make_unique<HrrMarker>(
        index, info != nullptr ? info->getAlleles() : std::vector<Allele*>{});
    currentMarker->quiet = quiet;
    // Every trio of the tree is offered to countTrio, which fills currentMarker.
    forEachRecordInOrder(trios->root, [&](const Pedigree& trio) { countTrio(trio, phenotype); });
    // Without a counted trio there is nothing to test: p-values of 1 would
    // read as "tested, no association".
    if (!currentMarker->analysed()) {
        std::cout << std::right << std::setw(20) << marker << "   " << hrrNotAnalysedText
                  << std::endl;
        results.addHrrMarker(index, std::move(currentMarker));
        return;
    }

    const bool verbose = pedigrees->verbose;
    currentMarker->countLRT("allele", currentMarker->getCaseCountsForAlleles(),
                            currentMarker->getControlCountsForAlleles());
    if (verbose) {
        std::cout << "...done" << std::endl << "Counting genotype based LRT for marker: " << marker;
    }
    currentMarker->countLRT("genotype", currentMarker->getCaseCountsForGenotypes(),
                            currentMarker->getControlCountsForGenotypes());
    if (verbose) {
        std::cout << "...done" << std::endl << "Randomizing marker : " << marker << std::endl;
    }
    // This fills the four p-values that the row below prints, so it must come before the row.
    currentMarker->Randomize();
    // The row overwrites the progress line.
    std::cout << std::right << std::setw(20) << marker
              << hrrPValueField(currentMarker->alleleRandomizedPValue)
              << hrrPValueField(currentMarker->alleleTheoreticalPValue)
              << hrrPValueField(currentMarker->genotypeRandomizedPValue)
              << hrrPValueField(currentMarker->genotypeTheoreticalPValue) << std::endl;
    // addHrrMarker keeps the first record under an index, so a marker selected twice prints two
    // rows but keeps only its first record.
    results.addHrrMarker(index, std::move(currentMarker));
}

// An affected child typed with both parents gives its genotype as a case and
// the untransmitted alleles as a control; a Mendelian error gives neither.
void Hrr::countTrio(const Pedigree& trio, const std::string& phenotypeName) {
    // Outside analyseMarker there is no record to count into, so a trio is ignored.
    if (currentMarker == nullptr) {
        return;
    }
    // The persons are passed by keys "3", "2", "1", in the order countableHrrTrio takes them.
    const std::optional<CountedTrio> counted =
        countableHrrTrio(trio.getPerson("3"), trio.getPerson("2"), trio.getPerson("1"),
                         phenotypeName, currentMarker->markerIndex);
    if (!counted) {
        return;
    }
    const auto& [child, control] = *counted;
    // A set, so a pedigree counted at several markers or phenotypes counts once; the report
    // multiplies this size by 3 for persons.
    countedPedigrees.insert(trio.key);
    HrrMarker& record = *currentMarker;
    // Each trio adds one genotype and two alleles to each side, so the allele totals are twice the
    // genotype totals. The name is order-free: with alleles [A, C], the pair (C, A) counts as
    // "A/C".
    record.addCaseCountForGenotype(record.getGenotypeName(child.first, child.second));
    record.addCaseAlleleCount(child.first);
    record.addCaseAlleleCount(child.second);
    record.addControlCountForGenotype(record.getGenotypeName(control.first, control.second));
    record.addControlAlleleCount(control.first);
    record.addControlAlleleCount(control.second);
}
