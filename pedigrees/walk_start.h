#ifndef ORLEX_PEDIGREES_WALK_START_H
#define ORLEX_PEDIGREES_WALK_START_H

// Where the engine starts each pedigree's likelihood walk.
//
// The engine starts at the person whose proband column holds 1 (or at the
// pedigree's first line) and peels every nuclear family onto the member
// nearest that start. A family of one child costs little either way; one of
// more children costs a pass over the pairs of the parents' genotypes that
// the children in the step leave possible, and a child onto whom its family
// is peeled is not in the step. Leaving a typed child out, or an untyped one
// whose descendants are typed, while the others in the step are uninformative
// made a start cost up to 1.9x the engine instructions of the cheapest on
// the published chromosome-19 pedigrees, with equal likelihoods.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The columns of one line of the engine's pedigree file that the choice reads.
struct WalkPerson {
    std::string_view id;
    std::string_view father;  // "0" for a founder
    std::string_view mother;
    std::string_view proband;  // 0, 1, or 2 and up for a loop-breaker copy
    // The marker alleles the engine is given, two per marker; "0" untyped.
    std::vector<std::string_view> alleles;
};

// The position in persons (one pedigree, in file order) of the person whose
// start leaves the engine the least work by its estimate: over the families
// of two and more children, the parents' genotype counts times the children
// times the share of parental pairs the children in the step leave
// possible. Among equal work: the start of the fewest genotypes, then the one
// that peels the fewest families down onto a child, then the fewest up onto
// a parent with a non-founder spouse; then a founder, then the first in the
// file. Loop-breaker copies keep their mark and are never chosen.
// persons.size() where no start is chosen and the pedigree goes to the
// engine as given: a parent id that names nobody of the pedigree, persons
// not all joined through parents, or nuclear families that close a cycle
// (loops not yet broken).
std::size_t chooseWalkStart(const std::vector<WalkPerson>& persons);

// False when the persons and their nuclear families are known to close no
// cycle: loop breaking leaves such a pedigree as it is.
bool mayCloseLoop(const std::vector<WalkPerson>& persons);

// True for a proband column that marks a loop-breaker copy.
bool isLoopBreakerMark(std::string_view probandStatus);

// Sets the proband column of every pedigree of the engine pedigree file to
// its chosen start, in place; for the file that loop breaking rewrote, whose
// lines end in the alleles of markerCount markers. False, after an "Error: "
// line naming the file, when it cannot be read or written.
bool chooseWalkStartsInFile(const std::string& fileName, std::size_t markerCount);

// The lines of the pedigrees of an engine pedigree file that may close a
// loop, in file order; empty for a file without the pointer columns.
std::string loopedPedigreeLines(std::string_view text);

// text with each pedigree that may close a loop replaced by its loop-broken
// form from broken, in file order; nullopt when either text lacks the
// pointer columns or broken does not hold exactly those pedigrees (by id as
// the engine reads it), in that order.
std::optional<std::string> withLoopsBroken(std::string_view text, std::string_view broken);

#endif
