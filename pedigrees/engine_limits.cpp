// What the engine build cannot take is refused at input: beyond its limits
// the engine programs crash or fail in the middle of an analysis.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "locus.h"
#include "locus_file.h"
#include "marker_info.h"
#include "marker_map.h"
#include "model.h"
#include "pedigrees.h"
#include "utilities.h"

// Prints the refusal with the value and the limit, and always returns false, so a caller can
// return its result directly as "not within the limits".
static bool beyondLimit(const std::string& what, int value, int limit, const std::string& unit) {
    std::cout << "Error: " << what << " has " << value << " " << unit << ", more than the " << limit
              << " the engine build holds" << std::endl;
    return false;
}

bool Pedigrees::checkModelLimits() const {
    // With no model, or a model without a trait locus, there is nothing to hold against the limit
    // and the check passes. For example, 4 liability classes against a limit of 3 print the
    // message and give false.
    const Locus* trait = model != nullptr ? model->getLocus() : nullptr;
    if (trait == nullptr || trait->numberOfLiabClasses <= engineLimits.liabilityClasses) {
        return true;
    }
    return beyondLimit("The disease model of model file " + modelFileName,
                       trait->numberOfLiabClasses, engineLimits.liabilityClasses,
                       "liability classes");
}

// The ids of a pedigree as the pedigree file gives them: the original one in
// a converted file.
static std::string filePedigreeId(const Pedigree& pedigree) {
    // An empty original id means the pedigree was not converted, so its own id is the one the file
    // shows.
    return pedigree.originalPedigreeId.empty() ? pedigree.getPedigreeId()
                                               : pedigree.originalPedigreeId;
}

static std::string filePersonId(const Person* person) {
    if (person == nullptr) {
        // A missing parent prints as "0", the id the pedigree file uses for an absent parent.
        return "0";
    }
    const std::string original = person->getOriginalPersonId();
    return original.empty() ? person->getPersonId() : original;
}

namespace {

// The children of one couple of a pedigree: the couple that the engine
// takes as a nuclear family.
struct Couple {
    // The parents as getPerson returns them for the couple's ids; filePersonId prints them.
    const Person* father = nullptr;
    const Person* mother = nullptr;
    // How many children in key order name this father and mother.
    int children = 0;
};

// What the engine receives of the pedigrees: its pedigrees and persons, in
// the whole pedigrees and in the nuclear families that a nuclear run makes
// of them (one per couple, the parents and their children).
struct EngineFileSizes {
    int pedigrees = 0;
    int persons = 0;
    // One nuclear family per couple; a person who is a parent in two couples, or a child in one
    // and a parent in another, is counted in each.
    int nuclearPedigrees = 0;
    int nuclearPersons = 0;
};

}  // namespace

// The couples of a pedigree in the order of their first child.
static std::vector<Couple> couplesOf(const Pedigree& pedigree) {
    std::vector<Couple> couples;
    // Maps the (father id, mother id) pair to the couple's position in couples, so each pair gets
    // one entry and the vector keeps the order of first children.
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    forEachRecordInOrder(pedigree.getPersonTree()->root, [&](const Person& child) {
        // A child with either id "0" belongs to no couple. For example, children A(F1,M1),
        // B(F2,M2) and C(F1,M1) give the couples F1×M1 with 2 children, then F2×M2 with 1.
        if (child.getFatherId() == "0" || child.getMotherId() == "0") {
            return;
        }
        const auto [found, added] =
            index.emplace(std::make_pair(child.getFatherId(), child.getMotherId()), couples.size());
        if (added) {
            couples.push_back({pedigree.getPerson(child.getFatherId()),
                               pedigree.getPerson(child.getMotherId()), 0});
        }
        // found points at the existing entry when the pair was already there, so a later child
        // only adds to its couple's count.
        ++couples[found->second].children;
    });
    return couples;
}

static bool beyondPedigreeLimit(const std::string& pedigreeFileName, const std::string& what,
                                int value, int limit, const std::string& unit) {
    // Adds the pedigree file's name to what is refused, then refuses as beyondLimit does.
    return beyondLimit(what + " of pedigree file " + pedigreeFileName, value, limit, unit);
}

