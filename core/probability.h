// Probability tails and random numbers.
#pragma once

#include <random>

// P(chi-square with df degrees of freedom > x); 1 for x <= 0 or df < 1.
double chipr(double x, int df);
// P(Z > z) for a standard normal Z.
double pnorm(double z);
// A seed of this run: the time mixed with what differs between processes.
unsigned runSeed();
// Uniform in [0, 1]; the first call seeds rand() with runSeed().
double getRandom();
// The generator of the randomisation tests, one per process, seeded with
// runSeed() at its first use. A test runs 100,000 replicates of hundreds of draws
// each, which the library's rand(), at the cost of a lock per call, makes
// several times slower.
std::mt19937_64& randomGenerator();
