/*
 * Stands in for the engine's C globals and routines so module code can run without the engine.
 * standinReset must come first: it points maletheta, femaletheta, person, proband and thislocus at
 * this file's static storage. setparam copies xall into the male fractions and the frequency
 * blocks of standinModel. likelihood then logs the point, counts persons whose flags were never
 * reset, and sets like to a per-pedigree share of standinLnLike. Loop-file routines only count
 * opens and closes.
 */
#include "engine_standin.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kMaxPersons = 1000;
constexpr int kMaxPedigrees = 150;
constexpr int kMaxParameters = 100;
constexpr int kTableSize = 4096;

double maleTable[kTableSize];
double femaleTable[kTableSize];
EngineFractions maleRecord;
EngineFractions femaleRecord;
EnginePerson persons[kMaxPersons + 1];
EngineLocus loci[ENGINE_MAXLOCUS];

// A zero count adds 0 rather than 0 * log(0), so an unobserved allele of frequency 0 gives no NaN.
double logOr(double p, double count) {
    return count == 0.0 ? 0.0 : count * std::log(p);
}

// Loads one block of `n` values and its implicit last entry; true when the
// last entry is negative.
bool loadBlock(const double* values, int n, std::vector<double>* block) {
    block->assign(values, values + n);
    // The implicit entry is 1 minus the given sum: 0.2 and 0.3 give 0.5, while 0.7 and 0.5 give
    // -0.2 and so return true.
    block->push_back(1.0 - std::accumulate(values, values + n, 0.0));
    return block->back() < 0.0;
}

double multinomial(const std::vector<double>& p, const std::vector<double>& counts) {
    double sum = 0.0;
    // Stops at the shorter vector, so counts for alleles beyond the loaded block are ignored.
    for (std::size_t a = 0; a < counts.size() && a < p.size(); ++a)
        sum += logOr(p[a], counts[a]);
    return sum;
}

}  // namespace

StandinModel standinModel;

double standinLnLike(double theta, const std::vector<double>& p, const std::vector<double>& c) {
    const StandinModel& m = standinModel;
    double total = logOr(theta, m.recombinants) + logOr(1.0 - theta, m.meioses - m.recombinants);
    total += multinomial(p, m.alleleCounts) + multinomial(c, m.condAlleleCounts);
    for (const StandinCarrier& carrier : m.carriers) {
        const auto a = static_cast<std::size_t>(carrier.first);
        const auto b = static_cast<std::size_t>(carrier.second);
        // first and second index both p and c unchecked, so each must be below the size of the
        // loaded blocks.
        const double phases = a == b ? c[a] * p[a]
                                     : c[a] * p[b] * (carrier.passedFirst ? 1.0 - theta : 1.0) +
                                           c[b] * p[a] * (carrier.passedFirst ? theta : 1.0);
        total += carrier.count * std::log(phases);
    }
    return total;
}