// Each pedigree against the limits of one pedigree: a larger one crashes
// the engine or is read wrong, before the engine's own checks.
bool Pedigrees::checkPedigreeLimits() const {
    if (pedigreeTree == nullptr) {
        return true;
    }
    // Once one pedigree is refused, within stays false and the later pedigrees are skipped, so
    // only one message is printed.
    bool within = true;
    forEachRecordInOrder(pedigreeTree->root, [&](const Pedigree& pedigree) {
        if (!within || pedigree.getPersonTree() == nullptr) {
            return;
        }
        const std::string id = filePedigreeId(pedigree);
        const std::vector<Couple> couples = couplesOf(pedigree);
        // With equal counts max_element keeps the first, so the couple named is the earliest by
        // first child. A pedigree without couples gives end() and skips the children check.
        const auto largest = std::max_element(
            couples.begin(), couples.end(),
            [](const Couple& a, const Couple& b) { return a.children < b.children; });
        if (largest != couples.end() && largest->children > engineLimits.children) {
            within = beyondPedigreeLimit(pedigreeFileName,
                                         "The couple of father " + filePersonId(largest->father) +
                                             " and mother " + filePersonId(largest->mother) +
                                             " in pedigree " + id,
                                         largest->children, engineLimits.children, "children");
            // The children limit is checked before the person count, so a pedigree beyond both is
            // reported for its children.
            return;
        }
        const int persons = pedigree.getPersonTree()->count;
        if (persons > engineLimits.pedigreePersons) {
            within = beyondPedigreeLimit(pedigreeFileName, "Pedigree " + id, persons,
                                         engineLimits.pedigreePersons, "persons");
        }
    });
    return within;
}

static EngineFileSizes engineFileSizes(const RBTree<Pedigree>* pedigrees) {
    // All counts stay zero when there are no pedigrees.
    EngineFileSizes sizes;
    if (pedigrees == nullptr) {
        return sizes;
    }
    forEachRecordInOrder(pedigrees->root, [&](const Pedigree& pedigree) {
        // A pedigree without a person tree still counts as a pedigree but adds no persons.
        ++sizes.pedigrees;
        if (pedigree.getPersonTree() == nullptr) {
            return;
        }
        sizes.persons += pedigree.getPersonTree()->count;
        for (const Couple& couple : couplesOf(pedigree)) {
            ++sizes.nuclearPedigrees;
            // Each nuclear family holds its two parents and its children. For example, a pedigree
            // of 5 persons whose couples have 3 and 1 children counts as 1 pedigree of 5 persons,
            // or as 2 nuclear pedigrees of 5 + 3 = 8 persons.
            sizes.nuclearPersons += 2 + couple.children;
        }
    });
    return sizes;
}

bool Pedigrees::checkEngineFileLimits(bool nuclear) const {
    const EngineFileSizes sizes = engineFileSizes(pedigreeTree);
    const std::string what =
        nuclear ? "The nuclear run (--nuclear) of pedigree file " + pedigreeFileName
                : "Pedigree file " + pedigreeFileName;
    // Case and control singletons go to the engine as pedigrees of their own.
    const std::string withSingletons = caseSingletonCount + controlSingletonCount > 0
                                           ? " with its case and control singletons"
                                           : "";
    // The nuclear flag picks the nuclear counts both for the test and for the message.
    const int pedigrees = nuclear ? sizes.nuclearPedigrees : sizes.pedigrees;
    const int persons = nuclear ? sizes.nuclearPersons : sizes.persons;
    // Pedigrees are tested before persons, so only the first count beyond its limit is reported.
    if (pedigrees > engineLimits.pedigrees) {
        return beyondLimit(what + withSingletons, pedigrees, engineLimits.pedigrees, "pedigrees");
    }
    if (persons > engineLimits.persons) {
        return beyondLimit(what + withSingletons, persons, engineLimits.persons, "persons");
    }
    return true;
}

