/*
 * Reads a disease model from a file, or builds a fixed default one, into Model's sexLinked flag
 * and the Locus it owns. readModelFile checks the file and reads its text with a cap on line
 * length. It then hands the text to ModelFileParser, which reads, in order, the sex-linked flag,
 * the disease allele frequency, the class count and each class's penetrances. The parsed locus
 * replaces Model's own only when the whole parse succeeds, so a failed read leaves the earlier
 * model untouched.
 */
#include "model.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "locus_file.h"
#include "utilities.h"

// Stream formatting keeps short values short: 0.5 prints as "0.5", where std::to_string would give
// "0.500000".
static std::string numberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Reads and checks the numbers of one model file; false with error() set at
// the first fault.
class ModelFileParser {
  public:
    ModelFileParser(std::string fileName, std::string text)
        : fileName_(std::move(fileName)), in_(std::move(text)) {}

    bool parse();
    int sexLinked() const { return sexLinked_; }
    // Moves the locus out, leaving locus_ null, so a second call returns null.
    std::unique_ptr<Locus> takeLocus() { return std::move(locus_); }
    const std::string& error() const { return error_; }

  private:
    bool readPenetrances(std::vector<double>& values, int count, const std::string& what);

    // Takes the line number from the reader's current position and always returns false, so each
    // check can return its result directly.
    bool failAtLine(const std::string& problem) {
        error_ = "Error: model file " + fileName_ + ", line " + std::to_string(in_.line()) + ": " +
                 problem;
        return false;
    }

    const std::string fileName_;
    LinkageTextReader in_;
    int sexLinked_ = 0;
    std::unique_ptr<Locus> locus_;
    std::string error_;
};

bool ModelFileParser::parse() {
    if (!in_.readInt(sexLinked_, "the sex-linked flag")) {
        return failAtLine(in_.problem());
    }
    if (sexLinked_ != 0 && sexLinked_ != 1) {
        return failAtLine("the sex-linked flag must be 0 or 1, not " + std::to_string(sexLinked_));
    }
    double frequency = 0.0;
    if (!in_.readDouble(frequency, "the disease allele frequency")) {
        return failAtLine(in_.problem());
    }
    // Written as a negation so that a NaN frequency is refused as well as 0, 1 and anything
    // outside them.
    if (!(frequency > 0.0 && frequency < 1.0)) {
        return failAtLine("the disease allele frequency must lie strictly between 0 and 1, not " +
                          numberText(frequency));
    }
    int classes = 0;
    if (!in_.readInt(classes, "the number of liability classes")) {
        return failAtLine(in_.problem());
    }
    if (classes < 1) {
        return failAtLine("the number of liability classes must be at least 1, not " +
                          std::to_string(classes));
    }
    // Allele frequencies go in the order normal, then disease: a frequency of 0.01 gives {0.99,
    // 0.01}.
    locus_ = std::make_unique<Locus>(Model::diseaseLocusId, Locus::affectionType, 2);
    locus_->addAlleleFrequencies({1.0 - frequency, frequency});
    // Each class takes one line of three penetrances and, when the model is sex-linked, a further
    // line of two male penetrances.
    for (int k = 0; k < classes; ++k) {
        const std::string liability = "liability class " + std::to_string(k + 1);
        std::vector<double> penetrances;
        if (!readPenetrances(penetrances, 3, "a penetrance of " + liability)) {
            return false;
        }
        locus_->setFemalePenetrances(penetrances);
        if (sexLinked_ == 1) {
            if (!readPenetrances(penetrances, 2, "a male penetrance of " + liability)) {
                return false;
            }
            locus_->setMalePenetrances(penetrances);
        }
    }
    return true;
}

// One line of penetrances, each in [0, 1]; a comment may follow them.
bool ModelFileParser::readPenetrances(std::vector<double>& values, int count,
                                      const std::string& what) {
    // The caller reuses one vector for the female and male lines, so it is emptied here rather
    // than appended to.
    values.clear();
    for (int i = 0; i < count; ++i) {
        double value = 0.0;
        if (!in_.readDouble(value, what)) {
            return failAtLine(in_.problem());
        }
        // The negated test also refuses NaN.
        if (!(value >= 0.0 && value <= 1.0)) {
            return failAtLine(what + " must lie between 0 and 1, not " + numberText(value));
        }
        values.push_back(value);
    }
    // Drops any trailing comment, so the next read starts on the following line.
    in_.skipRestOfLine();
    return true;
}

// The text of a model file, which is a few short lines: a line longer than
// any real input ends the read at that line (its number in lineTooLong),
// so that a file without line ends (one of zero bytes, say) is refused
// before it is taken whole into memory.
static bool readModelText(std::istream& in, std::string& text, int& lineTooLong) {
    int line = 1;
    std::size_t lineLength = 0;
    for (std::istreambuf_iterator<char> c(in), end; c != end; ++c) {
        if (*c == '\n') {
            ++line;
            lineLength = 0;
        } else if (++lineLength > longestInputWord) {
            lineTooLong = line;
            return false;
        }
        text.push_back(*c);
    }
    return true;
}

Model::~Model() {
    delete locus;
}

bool Model::readModelFile(const std::string& fileName) {
    std::cout << "Reading model file: " << fileName;
    const std::string problem = inputFileProblem(fileName);
    if (!problem.empty()) {
        std::cout << "..failed\n"
                  << "Error: The model file " << fileName << " " << problem << '\n';
        return false;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        std::cout << "..failed\n"
                  << "Error: Unable to open model file " << fileName << " for reading.\n";
        return false;
    }
    std::string text;
    // The init-statement keeps the failing line's number in scope for the message alone.
    if (int line = 0; !readModelText(in, text, line)) {
        std::cout << "..failed\n"
                  << "Error: model file " << fileName << ", line " << line
                  << ": the line is longer than " << longestInputWord
                  << " characters, longer than any real model file\n";
        return false;
    }
    in.close();
    ModelFileParser parser(fileName, std::move(text));
    if (!parser.parse()) {
        std::cout << "..failed\n" << parser.error() << '\n';
        return false;
    }
    sexLinked = parser.sexLinked();
    // The old locus is deleted only after a successful parse; release() hands the new one to the
    // raw pointer that the destructor deletes.
    delete locus;
    locus = parser.takeLocus().release();
    std::cout << "...done\n";
    return true;
}

void Model::makeModel() {
    std::cout << "Generating model";
    sexLinked = 0;
    delete locus;
    // Sets the fixed default: not sex-linked, disease allele frequency 0.01, and a single class
    // with female penetrances {0.01, 0.9, 0.9}.
    locus = new Locus(diseaseLocusId, Locus::affectionType, 2);
    locus->addAlleleFrequencies({0.99, 0.01});
    locus->setFemalePenetrances({0.01, 0.9, 0.9});
    std::cout << "...done\n";
}
