/*
 * Keeps, for one marker, counts of each allele and genotype by group ("all", "founders", "males",
 * "females") and derives allele frequencies, genotype totals and chi-square terms from them. A
 * MarkerInfo owns its Allele and Genotype objects and deletes them. The expected order of calls
 * is: add the alleles, sort them, number them with addAllelesNewNames, then build the genotypes,
 * since both numbering and genotype names follow the current allele order. A group text the code
 * does not know yields a fixed sentinel value rather than a failure.
 */
#include "marker_info.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <tuple>
#include <utility>

#include "utilities.h"

// Allele

Allele::Allele(std::string name) : alleleName(std::move(name)) {}

std::string Allele::getAlleleName() const {
    return alleleName;
}

void Allele::setAlleleNewName(std::string newName) {
    alleleNewName = std::move(newName);
}

std::string Allele::getAlleleNewName() const {
    return alleleNewName;
}

// The count of a group, or null for a text that names none.
static const int* alleleCountFor(const Allele& allele, const std::string& group) {
    if (group == "all") {
        return &allele.allCount;
    }
    if (group == "founders") {
        return &allele.foundersCount;
    }
    if (group == "males") {
        return &allele.malesCount;
    }
    if (group == "females") {
        return &allele.femalesCount;
    }
    return nullptr;
}

void Allele::addCount(const std::string& group) {
    // The Allele itself is not const here, so writing through the pointer from the const lookup is
    // valid; an unknown group counts nothing.
    if (const int* count = alleleCountFor(*this, group)) {
        ++*const_cast<int*>(count);
    }
}

int Allele::getAlleleCount(const std::string& group) const {
    const int* count = alleleCountFor(*this, group);
    // An unknown group reads as 0, the same as a group never counted.
    return count != nullptr ? *count : 0;
}

// Genotype

Genotype::Genotype(std::string first, std::string second)
    : genotypeName(first + "/" + second), allele1(std::move(first)), allele2(std::move(second)) {}

std::string Genotype::getGenotypeName() const {
    return genotypeName;
}

std::string Genotype::getAllele(int i) const {
    if (i == 0) {
        return allele1;
    }
    if (i == 1) {
        return allele2;
    }
    // Any index other than 0 or 1 returns the text "error".
    return "error";
}

void Genotype::addGenotypeCount(const std::string& group) {
    // Genotypes keep only the "all" and "founders" groups; "males" and "females" are ignored here.
    if (group == "all") {
        ++allCount;
    } else if (group == "founders") {
        ++foundersCount;
    }
}

int Genotype::getGenotypeCount(const std::string& group) const {
    if (group == "all") {
        return allCount;
    }
    if (group == "founders") {
        return foundersCount;
    }
    return -1;
}

void Genotype::setGenotypeFreq(double frequency, const std::string& group) {
    if (group == "all") {
        allFrequency = frequency;
    } else if (group == "founders") {
        foundersFrequency = frequency;
    }
}

double Genotype::getGenotypeFreq(const std::string& group) const {
    if (group == "all") {
        return allFrequency;
    }
    if (group == "founders") {
        return foundersFrequency;
    }
    return -0.0;
}

void Genotype::setExpectedGenotypeCount(double count, const std::string& group) {
    if (group == "all") {
        allExpectedCount = count;
    } else if (group == "founders") {
        foundersExpectedCount = count;
    }
}

double Genotype::getExpectedGenotypeCount(const std::string& group) const {
    if (group == "all") {
        return allExpectedCount;
    }
    if (group == "founders") {
        return foundersExpectedCount;
    }
    return -11.111;
}

// Returns (observed - expected)² / expected, e.g. observed 12 and expected 10 give 4 / 10 = 0.4; a
// zero expectation returns the given mark instead of dividing by zero.
static double chi2Term(int observed, double expected, double noExpectationMark) {
    if (expected == 0.0) {
        return noExpectationMark;
    }
    const double difference = observed - expected;
    return difference * difference / expected;
}