extern "C" {
int mlocus;
EngineBool interfer, mapping, dolod, sexdif, readfemale, disequi, disfreqs;
EngineBool penalty, firsttime;
double distratio;
int nall, itsys, totperson, nuped, thisc, nit, nfe, nuhap;
double xall[kMaxParameters], x[kMaxParameters], outsavex[kMaxParameters], likebyped[kMaxPedigrees];
int itp[kMaxParameters];
double like, alike, outsavefvalue, f;
int i;
int mymaxped;
int* pedidx2num;
EngineFractions *maletheta, *femaletheta;
EnginePerson* person[kMaxPersons + 1];
EnginePerson* proband[kMaxPedigrees];
EngineLocus* thislocus[ENGINE_MAXLOCUS];
EnginePedigreeLocations* ped_loc_all;

void setparam(void) {
    penalty = 0;
    // k walks xall in order. With mlocus 2 and 3 alleles, xall[0] is theta, xall[1..2] the first
    // block and, with disfreqs, xall[3..4] the second.
    int k = 0;
    for (int t = 0; t < mlocus - 1; ++t)
        maletheta->fractions[t] = xall[k++];
    // With no iterated locus, the frequency blocks keep whatever an earlier call loaded.
    if (itsys == 0)
        return;
    const int n = thislocus[itsys - 1]->nallele - 1;
    penalty = loadBlock(xall + k, n, &standinModel.frequencies);
    if (disfreqs)
        penalty = loadBlock(xall + k + n, n, &standinModel.condFrequencies) || penalty;
}

// Haldane's map function.
double mapfunction(double theta1, double theta2) {
    // 0.1 and 0.2 combine to 0.3 - 0.04 = 0.26.
    return theta1 + theta2 - 2.0 * theta1 * theta2;
}
double getdist(double* theta) {
    // Needs theta below 0.5; at 0.5 the log's argument is 0.
    return -0.5 * std::log(1.0 - 2.0 * *theta);
}
double invdist(double* distance) {
    return 0.5 * (1.0 - std::exp(-2.0 * *distance));
}

void open_loop_file(void) {
    ++standinModel.loopFileOpens;
}
void read_loop_file(int) {}
void close_loop_file(void) {
    ++standinModel.loopFileCloses;
}

// The stand-in runs no workers: the bridge evaluates serially.
int pedigree_workers_evaluate(double*) {
    return 0;
}

void likelihood(int, EnginePerson*) {
    StandinModel& m = standinModel;
    ++m.likelihoodCalls;
    // standinReset leaves every person with done 1 and firstpass 0, so a caller that does not
    // clear those flags is counted as stale.
    const bool stale = std::any_of(person + 1, person + totperson + 1, [](EnginePerson* p) {
        return p->done != 0 || p->firstpass != 1;
    });
    if (stale)
        ++m.staleFlagCalls;
    const double theta = maletheta->fractions[0];
    // Layout: theta, then the first block, then the second (empty without disfreqs).
    std::vector<double> point = {theta};
    point.insert(point.end(), m.frequencies.begin(), m.frequencies.end());
    point.insert(point.end(), m.condFrequencies.begin(), m.condFrequencies.end());
    m.evaluatedPoints.push_back(std::move(point));
    like =
        standinLnLike(theta, m.frequencies, disfreqs ? m.condFrequencies : m.frequencies) / nuped;
    thisc = 60000;
}
}

void standinReset(int lociCount, int personCount, int pedigreeCount) {
    standinModel = StandinModel{};
    mlocus = lociCount;
    interfer = mapping = dolod = sexdif = readfemale = disequi = disfreqs = 0;
    penalty = 0;
    firsttime = 1;
    distratio = 1.0;
    nall = itsys = nit = nfe = nuhap = 0;
    thisc = 0;
    std::fill(std::begin(xall), std::end(xall), 0.0);
    std::fill(std::begin(x), std::end(x), 0.0);
    std::fill(std::begin(outsavex), std::end(outsavex), 0.0);
    std::fill(std::begin(itp), std::end(itp), 0);
    like = alike = outsavefvalue = f = 0.0;
    i = 0;
    std::fill(std::begin(maleTable), std::end(maleTable), -1.0);
    std::fill(std::begin(femaleTable), std::end(femaleTable), -1.0);
    maleRecord = EngineFractions{{0.5, 0.5, 0.5, 0.5}, maleTable};
    femaleRecord = EngineFractions{{0.5, 0.5, 0.5, 0.5}, femaleTable};
    maletheta = &maleRecord;
    femaletheta = &femaleRecord;
    totperson = personCount;
    for (int p = 0; p <= kMaxPersons; ++p) {
        persons[p] = EnginePerson{};
        persons[p].done = 1;  // as a previous evaluation leaves them
        persons[p].firstpass = 0;
        person[p] = &persons[p];
    }
    nuped = pedigreeCount;
    // Every proband slot points at person 1.
    std::fill(std::begin(proband), std::end(proband), &persons[1]);
    for (int l = 0; l < ENGINE_MAXLOCUS; ++l) {
        loci[l] = EngineLocus{2};
        thislocus[l] = &loci[l];
    }
}

void standinSetLocus(int locus, int alleles) {
    // Locus 0 means nothing is iterated, so no allele count is stored.
    itsys = locus;
    if (locus > 0)
        loci[locus - 1].nallele = alleles;
}

double* standinMaleTable() {
    return maleTable;
}
double* standinFemaleTable() {
    return femaleTable;
}
