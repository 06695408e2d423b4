// A small stand-in for the engine's globals and routines, so that each
// module routine can be tested alone. Its likelihood is a known function of
// the loaded parameters: a binomial in the first male fraction times
// multinomials in the estimated allele frequencies, so the optimum and the
// value there are known in closed form; and, for the disequilibrium runs,
// the marker genotypes of disease carriers, whose likelihood ties the
// frequencies on disease haplotypes to the fraction as a pedigree's does.
#pragma once

#include <vector>

#include "engine_globals.h"

// A carrier of one disease allele typed `first`/`second` at the marker
// (alleles numbered from 0). Its genotype has the probability
// c[first] p[second] + c[second] p[first] (one term where the alleles are
// the same), with p the frequencies on normal haplotypes and c those on
// disease haplotypes (p again without disfreqs). A carrier that passed the
// disease allele with marker allele `first` to an affected child weighs
// the two phases by 1 - theta and theta instead: the phase with the
// disease allele beside `first` needs no recombination.
struct StandinCarrier {
    int first = 0;
    int second = 0;
    bool passedFirst = false;
    double count = 1.0;
};

struct StandinModel {
    int recombinants = 0;
    int meioses = 0;
    std::vector<double> alleleCounts;      // multinomial counts of the first frequency block
    std::vector<double> condAlleleCounts;  // of the second block, with disfreqs
    std::vector<StandinCarrier> carriers;
    // Filled by the stand-in's routines.
    std::vector<double> frequencies;      // the full first block setparam loaded
    std::vector<double> condFrequencies;  // the full second block
    int likelihoodCalls = 0;
    // The fraction and both full frequency blocks of each likelihood call.
    std::vector<std::vector<double>> evaluatedPoints;
    int staleFlagCalls = 0;  // likelihood calls that met unreset person flags
    int loopFileOpens = 0;
    int loopFileCloses = 0;
};

extern StandinModel standinModel;

// ln L of the model at first male fraction theta, frequencies p on normal
// and c on disease haplotypes (c = p where the run has no second block).
double standinLnLike(double theta, const std::vector<double>& p, const std::vector<double>& c);

// Resets every global to an empty run of `loci` loci with `persons`
// persons in `pedigrees` pedigrees; fractions 0.5, tables filled with -1.
void standinReset(int loci, int persons = 2, int pedigrees = 1);

// Sets the iterated locus (1-based, 0 for none) and its allele count.
void standinSetLocus(int locus, int alleles);

// The male and female transmission tables.
double* standinMaleTable();
double* standinFemaleTable();