bool Pedigrees::checkEngineLimits() const {
    // The checks run in a fixed order (each pedigree, the whole file counted as whole pedigrees,
    // marker alleles, the model, the locus file), and the first refusal ends the check.
    if (!checkPedigreeLimits() || !checkEngineFileLimits(false)) {
        return false;
    }
    // Alleles rarer than the merging threshold are merged first: the count
    // the engine gets is the one after merging.
    for (int i = 0; i < markerCount && markerInfo != nullptr; ++i) {
        const std::string index = IntToString(i);
        const MarkerInfo* info = markerInfo->find(index);
        // An index without marker information is skipped.
        if (info != nullptr && info->getAlleleCount() > engineLimits.alleles) {
            return beyondLimit("Marker " + markerMap->getMarkerName(index) + " of pedigree file " +
                                   pedigreeFileName + " (rare alleles merged)",
                               info->getAlleleCount(), engineLimits.alleles, "alleles");
        }
    }
    if (!checkModelLimits()) {
        return false;
    }
    // Without a locus file, passing the model check is enough.
    if (linkageLocusFile == nullptr) {
        return true;
    }
    // An empty file name means the locus file was built from the model rather than read.
    const std::string source = linkageLocusFileName.empty()
                                   ? std::string("The LINKAGE locus file made from the model")
                                   : "The LINKAGE locus file " + linkageLocusFileName;
    for (int p = 0; p < linkageLocusFile->getNumberOfLoci(); ++p) {
        const Locus* locus = linkageLocusFile->getLocus(p);
        if (locus == nullptr) {
            continue;
        }
        // Loci are numbered from 1 in the message, so index p is shown as p + 1.
        const std::string what = source + ": locus " + IntToString(p + 1);
        // Only numbered-allele loci are held to the allele limit, and only affection loci to the
        // liability class limit. Loci of any other type pass.
        if (locus->type == Locus::numberedAllelesType &&
            locus->numberOfAlleles > engineLimits.alleles) {
            return beyondLimit(what, locus->numberOfAlleles, engineLimits.alleles, "alleles");
        }
        if (locus->type == Locus::affectionType &&
            locus->numberOfLiabClasses > engineLimits.liabilityClasses) {
            return beyondLimit(what, locus->numberOfLiabClasses, engineLimits.liabilityClasses,
                               "liability classes");
        }
    }
    return true;
}