// Each group passes its own mark for a zero expectation; any other group returns -11.11.
double Genotype::getChi2(const std::string& group) const {
    if (group == "all") {
        return chi2Term(allCount, allExpectedCount, -666.0);
    }
    if (group == "founders") {
        return chi2Term(foundersCount, foundersExpectedCount, -777.0);
    }
    return -11.11;
}

// MarkerInfo

MarkerInfo::MarkerInfo(std::string index) : markerIndex(std::move(index)) {
    key = markerIndex;
}

// Frees the alleles taken by addAllele and the genotypes made by createMarkerGenotypes.
MarkerInfo::~MarkerInfo() {
    for (const Allele* allele : alleles) {
        delete allele;
    }
    for (const Genotype* genotype : genotypes) {
        delete genotype;
    }
}

// Shared by the const and non-const overloads, so the group names are listed once.
const int* MarkerInfo::totalFor(const std::string& group) const {
    if (group == "all") {
        return &allCount;
    }
    if (group == "founders") {
        return &foundersCount;
    }
    if (group == "males") {
        return &malesCount;
    }
    if (group == "females") {
        return &femalesCount;
    }
    return nullptr;
}

int* MarkerInfo::totalFor(const std::string& group) {
    // The object is non-const in this overload, so casting away const from the shared lookup is
    // valid.
    return const_cast<int*>(std::as_const(*this).totalFor(group));
}

void MarkerInfo::addCount(const std::string& group) {
    if (int* total = totalFor(group)) {
        ++*total;
    }
}

bool MarkerInfo::addAllele(Allele* allele) {
    // A null allele or one whose name matches an existing one is refused; on false it is not
    // stored, so the caller still owns it.
    if (allele == nullptr || getAlleleWithName(allele->alleleName) != nullptr) {
        return false;
    }
    alleles.push_back(allele);
    return true;
}

Allele* MarkerInfo::getAlleleWithName(const std::string& name) const {
    const auto found = std::find_if(alleles.begin(), alleles.end(), [&name](const Allele* a) {
        // Matches with sameShortText, so the duplicate check in addAllele and later lookups use
        // the same rule.
        return sameShortText(a->alleleName, name);
    });
    return found == alleles.end() ? nullptr : *found;
}

std::vector<Allele*> MarkerInfo::getAlleles() const {
    return alleles;
}

int MarkerInfo::getAlleleCount() const {
    return static_cast<int>(alleles.size());
}

// Divides the allele's count by the marker's total for the group, e.g. 3 of 8 gives 0.375; an
// unknown group gives -1 and a total below 1 gives 0.
double MarkerInfo::frequencyOf(const Allele& allele, const std::string& group) const {
    const int* total = totalFor(group);
    if (total == nullptr) {
        return -1.0;
    }
    if (*total < 1) {
        return 0.0;
    }
    return static_cast<double>(allele.getAlleleCount(group)) / *total;
}

double MarkerInfo::getAlleleFreq(int i, const std::string& group) const {
    // An index outside the allele list gives -1, like an unknown allele name.
    if (i < 0 || i >= getAlleleCount()) {
        return -1.0;
    }
    return frequencyOf(*alleles[static_cast<std::size_t>(i)], group);
}

double MarkerInfo::getAlleleFreqWithName(const std::string& name, const std::string& group) const {
    const Allele* allele = getAlleleWithName(name);
    return allele == nullptr ? -1.0 : frequencyOf(*allele, group);
}

std::string MarkerInfo::getOldAlleleWithNewName(const std::string& newName) const {
    const auto found = std::find_if(alleles.begin(), alleles.end(), [&newName](const Allele* a) {
        return a->alleleNewName == newName;
    });
    // Returns "E" when no allele has that new name, which is every case before addAllelesNewNames
    // has run.
    return found == alleles.end() ? "E" : (*found)->alleleName;
}

