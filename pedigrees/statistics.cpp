// The report header of the linkage program's files, the Hardy-Weinberg
// genotype statistics, the counters behind the pedigree statistics and the
// statistics files written before any analysis.
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>

#include "file.h"
#include "locus.h"
#include "locus_file.h"
#include "marker_info.h"
#include "marker_map.h"
#include "pedigrees.h"
#include "probability.h"
#include "text_files.h"
#include "utilities.h"

namespace {

// Quiet NaN marks a share that cannot be computed, such as a division by zero persons; fixedText
// prints it as "NaN" instead of a number.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
// Returned by getHeterozygosity and getPolymorphismInformationContent when a marker has no record
// or no alleles. It prints through fixedText with five digits as "-1.10000".
constexpr double UNKNOWN_MARKER_STATISTIC = -1.1;
// The group keys under which genotype counts, frequencies and expected counts are stored. Index 0
// is "all" and index 1 is "founders"; the width arrays of the tables follow the same order.
const char* const GROUPS[] = {"all", "founders"};
// Width of the observed-count column of each group in the genotype table.
constexpr int OBSERVED_WIDTHS[] = {7, 15};

// Only a person with both parent ids "0" counts as a founder; a person with one known parent does
// not.
bool isFounder(const Person& person) {
    return person.getFatherId() == "0" && person.getMotherId() == "0";
}

// A person counts as genotyped at a marker only if a Marker is stored under that index. Singleton
// genotypes with missing alleles are skipped when read, so those singletons count as untyped here.
bool isGenotyped(const Person& person, const std::string& index) {
    return person.getMarker(index) != nullptr;
}

// Counts the person's genotype at the marker into the genotype it matches.
// A loop breaker's genotype counts once, as its alleles do.
void countGenotype(const Pedigree& pedigree, const Person& person, Genotype* genotype,
                   const std::string& index) {
    // No count is made without a genotype class, without the person's genotype at this index, or
    // for a loop breaker copy that is not counted.
    const Marker* marker = person.getMarker(index);
    if (genotype == nullptr || marker == nullptr || isUncountedLoopBreakerCopy(person, pedigree)) {
        return;
    }
    const std::string a = marker->getAllele(0);
    const std::string b = marker->getAllele(1);
    // Allele order is ignored, so a person typed 2/1 is counted toward the class 1/2.
    const bool matches = (a == genotype->allele1 && b == genotype->allele2) ||
                         (a == genotype->allele2 && b == genotype->allele1);
    if (matches) {
        genotype->addGenotypeCount("all");
        // Every founder is counted in both groups, so the founders' count of a class never exceeds
        // its count in "all".
        if (isFounder(person)) {
            genotype->addGenotypeCount("founders");
        }
    }
}

// Fixed notation with the given digits; an undefined value reads "NaN".
std::string fixedText(double value, int digits) {
    // NaN is checked before streaming so every table spells an undefined value the same way.
    if (std::isnan(value)) {
        return "NaN";
    }
    std::ostringstream text;
    // For example, fixedText(0.123456, 5) gives "0.12346", and fixedText(24.0, 0) gives "24".
    text << std::fixed << std::setprecision(digits) << value;
    return text.str();
}

// No value, such as a missing chi-square term, prints exactly as an undefined double does.
std::string fixedText(std::optional<double> value, int digits) {
    return value ? fixedText(*value, digits) : std::string("NaN");
}

// The share in percent; undefined for an empty whole, which is never divided.
double percentOf(int part, int whole) {
    // For example, 3 of 12 gives 25.0. Zero persons gives NaN, so the phenotype shares of an empty
    // tree read "NaN".
    return whole == 0 ? NOT_A_NUMBER : 100.0 * part / whole;
}

// Unlike percentOf, an empty whole gives 0.0. A phenotype state that no person has therefore shows
// "0.00" in the marker table, not "NaN".
double percentOrZero(int part, int whole) {
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

// The chi-square term of a genotype; a genotype that nobody is expected to
// carry has none.
std::optional<double> chiSquareTerm(const Genotype& genotype, const std::string& group) {
    // The negated test also rejects a NaN expected count, because NaN > 0 is false. A zero
    // expected count gives no term, so (O-E)^2/E is never divided by zero.
    if (!(genotype.getExpectedGenotypeCount(group) > 0.0)) {
        return std::nullopt;
    }
    return genotype.getChi2(group);
}

std::optional<double> chiSquareTotal(const MarkerInfo& record, const std::string& group) {
    // Starts as an engaged zero, so a marker with no genotype classes totals 0.0.
    std::optional<double> total = 0.0;
    for (const Genotype* genotype : record.genotypes) {
        const std::optional<double> term = chiSquareTerm(*genotype, group);
        // One class without a term makes the whole total undefined. Its p-value is then printed as
        // NaN.
        if (!term) {
            return std::nullopt;
        }
        *total += *term;
    }
    return total;
}

// Genotype classes less one, less the k - 1 allele frequencies estimated from
// the same data: k(k + 1)/2 - 1 - (k - 1).
int hardyWeinbergDegreesOfFreedom(int alleleCount) {
    // For example, k = 3 alleles: 6 classes - 1 - 2 = 3 = 3*2/2. A single allele gives 0 degrees
    // of freedom.
    return alleleCount * (alleleCount - 1) / 2;
}

void appendGenotypeTable(std::ostream& out, const MarkerInfo& record) {
    const std::string rule(70, '=');
    out << std::setw(15) << "All" << std::setw(35) << "Founders" << '\n';
    out << std::setw(8) << "Genotype" << std::setw(7) << "Obs(0)" << std::setw(10) << "Exp(E)"
        << std::setw(10) << "(O-E)^2/E" << std::setw(15) << "Obs(0)" << std::setw(10) << "Exp(E)"
        << std::setw(10) << "(O-E)^2/E" << '\n';
    out << rule << '\n';
    for (const Genotype* genotype : record.genotypes) {
        out << std::setw(8) << genotype->getGenotypeName();
        // Each row holds the observed, expected and chi-square columns of "all", then the same
        // three columns for "founders".
        for (int g = 0; g < 2; ++g) {
            const std::string group = GROUPS[g];
            out << std::setw(OBSERVED_WIDTHS[g]) << genotype->getGenotypeCount(group)
                << std::setw(10) << fixedText(genotype->getExpectedGenotypeCount(group), 2)
                << std::setw(10) << fixedText(chiSquareTerm(*genotype, group), 5);
        }
        out << '\n';
    }
    out << rule << '\n';
    out << std::setw(8) << "Total";
    for (int g = 0; g < 2; ++g) {
        const std::string group = GROUPS[g];
        // The record's genotyped total is formatted through fixedText with no decimals, so it
        // reads as a whole number like the rows above it.
        out << std::setw(OBSERVED_WIDTHS[g]) << fixedText(record.getGenotypeCount(group), 0)
            << std::setw(10) << fixedText(record.getExpectedGenotypeCount(group), 2)
            << std::setw(10) << fixedText(chiSquareTotal(record, group), 5);
    }
    out << "\n\n";
}

void appendPValues(std::ostream& out, const MarkerInfo& record) {
    // The same degrees of freedom are used for both groups, taken from the record's allele count.
    const int degreesOfFreedom = hardyWeinbergDegreesOfFreedom(record.getAlleleCount());
    out << std::setw(35) << "All" << std::setw(15) << "Founders" << '\n';
    out << std::setw(19) << "Chi-squared p-value";
    const int widths[] = {16, 15};
    for (int g = 0; g < 2; ++g) {
        const std::optional<double> total = chiSquareTotal(record, GROUPS[g]);
        if (total) {
            // chipr receives the summed chi-square and the degrees of freedom, and its result is
            // printed to five decimals.
            out << std::setw(widths[g]) << fixedText(chipr(*total, degreesOfFreedom), 5);
        } else {
            // With an undefined total, the line shows "NaN, " and then the degrees of freedom. No
            // newline ends it; the caller adds the blank lines.
            out << std::setw(widths[g]) << "NaN, " << degreesOfFreedom;
        }
    }
}

// Clearing the text alone is not enough. clear() resets the error flags, and copyfmt from a fresh
// stream drops std::fixed, std::left, precision and fill left by an earlier writer into the same
// stream.
void emptyStream(std::ostringstream& stream) {
    stream.str("");
    stream.clear();
    const std::ostringstream fresh;
    stream.copyfmt(fresh);
}

using SetBuilder = RBTree<Pedigree>* (Pedigrees::*)(const std::string&, const std::string&);
using SetRecords = RBTree<MarkerInfo>* Pedigrees::*;

// One file of a derived set: the header, then the section of every marker
// whose set holds a pedigree, each taken while that marker's set exists.
// The file is written once, after the last marker: a scan of many markers
// costs one write, and a run that stops among the markers leaves no file
// that looks whole. Where no marker's set holds a pedigree a line says so:
// every run writes every file of its set, so no earlier run's file of the
// name stays beside the new ones, looking like one of them.
void writeSetFrequencies(Pedigrees& store, SetBuilder build, SetRecords records,
                         const std::string& fileName, const std::string& members) {
    // frequencyText is a member shared with other writers, so its text and formatting are reset
    // before this file's header.
    emptyStream(store.frequencyText);
    store.frequencyText << store.getCommonHeader();
    bool anySection = false;
    for (int i = 0; i < store.markerCount; ++i) {
        const std::string index = IntToString(i);
        // The set builder is called through the member pointer for each marker against
        // "DISEASE_LOCUS". The records member is read before the next marker's call.
        const RBTree<Pedigree>* set = (store.*build)("DISEASE_LOCUS", index);
        // A null set and a set with zero pedigrees both mean the marker has no section.
        if (set != nullptr && set->count >= 1) {
            store.addSetFrequencies(store.*records, index);
            anySection = true;
        }
    }
    if (!anySection) {
        store.frequencyText << "No marker has " << members
                            << ": the set is empty, and there are no counts to list\n";
    }
    store.writeFrequencyText(fileName);
}

}  // namespace

// ---- Report header

std::string Pedigrees::getCommonHeader() {
    std::ostringstream header;
    // Stamped with the current time, so two runs never give identical headers.
    header << "Date : " << current_time_and_date() << '\n';
    header << "Input files\n";
    header << std::string(24, '=') << '\n';
    header << "Pedigree file          : " << pedigreeFileName << '\n';
    // Each dummy pedigree holds three persons: the singleton, a partner or dummy spouse, and a
    // dummy child. They are subtracted so the counts describe the pedigree file. For example, a
    // tree of 10 pedigrees with 2 dummies and 60 persons reads 8 pedigrees and 54 persons.
    const int dummyPedigrees = static_cast<int>(casePedigrees.size() + controlPedigrees.size());
    const int pedigrees = pedigreeTree != nullptr ? pedigreeTree->count : 0;
    header << "  # pedigrees          : " << pedigrees - dummyPedigrees << '\n';
    header << "  # persons            : " << getPedigreePersonCount() - 3 * dummyPedigrees << '\n';
    const std::pair<const char*, const std::string*> files[] = {
        {"Linkage locus file     : ", &linkageLocusFileName},
        {"Map file               : ", &mapFileName},
        {"Model file             : ", &modelFileName},
        {"Phenotype file         : ", &phenotypeFileName},
    };
    // Only input files that were given a name are listed.
    for (const auto& [label, name] : files) {
        if (!name->empty()) {
            header << label << *name << '\n';
        }
    }
    // Locus 0 of the linkage locus file is printed as the disease locus. toStringDiseaseLocus
    // receives 1 for X-linked data and 0 otherwise.
    const Locus* diseaseLocus =
        linkageLocusFile != nullptr ? linkageLocusFile->getLocus(0) : nullptr;
    if (diseaseLocus != nullptr) {
        header << "\nParameters used in analysis:\n"
               << diseaseLocus->toStringDiseaseLocus(xlinked ? 1 : 0) << "\n\n";
    }
    header << "\n\n\n";
    return header.str();
}

// ---- Genotype statistics

void Pedigrees::writeGenotypeStatistics(const std::string& fileName) {
    File file;
    // If the file cannot be opened, nothing is built. The failure counter rises, which makes
    // writeStatistics report failure.
    if (!file.openFile(fileName, "write")) {
        std::cout << "Error: Unable to open " << fileName << " for writing!\n";
        ++fileWriteFailures;
        return;
    }
    createGenotypeStatistics();
    if (!finishTextFile(file, fileName, genotypeStatisticsText.str())) {
        ++fileWriteFailures;
    }
}

void Pedigrees::createGenotypeStatistics() {
    // The text is built once per object. Later calls reuse it unchanged, which also keeps
    // genotypeStatisticsText from receiving the same sections twice.
    if (genotypeStatisticsCreated) {
        return;
    }
    genotypeStatisticsText << getCommonHeader();
    for (int i = 0; i < markerCount; ++i) {
        const std::string index = IntToString(i);
        genotypeStatisticsText << "Marker " << markerMap->getMarkerName(index) << '\n';
        // The counts are refreshed before the record is looked up, so the table shows this pass's
        // counts and expected values.
        countMarkersGenotypes(index);
        const MarkerInfo* record = markerInfo != nullptr ? markerInfo->find(index) : nullptr;
        // A marker without a record gets only its name line and the blank lines.
        if (record != nullptr) {
            if (record->genotypes.empty()) {
                genotypeStatisticsText << "No genotypes found\n";
            } else {
                appendGenotypeTable(genotypeStatisticsText, *record);
                appendPValues(genotypeStatisticsText, *record);
            }
        }
        genotypeStatisticsText << "\n\n\n";
    }
    genotypeStatisticsCreated = true;
}

void Pedigrees::countMarkersGenotypes(const std::string& index) {
    MarkerInfo* record = markerInfo != nullptr ? markerInfo->find(index) : nullptr;
    if (record == nullptr) {
        return;
    }
    record->createMarkerGenotypes();
    // Every person of every pedigree is visited once per genotype class, so the work grows with
    // persons times classes.
    for (Genotype* genotype : record->genotypes) {
        forEachPersonInOrder(pedigreeTree->root,
                             [&](const Pedigree& pedigree, const Person& person) {
                                 countGenotype(pedigree, person, genotype, index);
                             });
    }
    // Expected values need the counts just made, so this call comes after the counting loop.
    countMarkersGenotypeFreq(record, record->getGenotypes());
}

void Pedigrees::countMarkersGenotypeFreq(MarkerInfo* record, std::vector<Genotype*> genotypes) {
    for (const std::string group : GROUPS) {
        const double genotypedPersons = record->getGenotypeCount(group);
        for (Genotype* genotype : genotypes) {
            const double p = record->getAlleleFreqWithName(genotype->allele1, group);
            const double q = record->getAlleleFreqWithName(genotype->allele2, group);
            // Hardy-Weinberg proportions give p^2 for a homozygote and 2pq for a heterozygote. For
            // example, p = 0.6, q = 0.4 and 50 genotyped persons give AA 0.36, expected 18, and AB
            // 0.48, expected 24.
            const double frequency = genotype->allele1 == genotype->allele2 ? p * p : 2 * p * q;
            genotype->setGenotypeFreq(frequency, group);
            genotype->setExpectedGenotypeCount(genotypedPersons * frequency, group);
        }
    }
}

// ---- Counters read by the pedigree statistics

double Pedigrees::getPercentGenotyped(const std::string& index) {
    // Both counters are reset on each call. writePedigreeStatistics reads genotypedPedigreeCount
    // right after this call for the same marker.
    genotypedPersonCount = 0;
    genotypedPedigreeCount = 0;
    forEachRecordInOrder(rootOf(pedigreeTree), [&](const Pedigree& pedigree) {
        const int before = genotypedPersonCount;
        forEachRecordInOrder(rootOf(pedigree.getPersonTree()), [&](const Person& person) {
            if (isGenotyped(person, index)) {
                ++genotypedPersonCount;
            }
        });
        // A pedigree counts once if any of its persons raised the person count.
        if (genotypedPersonCount != before) {
            ++genotypedPedigreeCount;
        }
    });
    const int persons = getPedigreePersonCount();
    if (persons == 0) {
        return NOT_A_NUMBER;
    }
    // Returns a share between 0 and 1, not a percent. For example, 30 typed of 120 persons gives
    // 0.25.
    return static_cast<double>(genotypedPersonCount) / persons;
}

void Pedigrees::countPhenotypedDistribution(const std::string& phenotypeName) {
    phenotypeAffectedCount = 0;
    phenotypeUnaffectedCount = 0;
    phenotypeUnknownCount = 0;
    forEachPersonInOrder(rootOf(pedigreeTree), [&](const Pedigree&, const Person& person) {
        const Phenotype* phenotype = person.getPhenotype(phenotypeName);
        // A missing phenotype counts as unknown. Values other than "1" and "2" fall in no counter,
        // so the three shares can sum below 100.
        if (phenotype == nullptr) {
            ++phenotypeUnknownCount;
        } else if (phenotype->getValue() == "1") {
            ++phenotypeUnaffectedCount;
        } else if (phenotype->getValue() == "2") {
            ++phenotypeAffectedCount;
        }
    });
}

void Pedigrees::countGenotypedPhenotypeStates(const std::string& phenotypeName,
                                              const std::string& index) {
    stateAffectedGenotypedCount = 0;
    stateUnaffectedGenotypedCount = 0;
    stateUnknownGenotypedCount = 0;
    stateAffectedCount = 0;
    stateUnaffectedCount = 0;
    stateUnknownCount = 0;
    forEachPersonInOrder(rootOf(pedigreeTree), [&](const Pedigree&, const Person& person) {
        const Phenotype* phenotype = person.getPhenotype(phenotypeName);
        int* total = nullptr;
        int* genotyped = nullptr;
        if (phenotype == nullptr) {
            total = &stateUnknownCount;
            genotyped = &stateUnknownGenotypedCount;
        } else if (phenotype->getValue() == "1") {
            total = &stateUnaffectedCount;
            genotyped = &stateUnaffectedGenotypedCount;
        } else if (phenotype->getValue() == "2") {
            total = &stateAffectedCount;
            genotyped = &stateAffectedGenotypedCount;
        }
        // Persons whose phenotype value is neither "1" nor "2" are left out of all six counters.
        if (total != nullptr) {
            ++*total;
            if (isGenotyped(person, index)) {
                ++*genotyped;
            }
        }
    });
}

// ---- Statistics files

bool Pedigrees::writeStatistics() {
    // Each writer raises fileWriteFailures on failure. Comparing against this snapshot reports
    // only failures from this call.
    const int failuresBefore = fileWriteFailures;
    const std::string prefix = outputPrefix + "_";
    writeFrequenciesFile(prefix + "markerinfo_statistics.info");

    writeSetFrequencies(*this, &Pedigrees::createHrrPedigreesForMarker, &Pedigrees::hrrMarkerInfo,
                        prefix + "hrr_markerinfo_statistics.info", "an HRR trio");
    // The HRR set is freed once its file is written and the pointer is nulled, so no stale set
    // stays reachable.
    delete hrrPedigrees;
    hrrPedigrees = nullptr;

    writeSetFrequencies(*this, &Pedigrees::createTdtPedigreesForMarker, &Pedigrees::tdtMarkerInfo,
                        prefix + "tdt_markerinfo_statistics.info",
                        "a TDT trio (an affected child with a heterozygous parent)");

    writeSetFrequencies(*this, &Pedigrees::createSibPairPedigreesForMarker,
                        &Pedigrees::sibPairMarkerInfo,
                        prefix + "sib_pair_markerinfo_statistics.info", "an affected sib pair");
    // The shared buffer is emptied after the last set file so its text is not kept.
    emptyStream(frequencyText);
    delete sibPairPedigrees;
    sibPairPedigrees = nullptr;

    // writeNumberOfHrrTdtSibpairPeds rebuilds the three sets for every marker, so it needs no set
    // left by the files above.
    writePedigreeStatistics(prefix + "pedigree_statistics.info");
    writeGenotypeStatistics(prefix + "genotype_statistics.info");
    writeNumberOfHrrTdtSibpairPeds(prefix + "number_of_hrr_tdt_sibpair_peds.info");
    return fileWriteFailures == failuresBefore;
}

void Pedigrees::writePedigreeStatistics(const std::string& fileName) {
    File file;
    // On an open failure the text is still built, but the isOpen check below skips the write and
    // the text is cleared.
    if (!file.openFile(fileName, "write")) {
        std::cout << "Error: Unable to open " << fileName << " for writing!\n";
        ++fileWriteFailures;
    }
    emptyStream(pedigreeStatisticsText);
    std::ostringstream& out = pedigreeStatisticsText;
    const std::string rule(60, '=');
    const int pedigrees = pedigreeTree != nullptr ? pedigreeTree->count : 0;
    const int persons = getPedigreePersonCount();

    out << getCommonHeader();
    out << "Pedigree Statistics\n" << std::string(25, '=') << '\n';
    out << "Average pedigree size: ";
    if (pedigrees == 0) {
        out << "NaN";
    } else {
        // With the default formatting restored by emptyStream, the output uses six significant
        // digits. For example, 7 persons in 2 pedigrees prints 3.5.
        out << static_cast<double>(persons) / pedigrees;
    }
    out << '\n';
    out << "Pedigree Count: " << pedigrees << '\n';
    out << "Person Count: " << persons << '\n';
    out << '\n';

    out << "Marker Statistics\n" << rule << '\n';
    out << std::setw(10) << "Marker" << std::setw(15) << "%Genotyped" << std::setw(15)
        << "%Genotyped" << std::setw(10) << "PIC" << std::setw(10) << "H" << '\n';
    out << std::setw(10) << " " << std::setw(15) << "Persons" << std::setw(15) << "Pedigrees"
        << std::setw(10) << " " << std::setw(10) << " " << '\n';
    for (int i = 0; i < markerCount; ++i) {
        const std::string index = IntToString(i);
        const double personShare = getPercentGenotyped(index);
        // This depends on the getPercentGenotyped call just above having set
        // genotypedPedigreeCount for this marker; swapping the two lines would use the previous
        // marker's count.
        const double pedigreeShare =
            pedigrees == 0 ? 0.0 : static_cast<double>(genotypedPedigreeCount) / pedigrees;
        out << std::setw(10) << markerMap->getMarkerName(index) << std::setw(15)
            << fixedText(personShare, 5) << std::setw(15) << fixedText(pedigreeShare, 5)
            << std::setw(10) << fixedText(getPolymorphismInformationContent(index), 5)
            << std::setw(10) << fixedText(getHeterozygosity(index), 5) << '\n';
    }
    out << "\n\n";

    if (!phenotypeNames.empty()) {
        out << "Phenotype Statistics\n" << rule << '\n';
        out << std::setw(15) << "Phenotype" << std::setw(15) << "%Affected" << std::setw(15)
            << "%Unaffected" << std::setw(15) << "%Unknown" << '\n';
        for (const std::string& name : phenotypeNames) {
            countPhenotypedDistribution(name);
            out << std::setw(15) << name << std::setw(15)
                << fixedText(percentOf(phenotypeAffectedCount, persons), 2) << std::setw(15)
                << fixedText(percentOf(phenotypeUnaffectedCount, persons), 2) << std::setw(15)
                << fixedText(percentOf(phenotypeUnknownCount, persons), 2) << '\n';
        }
    }
    out << "\n\n";

    // The joint table needs both phenotypes and markers; otherwise only the blank lines follow.
    if (!phenotypeNames.empty() && markerCount != 0) {
        out << "Phenotype & Marker Statistics\n" << rule << '\n';
        for (const std::string& name : phenotypeNames) {
            out << std::setw(15) << "Phenotype: " << name << '\n';
            out << std::setw(15) << "Marker" << std::setw(15) << "%Affected" << std::setw(15)
                << "%Unaffected" << std::setw(15) << "%Unknown" << '\n';
            for (int i = 0; i < markerCount; ++i) {
                const std::string index = IntToString(i);
                countGenotypedPhenotypeStates(name, index);
                out << std::setw(15) << markerMap->getMarkerName(index) << std::setw(15)
                    << fixedText(percentOrZero(stateAffectedGenotypedCount, stateAffectedCount), 2)
                    << std::setw(15)
                    << fixedText(percentOrZero(stateUnaffectedGenotypedCount, stateUnaffectedCount),
                                 2)
                    << std::setw(15)
                    << fixedText(percentOrZero(stateUnknownGenotypedCount, stateUnknownCount), 2)
                    << '\n';
            }
        }
    }

    if (file.isOpen("write") && !finishTextFile(file, fileName, out.str())) {
        ++fileWriteFailures;
    }
    // The built text is dropped after the write so the buffer does not hold it.
    emptyStream(pedigreeStatisticsText);
}

void Pedigrees::writeNumberOfHrrTdtSibpairPeds(const std::string& fileName) {
    File file;
    if (!file.openFile(fileName, "write")) {
        std::cout << "Error: Unable to open " << fileName << " for writing!\n";
        ++fileWriteFailures;
    }
    emptyStream(pedigreeSetCountText);
    std::ostringstream& out = pedigreeSetCountText;
    out << getCommonHeader();
    out << "Number of Hrr, Tdt And Sib Pair Pedigrees\n\n";
    // std::left stays set for every later field of this stream, so all columns are left-aligned.
    // emptyStream removes it at the end.
    out << std::left << std::setw(15) << "Marker" << std::setw(15) << "HRR" << std::setw(10)
        << "TDT" << std::setw(10) << "SIBPAIRS" << '\n';
    for (int i = 0; i < markerCount; ++i) {
        const std::string index = IntToString(i);
        // The three sets are built for the same marker, and their counts are read on the next line
        // before the following marker's builds.
        createHrrPedigreesForMarker("DISEASE_LOCUS", index);
        createTdtPedigreesForMarker("DISEASE_LOCUS", index);
        createSibPairPedigreesForMarker("DISEASE_LOCUS", index);
        out << std::setw(15) << markerMap->getMarkerName(index) << std::setw(15)
            << getHrrPedigreeCount() << std::setw(10) << getTdtPedigreeCount() << std::setw(10)
            << getSibPairPedigreeCount() << '\n';
    }
    if (file.isOpen("write") && !finishTextFile(file, fileName, out.str())) {
        ++fileWriteFailures;
    }
    emptyStream(pedigreeSetCountText);
}

// ---- Polymorphism information content and heterozygosity

namespace {

// Sum of the k-th powers of the marker's allele frequencies in "all".
double frequencyPowerSum(const MarkerInfo& record, int power) {
    // For example, frequencies 0.5, 0.3 and 0.2 give 0.38 for power 2 and 0.0722 for power 4.
    return std::accumulate(record.alleles.begin(), record.alleles.end(), 0.0,
                           [&record, power](double sum, const Allele* allele) {
                               const double p =
                                   record.getAlleleFreqWithName(allele->alleleName, "all");
                               return sum + std::pow(p, power);
                           });
}

}  // namespace

double Pedigrees::getHeterozygosity(const std::string& markerIndex) {
    const MarkerInfo* record = markerInfo != nullptr ? markerInfo->find(markerIndex) : nullptr;
    if (record == nullptr || record->getAlleleCount() == 0) {
        return UNKNOWN_MARKER_STATISTIC;
    }
    // Heterozygosity is 1 - sum p^2. The frequencies above give 1 - 0.38 = 0.62.
    return 1.0 - frequencyPowerSum(*record, 2);
}

double Pedigrees::getPolymorphismInformationContent(const std::string& markerIndex) {
    const MarkerInfo* record = markerInfo != nullptr ? markerInfo->find(markerIndex) : nullptr;
    if (record == nullptr || record->getAlleleCount() == 0) {
        return UNKNOWN_MARKER_STATISTIC;
    }
    // 2 * sum over pairs i < j of pi^2 pj^2 = (sum pi^2)^2 - sum pi^4.
    const double squares = frequencyPowerSum(*record, 2);
    // With the same frequencies: 0.38^2 - 0.0722 = 0.1444 - 0.0722 = 0.0722.
    const double pairTerms = squares * squares - frequencyPowerSum(*record, 4);
    // PIC is heterozygosity less those pair terms. For example, 0.62 - 0.0722 = 0.5478. The call
    // looks the record up again by index.
    return getHeterozygosity(markerIndex) - pairTerms;
}
