/*
 * Reads the blocks of a two-point results file into one FastlinkLikelihoods per recombination
 * fraction. TwoPointFile sits over ResultText and holds one non-blank line ahead, split into
 * words. take consumes that line and checks it has enough words, and number parses one of its
 * words. readBlock reads one block strictly by position, and readTwoPointBlocks skips four header
 * lines, then calls it until no non-blank line is left. Each failure prints one "Error: " line
 * naming the file and the line before the false or null result travels up.
 */
#include "mlink_likelihoods.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "result_text.h"
#include "run_files.h"
#include "utilities.h"

namespace {

// One line of the file that holds any word, split into its words; blank
// lines carry nothing in the engine's layout and are passed over.
struct WordLine {
    // The line's number in the file, used in messages.
    int number = 0;
    std::vector<std::string_view> words;
};

class TwoPointFile {
  public:
    TwoPointFile(std::istream& input, std::string fileName)
        : text_(input), fileName_(std::move(fileName)) {}

    bool atEnd() { return !fillAhead(); }

    // Passes up to count lines: the last block of a file may lack its
    // closing lines.
    void skip(int count) {
        // Each pass consumes one buffered line. Stopping when fillAhead finds no more makes a
        // short ending harmless.
        for (int i = 0; i < count && fillAhead(); ++i) {
            haveAhead_ = false;
        }
    }

    // The next line, which must hold at least minWords words; what names it
    // in a message.
    bool take(std::size_t minWords, const std::string& what, WordLine& line) {
        if (!fillAhead()) {
            // At the end of input, the message names the last line that held a word.
            fail(text_.lastWordLineNumber(), "the file ends where " + what + " should stand");
            return false;
        }
        haveAhead_ = false;
        // Copying ahead_ and clearing haveAhead_ consumes the line, so the next fillAhead reads a
        // new one.
        line = ahead_;
        if (line.words.size() < minWords) {
            fail(line.number, "too few fields for " + what);
            return false;
        }
        return true;
    }

    bool number(const WordLine& line, std::size_t position, const std::string& what,
                double& value) {
        // position must be below words.size(). Every caller first asks take for enough words, for
        // example five for a pedigree line before word 4 is read.
        if (parseResultNumber(line.words[position], value)) {
            return true;
        }
        fail(line.number,
             what + " is not a number (\"" + std::string(line.words[position]) + "\")");
        return false;
    }

  private:
    bool fillAhead() {
        ResultTextLine text;
        // Lines with no words are read and dropped in this loop, so a true haveAhead_ always means
        // a line with at least one word.
        while (!haveAhead_ && text_.nextLine(text)) {
            ahead_.number = text.number;
            ahead_.words.clear();
            ResultWords words(text.text);
            for (std::string_view word = words.word(); !word.empty(); word = words.word()) {
                ahead_.words.push_back(word);
            }
            haveAhead_ = !ahead_.words.empty();
        }
        return haveAhead_;
    }

    void fail(int lineNumber, const std::string& problem) const {
        std::cout << "Error: " << fileName_ << ", line " << lineNumber << ": " << problem
                  << std::endl;
        reportFullEngineDisk();
    }

    ResultText text_;
    std::string fileName_;
    WordLine ahead_;
    bool haveAhead_ = false;
};

// One block: the recombination fraction, three heading lines, the pedigree
// lines (id, ln likelihood, log10 likelihood, "LOD=", LOD), a line, the
// totals, the -2 ln(like) and LOD line, and two closing lines.
std::unique_ptr<FastlinkLikelihoods> readBlock(TwoPointFile& file, int pedigreeCount) {
    WordLine line;
    double theta = 0.0;
    // The number is parsed only to reject a bad theta. The stored value comes from stringToDouble
    // of the same text, which also names the block in messages.
    if (!file.take(2, "a recombination fraction", line) ||
        !file.number(line, 1, "the recombination fraction", theta)) {
        return nullptr;
    }
    const std::string thetaText(line.words[1]);
    const std::string ofBlock = " of the block of theta " + thetaText;
    auto point = std::make_unique<FastlinkLikelihoods>(stringToDouble(thetaText));
    point->reserve(static_cast<std::size_t>(std::max(pedigreeCount, 0)));
    // The three lines after the theta only need one word each.
    if (!file.take(1, "the line after the recombination fraction", line) ||
        !file.take(1, "the column heads" + ofBlock, line) ||
        !file.take(1, "the line under the column heads" + ofBlock, line)) {
        return nullptr;
    }
    for (int i = 1; i <= pedigreeCount; ++i) {
        double lnLike = 0.0;
        double log10Like = 0.0;
        double lod = 0.0;
        // Word 3 is counted toward the five but not checked.
        if (!file.take(5, "pedigree line " + IntToString(i) + ofBlock, line)) {
            return nullptr;
        }
        const std::string ofPedigree = " of pedigree " + std::string(line.words[0]);
        if (!file.number(line, 1, "the ln likelihood" + ofPedigree, lnLike) ||
            !file.number(line, 2, "the log10 likelihood" + ofPedigree, log10Like) ||
            !file.number(line, 4, "the LOD score" + ofPedigree, lod)) {
            return nullptr;
        }
        point->addLikelihood(line.words[0], lnLike, log10Like, lod);
    }
    WordLine totals;
    WordLine lodLine;
    double lnTotal = 0.0;
    double log10Total = 0.0;
    double minus2LnLike = 0.0;
    double lod = 0.0;
    // All three lines are taken before any number is parsed, so a bad total is reported only after
    // the LOD line has also been found.
    if (!file.take(1, "the line under the pedigrees" + ofBlock, line) ||
        !file.take(3, "the totals" + ofBlock, totals) ||
        !file.take(8, "the -2 ln(like) and LOD line" + ofBlock, lodLine) ||
        !file.number(totals, 1, "the total ln likelihood", lnTotal) ||
        !file.number(totals, 2, "the total log10 likelihood", log10Total) ||
        !file.number(lodLine, 3, "-2 ln(like)", minus2LnLike) ||
        !file.number(lodLine, 7, "the total LOD score", lod)) {
        return nullptr;
    }
    point->setLnLikeTotal(lnTotal);
    point->setLog10Total(log10Total);
    point->setMinus2LnLike(minus2LnLike);
    point->setLodScore(lod);
    // skip tolerates missing closing lines at the end of the file.
    file.skip(2);
    return point;
}

}  // namespace

bool readTwoPointBlocks(std::istream& input, const std::string& fileName, int pedigreeCount,
                        std::vector<std::unique_ptr<FastlinkLikelihoods>>& blocks) {
    TwoPointFile file(input, fileName);
    // Up to four header lines are skipped. An empty or header-only file yields true with no
    // blocks.
    file.skip(4);
    while (!file.atEnd()) {
        std::unique_ptr<FastlinkLikelihoods> point = readBlock(file, pedigreeCount);
        // Blocks read before a failure stay in the caller's vector.
        if (point == nullptr) {
            return false;
        }
        blocks.push_back(std::move(point));
    }
    return true;
}
