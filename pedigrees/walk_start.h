#ifndef ORLEX_PEDIGREES_WALK_START_H
#define ORLEX_PEDIGREES_WALK_START_H

// Where the engine starts each pedigree's likelihood walk.
//
// The engine starts at the person whose proband column holds 1 (or at the
// pedigree's first line) and peels every nuclear family onto the member
// nearest that start. A family peeled up onto a parent whose spouse is a
// founder is cheap; one peeled down onto a child, or up onto a parent whose
// spouse has parents, costs the full genotype lists of both parents. On the
// published chromosome-19 pedigrees, starting at the first person (a typed
// child in most) or at the first founder cost 1.35x the time of starting
// where the fewest families are peeled down, with equal likelihoods.
#include <cstddef>
#include <string>
#include <vector>

#include "records.h"

// The written position in persons (one pedigree, in file order) of the
// person whose start peels the fewest families down, then the fewest up
// onto a parent with a non-founder spouse; among equals a founder, then the
// first written. Loop-breaker copies (proband column 2 and up) keep their
// mark and are never chosen. persons.size() where no start is chosen, and
// the pedigree goes to the engine as given: persons without the pointer
// columns, a pedigree whose persons are not all joined through parents, or
// one whose nuclear families close a cycle.
std::size_t chooseWalkStart(const std::vector<const Person*>& persons);

// True for a proband column that marks a loop-breaker copy.
bool isLoopBreakerMark(const std::string& probandStatus);

#endif
