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
#include <string_view>
#include <vector>

// The columns of one line of the engine's pedigree file that the choice reads.
struct WalkPerson {
    std::string_view id;
    std::string_view father;  // "0" for a founder
    std::string_view mother;
    std::string_view proband;  // 0, 1, or 2 and up for a loop-breaker copy
};

// The position in persons (one pedigree, in file order) of the person whose
// start peels the fewest families down, then the fewest up onto a parent
// with a non-founder spouse; among equals a founder, then the first in the
// file. Loop-breaker copies keep their mark and are never chosen.
// persons.size() where no start is chosen and the pedigree goes to the
// engine as given: a parent id that names nobody of the pedigree, persons
// not all joined through parents, or nuclear families that close a cycle
// (loops not yet broken).
std::size_t chooseWalkStart(const std::vector<WalkPerson>& persons);

// True for a proband column that marks a loop-breaker copy.
bool isLoopBreakerMark(std::string_view probandStatus);

// Sets the proband column of every pedigree of the engine pedigree file to
// its chosen start, in place; for the file that loop breaking rewrote. False,
// after an "Error: " line naming the file, when it cannot be read or written.
bool chooseWalkStartsInFile(const std::string& fileName);

#endif