std::string MarkerInfo::getMarkerIndex() const {
    return markerIndex;
}

static bool isAllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void MarkerInfo::sortAllelesVector() {
    // Numeric order is used only when every name is digits; a single other name makes the whole
    // list sort as text, where "10" comes before "9".
    const bool numeric = std::all_of(alleles.begin(), alleles.end(),
                                     [](const Allele* a) { return isAllDigits(a->alleleName); });
    std::sort(alleles.begin(), alleles.end(), numeric ? AlleleStringToIntCompare : AlleleCompare);
}

void MarkerInfo::addAllelesNewNames() {
    // Numbers follow the current order, so after sorting "3", "12", "40" they become "1", "2",
    // "3".
    int number = 0;
    for (Allele* allele : alleles) {
        allele->setAlleleNewName(IntToString(++number));
    }
}

// Starting the inner loop at the outer allele makes each unordered pair once, homozygotes
// included: n alleles give n(n + 1) / 2 genotypes, e.g. 3 give 6. Each call appends a new set.
void MarkerInfo::createMarkerGenotypes() {
    for (auto first = alleles.begin(); first != alleles.end(); ++first) {
        for (auto second = first; second != alleles.end(); ++second) {
            genotypes.push_back(new Genotype((*first)->alleleName, (*second)->alleleName));
        }
    }
}

std::vector<Genotype*> MarkerInfo::getGenotypes() const {
    return genotypes;
}

// Sums in double; an unknown group adds -1 for each genotype.
double MarkerInfo::getGenotypeCount(const std::string& group) const {
    return std::accumulate(
        genotypes.begin(), genotypes.end(), 0.0,
        [&group](double sum, const Genotype* g) { return sum + g->getGenotypeCount(group); });
}

double MarkerInfo::getExpectedGenotypeCount(const std::string& group) const {
    return std::accumulate(genotypes.begin(), genotypes.end(), 0.0,
                           [&group](double sum, const Genotype* g) {
                               return sum + g->getExpectedGenotypeCount(group);
                           });
}

double MarkerInfo::getChi2Count(const std::string& group) const {
    return std::accumulate(
        genotypes.begin(), genotypes.end(), 0.0,
        [&group](double sum, const Genotype* g) { return sum + g->getChi2(group); });
}

// True when each allele was counted among founders at least once; a marker with no alleles also
// yields true.
bool MarkerInfo::hasFoundersAllAlleles() const {
    return std::all_of(alleles.begin(), alleles.end(),
                       [](const Allele* a) { return a->foundersCount != 0; });
}

// Comparators

bool StringToIntCompare(const std::string& a, const std::string& b) {
    return stringToInt(a) < stringToInt(b);
}

bool AlleleCompare(const Allele* a, const Allele* b) {
    // Plain text order, so "10" precedes "9".
    return a->alleleName < b->alleleName;
}

// Compares the digits themselves, so that names beyond the int range keep
// their order, and breaks ties of equal value ("7" and "07") by the text:
// the engine's allele numbers must not depend on which name was met first.
bool AlleleStringToIntCompare(const Allele* a, const Allele* b) {
    const auto value = [](const std::string& name) {
        // Leading zeros are stripped; a name of only zeros has no other digit, npos is clamped to
        // the size, and the value is empty.
        const std::size_t first = std::min(name.find_first_not_of('0'), name.size());
        return std::string_view(name).substr(first);
    };
    const std::string_view x = value(a->alleleName);
    const std::string_view y = value(b->alleleName);
    // Shorter digit runs are smaller numbers, equal lengths compare as text, and the whole name
    // breaks ties: "07", "7" and "10" give values "7", "7", "10", so the order is "07", "7", "10".
    return std::make_tuple(x.size(), x, a->alleleName) <
           std::make_tuple(y.size(), y, b->alleleName);
}
