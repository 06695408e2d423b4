// What makes a parent-child trio one that the haplotype-relative-risk test
// can count at a marker. The set builder and the test's count share it, so
// that the trio a pedigree gives is always one the test counts when the
// pedigree holds any.
#pragma once

#include <optional>
#include <string>
#include <utility>

class Person;

using AllelePair = std::pair<std::string, std::string>;

// A countable trio's case (the child's alleles, as in the pedigree file) and
// control (the parents' alleles that the child did not receive: the mother's
// first, then the father's).
struct CountedTrio {
    AllelePair child;
    AllelePair control;
};

// The parents' alleles that the child did not receive: its two alleles may
// stand in either order in the pedigree file, so both ways of taking one from
// the mother and the other from the father are tried. None when neither fits
// (a Mendelian error). Whenever several ways fit they leave the same pair of
// alleles.
std::optional<AllelePair> untransmittedAlleles(const AllelePair& child, const AllelePair& mother,
                                               const AllelePair& father);

// The trio of the child and the two parents when the test can count it: the
// child's value of the phenotype is "2" (affected), all three are typed at
// the marker with no allele "0", and the child's genotype is one its
// parents can give. None otherwise, also for a missing person.
std::optional<CountedTrio> countableHrrTrio(const Person* child, const Person* mother,
                                            const Person* father, const std::string& phenotypeName,
                                            const std::string& markerIndex);
