// Every block of one run of the engine's MLINK build, read from its
// "outfile.dat": one evaluation per recombination fraction.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "fastlink_likelihoods.h"

// Appends one evaluation per block of the file, in file order, each holding
// pedigreeCount pedigree records. False, with an "Error: " line naming the
// file, the line and what stands wrong there, when a block is cut short or
// malformed; the blocks read before it stay.
bool readTwoPointBlocks(std::istream& input, const std::string& fileName, int pedigreeCount,
                        std::vector<std::unique_ptr<FastlinkLikelihoods>>& blocks);
