// Times the reader of the engine's two-point result file on one real file:
//
//   two_point_reader_bench OUTFILE PEDIGREES REPEATS
//
// prints the blocks read and the milliseconds of one read (the mean of
// REPEATS reads of the file's text, held in memory so the disk is left out).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mlink_likelihoods.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: two_point_reader_bench OUTFILE PEDIGREES REPEATS\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::cerr << "two_point_reader_bench: unable to open " << argv[1] << "\n";
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const int pedigrees = std::atoi(argv[2]);
    const int repeats = std::max(1, std::atoi(argv[3]));
    std::size_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        std::istringstream input(text);
        std::vector<std::unique_ptr<FastlinkLikelihoods>> read;
        if (!readTwoPointBlocks(input, argv[1], pedigrees, read)) {
            return 1;
        }
        blocks = read.size();
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    std::cout << blocks << ' ' << elapsed.count() / repeats << '\n';
    return 0;
}