// The allele as the numbered-allele locus of count alleles declares it:
// 1 .. count, written without sign or leading zeros.
static bool isDeclaredAllele(const std::string& allele, int count) {
    // Refuses the empty string, any non-digit (so "+3" and "-1"), a leading zero (so "0" and
    // "07"), and more than 9 digits, so that stoi cannot overflow an int. With count 4, "3" passes
    // while "5" and "03" fail.
    if (allele.empty() || allele.size() > 9 || allele[0] == '0' ||
        !std::all_of(allele.begin(), allele.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::stoi(allele) <= count;
}

namespace {

// A genotype allele that the locus file does not declare.
struct UndeclaredAllele {
    const Person* person = nullptr;
    std::string markerIndex;
    std::string allele;
    // The allele count of the marker's locus, given in the message as the range 1 to declared.
    int declared = 0;
};

}  // namespace

// The ids of the person as the pedigree file gives them: the original ones
// in a converted file.
static std::pair<std::string, std::string> fileIds(const Person& person, bool converted) {
    // A converted file is matched and reported by the person's original pedigree and person ids.
    return converted ? std::make_pair(person.originalPedigreeId, person.getOriginalPersonId())
                     : std::make_pair(person.getPedigreeId(), person.getPersonId());
}

bool Pedigrees::checkDeclaredAlleles() const {
    if (linkageLocusFile == nullptr || pedigreeTree == nullptr) {
        return true;
    }
    // -1 marks a marker without a numbered-allele locus, and such markers are skipped below.
    // std::max keeps the size non-negative.
    std::vector<int> declared(static_cast<std::size_t>(std::max(markerCount, 0)), -1);
    for (int i = 0; i < markerCount; ++i) {
        const Locus* locus = linkageLocusFile->getMarkerLocus(IntToString(i));
        if (locus != nullptr && locus->type == Locus::numberedAllelesType) {
            declared[static_cast<std::size_t>(i)] = locus->numberOfAlleles;
        }
    }
    // The earliest person of the file that carries such an allele is
    // named; the walk finds the persons in key order.
    std::vector<UndeclaredAllele> found;
    forEachPersonInOrder(pedigreeTree->root, [&](const Pedigree&, const Person& person) {
        for (int i = 0; i < markerCount; ++i) {
            const int count = declared[static_cast<std::size_t>(i)];
            // Persons without a genotype at the marker are skipped.
            const Marker* genotype = count < 0 ? nullptr : person.getMarker(IntToString(i));
            if (genotype == nullptr) {
                continue;
            }
            for (const std::string& allele : genotype->alleles) {
                if (!isDeclaredAllele(allele, count)) {
                    found.push_back({&person, IntToString(i), allele, count});
                    // Returning ends this person's markers, so each person adds at most one entry:
                    // the lowest marker index, and its first bad allele there.
                    return;
                }
            }
        }
    });
    if (found.empty()) {
        return true;
    }
    // Key order need not be file order, so the file is read again and each (pedigree id, person
    // id) is mapped to its line. emplace keeps the first line when a pair repeats.
    std::map<std::pair<std::string, std::string>, int> lineOf;
    std::ifstream in(pedigreeFileName);
    std::vector<ColumnLine> lines;
    std::string ignored;
    readColumnLines(in, lines, ignored);
    for (const ColumnLine& line : lines) {
        if (line.columns.size() >= 2) {
            lineOf.emplace(std::make_pair(line.columns[0], line.columns[1]), line.number);
        }
    }
    int firstLine = 0;
    const UndeclaredAllele* first = &found.front();
    for (const UndeclaredAllele& undeclared : found) {
        const auto line = lineOf.find(fileIds(*undeclared.person, convertedLinkageFormat));
        // Keeps the entry with the smallest line number, which is the earliest person in the file.
        if (line != lineOf.end() && (firstLine == 0 || line->second < firstLine)) {
            firstLine = line->second;
            first = &undeclared;
        }
    }
    const auto [pedigreeId, personId] = fileIds(*first->person, convertedLinkageFormat);
    std::cout << "Error: Pedigree file " << pedigreeFileName << ", line " << firstLine
              << ": allele " << first->allele << " of person " << personId << " of pedigree "
              << pedigreeId << " at marker " << markerMap->getMarkerName(first->markerIndex)
              << " is not declared by the LINKAGE locus file " << linkageLocusFileName
              << ", whose locus of that marker has the alleles 1 to " << first->declared
              << ": with --freq u the allele frequencies are the file's" << std::endl;
    return false;
}

bool Pedigrees::checkCarriedAllelesHaveFrequencies() const {
    if (linkageLocusFile == nullptr || pedigreeTree == nullptr) {
        return true;
    }
    for (int i = 0; i < markerCount; ++i) {
        const std::string index = IntToString(i);
        const Locus* locus = linkageLocusFile->getMarkerLocus(index);
        if (locus == nullptr || locus->type != Locus::numberedAllelesType) {
            continue;
        }
        const std::vector<double>& frequencies = locus->alleleFrequencies;
        // Index k holds the frequency of allele k + 1. Each allele whose frequency is not above 0
        // is searched for a carrier.
        for (std::size_t k = 0; k < frequencies.size(); ++k) {
            if (frequencies[k] > 0.0) {
                continue;
            }
            // Genotype alleles are compared as strings, so only the plain decimal form of k + 1
            // matches.
            const std::string allele = IntToString(static_cast<int>(k) + 1);
            const Person* carrier = nullptr;
            forEachPersonInOrder(pedigreeTree->root, [&](const Pedigree&, const Person& person) {
                const Marker* genotype = person.getMarker(index);
                if (genotype != nullptr &&
                    std::find(genotype->alleles.begin(), genotype->alleles.end(), allele) !=
                        genotype->alleles.end()) {
                    carrier = &person;
                }
                // Returns false from the first carrier on, which asks the walk to stop there, so
                // carrier stays the first one in key order.
                return carrier == nullptr;
            });
            if (carrier != nullptr) {
                const auto [pedigreeId, personId] = fileIds(*carrier, convertedLinkageFormat);
                std::cout << "Error: LINKAGE locus file " << linkageLocusFileName << ", line "
                          << locus->frequencyLine << ": allele " << allele << " of marker "
                          << markerMap->getMarkerName(index) << " has frequency 0, but person "
                          << personId << " of pedigree " << pedigreeId << " in pedigree file "
                          << pedigreeFileName
                          << " carries it: with --freq u the allele frequencies are the file's"
                          << std::endl;
                // Only the first carried zero-frequency allele, of the lowest marker, is reported.
                return false;
            }
        }
    }
    return true;
}
