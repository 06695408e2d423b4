/*
 * Reads a LINKAGE locus file whole into memory and parses it through LinkageTextReader, a cursor
 * over the text that counts line feeds so that every fault can name its line. LocusFileParser
 * reads the header, then each locus block, then the tail, in that order, and stops at the first
 * fault; each complete Locus passes to the LinkageLocusFile, which owns it and deletes it in its
 * destructor. Allele frequencies are range-checked and, unless marker frequencies are left alone,
 * checked for their sum and rescaled to 1. The same LinkageLocusFile writes the text back with 17
 * digits, its closing line chosen by the program number, and refuses a model whose penetrances are
 * missing.
 */
#include "locus_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <numeric>
#include <sstream>
#include <utility>

#include "marker_map.h"
#include "text_files.h"
#include "utilities.h"

// std::isspace on a negative char is undefined, so bytes above 127 go through unsigned char first.
static bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

LinkageTextReader::LinkageTextReader(std::string text) : text_(std::move(text)) {}

void LinkageTextReader::skipSpace() {
    // Moves the cursor past whitespace and adds each line feed crossed, so line_ stays the line
    // the cursor stands on.
    const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(position_);
    const auto end = std::find_if(begin, text_.end(), [](char c) { return !isSpace(c); });
    line_ += static_cast<int>(std::count(begin, end, '\n'));
    position_ = static_cast<size_t>(end - text_.begin());
}

void LinkageTextReader::skipRestOfLine() {
    readRestOfLine();
}

std::string LinkageTextReader::readRestOfLine() {
    // The text up to the next line feed; the cursor moves past that feed and the line count goes
    // up by one. On a last line without a feed the cursor goes to the end and the count stays,
    // since no line follows.
    const size_t lineFeed = text_.find('\n', position_);
    const size_t end = lineFeed == std::string::npos ? text_.size() : lineFeed;
    std::string rest = text_.substr(position_, end - position_);
    if (lineFeed == std::string::npos) {
        position_ = text_.size();
    } else {
        position_ = lineFeed + 1;
        ++line_;
    }
    return rest;
}

bool LinkageTextReader::fail(const std::string& problem, int line) {
    // Returns false so that a caller can end with return fail(...).
    problem_ = problem;
    tokenLine_ = line;
    return false;
}

bool LinkageTextReader::atEnd() {
    // Trailing spaces and blank lines count as the end.
    skipSpace();
    return position_ == text_.size();
}

std::string LinkageTextReader::wordAt(size_t position) const {
    // A word of 50 characters shows as its first 40 plus "...", so a run of junk cannot swamp the
    // message.
    constexpr size_t longest = 40;
    const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(position);
    const auto end = std::find_if(begin, text_.end(), isSpace);
    std::string word(begin, end);
    if (word.size() > longest) {
        word = word.substr(0, longest) + "...";
    }
    return word;
}

bool LinkageTextReader::startNumber(const std::string& what) {
    skipSpace();
    // tokenLine_ is the line of the token about to be read, taken after the whitespace before it
    // is skipped.
    tokenLine_ = line_;
    if (position_ < text_.size()) {
        return true;
    }
    // The line feed that closes the last line opens no line of its own.
    if (!text_.empty() && text_.back() == '\n' && tokenLine_ > 1) {
        // line_ has counted the file's final line feed, which would name one line past the last;
        // for "1 2\n" the missing number is reported on the line of "1 2".
        --tokenLine_;
    }
    problem_ = "expected " + what + ", found the end of the file";
    return false;
}

bool LinkageTextReader::readWord(std::string& word, const std::string& what) {
    if (!startNumber(what)) {
        return false;
    }
    const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(position_);
    // Takes everything up to the next whitespace, whatever it is; only the end of the text fails
    // here.
    const auto end = std::find_if(begin, text_.end(), isSpace);
    word.assign(begin, end);
    position_ = static_cast<size_t>(end - text_.begin());
    return true;
}

std::string LinkageTextReader::peekWord() {
    // Skips whitespace but not the word itself, so the caller sees the figure as written before it
    // is read as a number.
    skipSpace();
    const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(position_);
    return std::string(begin, std::find_if(begin, text_.end(), isSpace));
}

// A number that runs straight into letters, digits or a further point or
// sign ("2x", "1.5" as an integer) is a malformed field, not a number
// followed by a comment.
bool LinkageTextReader::endNumber(const char* end, const std::string& what) {
    // "0.5;" ends its number, since ';' is punctuation other than . + -; "2x" and the "." of "1.5"
    // read as an integer do not. The cursor moves only on success.
    const char* const last = text_.data() + text_.size();
    const bool alone = end == last || isSpace(*end) ||
                       (std::ispunct(static_cast<unsigned char>(*end)) != 0 &&
                        std::strchr(".+-", *end) == nullptr);
    if (!alone) {
        problem_ = "expected " + what + ", found \"" + wordAt(position_) + "\"";
        return false;
    }
    position_ = static_cast<size_t>(end - text_.data());
    return true;
}

// Stream extraction accepts a leading plus sign; the character conversions
// do not.
static const char* afterPlus(const char* first, const char* last) {
    // "+0.5" and "+3" lose their sign; a lone "+" or "+-1" is left for from_chars to refuse.
    const bool signedNumber =
        first + 1 < last && *first == '+' &&
        (std::isdigit(static_cast<unsigned char>(first[1])) != 0 || first[1] == '.');
    return signedNumber ? first + 1 : first;
}

// An infinite or nan value is refused as a word that is no number.
template <typename Number>
bool LinkageTextReader::readNumber(Number& value, const std::string& what) {
    if (!startNumber(what)) {
        return false;
    }
    const char* const last = text_.data() + text_.size();
    const char* const first = afterPlus(text_.data() + position_, last);
    Number parsed{};
    // from_chars for a double accepts "inf" and "nan", which isfinite then refuses; the message
    // quotes the word at position_, which has not moved yet. On any failure value keeps its old
    // contents.
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || !std::isfinite(parsed)) {
        problem_ = "expected " + what + ", found \"" + wordAt(position_) + "\"";
        return false;
    }
    if (!endNumber(end, what)) {
        return false;
    }
    value = parsed;
    return true;
}

bool LinkageTextReader::readInt(int& value, const std::string& what) {
    return readNumber(value, what);
}

bool LinkageTextReader::readDouble(double& value, const std::string& what) {
    return readNumber(value, what);
}

static std::string numberText(double value) {
    // Default stream precision, six significant digits.
    std::ostringstream out;
    out << value;
    return out.str();
}

// A sum shown with the figures that tell it from 1: 0.9999 and 1.0001, not 1.
static std::string sumText(double sum) {
    std::ostringstream out;
    out << std::setprecision(10) << sum;
    return out.str();
}

// Reads the numbers of one locus file into a LinkageLocusFile. Every step
// returns false with error() set at the first fault; complete loci are
// handed to the file as they are read.
class LocusFileParser {
  public:
    // file_ is a reference: the LinkageLocusFile must outlive the parser.
    LocusFileParser(LinkageLocusFile& file, std::string fileName, std::string text)
        : file_(file), fileName_(std::move(fileName)), in_(std::move(text)) {}

    // Each part starts where the one before stopped, so the short-circuit order is the file's
    // order.
    bool parse() { return readHeader() && readLoci() && readTail(); }
    const std::string& error() const { return error_; }

  private:
    bool readHeader();
    bool readLoci();
    bool readLocus(int position);
    bool readQuantitative(Locus& locus, const std::string& label);
    bool readAffection(Locus& locus, const std::string& label);
    bool readFrequencies(Locus& locus, const std::string& label);
    // "marker D1S101 (line 12 of LINKAGE locus file F)": a marker locus by
    // the name the map gives it, since locus numbers count the trait locus
    // too; another locus, or one the map does not name, by its label.
    std::string whereAre(const Locus& locus, const std::string& label, int line) const;
    bool readTail();
    bool readClosingLine();

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    // Every fault of the text names the file and the line where the reading stopped.
    bool failAtLine(const std::string& problem) {
        // in_.line() is the line where the cursor stopped, which is the line of the faulty field
        // or of the end of the file.
        return fail("Error: LINKAGE locus file " + fileName_ + ", line " +
                    std::to_string(in_.line()) + ": " + problem);
    }
    bool readInt(int& value, const std::string& what) {
        // On a reader failure failAtLine copies the reader's problem into error_ and returns
        // false.
        return in_.readInt(value, what) || failAtLine(in_.problem());
    }
    bool readDouble(double& value, const std::string& what) {
        return in_.readDouble(value, what) || failAtLine(in_.problem());
    }
    bool readCount(int& value, const std::string& what) {
        if (!readInt(value, what)) {
            return false;
        }
        // The value is read first and then checked, so a negative count is reported with its
        // number and never reaches a loop bound.
        return value >= 0 ||
               failAtLine(what + " cannot be negative (" + std::to_string(value) + ")");
    }
    // Penetrances are probabilities: beyond [0, 1] the engine's likelihoods
    // are no numbers, and the LOD scores with them.
    bool readPenetrances(std::vector<double>& values, int count, const std::string& what) {
        values.clear();
        for (int i = 0; i < count; ++i) {
            double value = 0.0;
            if (!readDouble(value, what)) {
                return false;
            }
            // readDouble already refuses infinite and nan values, so this range is the only
            // further test.
            if (!(value >= 0.0 && value <= 1.0)) {
                return failAtLine(what + " must lie between 0 and 1, not " + numberText(value));
            }
            values.push_back(value);
        }
        return true;
    }
    // No range check: genotype means, variances and quantitative frequencies can be any finite
    // value.
    bool readDoubles(std::vector<double>& values, int count, const std::string& what) {
        values.clear();
        for (int i = 0; i < count; ++i) {
            double value = 0.0;
            if (!readDouble(value, what)) {
                return false;
            }
            values.push_back(value);
        }
        return true;
    }

    LinkageLocusFile& file_;
    const std::string fileName_;
    LinkageTextReader in_;
    std::string error_;
};

bool LocusFileParser::readHeader() {
    // Three header lines: loci, risk locus, sex link and program; mutation data and haplotype
    // indicator; the locus order. skipRestOfLine after each drops anything written after the
    // numbers.
    if (!readCount(file_.numberOfLoci, "the number of loci") ||
        !readInt(file_.riskLocus, "the risk locus") ||
        !readInt(file_.sexLink, "the sex-link code") ||
        !readInt(file_.programNumber, "the program number")) {
        return false;
    }
    in_.skipRestOfLine();
    if (!readInt(file_.mutLocus, "the mutation locus") ||
        !readDouble(file_.mutRateMale, "the male mutation rate") ||
        !readDouble(file_.mutRateFemale, "the female mutation rate") ||
        !readInt(file_.hapFreq, "the haplotype-frequency indicator")) {
        return false;
    }
    in_.skipRestOfLine();
    for (int i = 0; i < file_.numberOfLoci; ++i) {
        int entry = 0;
        // numberOfLoci entries are appended to locusOrder as read; the count was checked not to be
        // negative.
        if (!readInt(entry, "the locus order")) {
            return false;
        }
        file_.locusOrder.push_back(entry);
    }
    in_.skipRestOfLine();
    return true;
}

bool LocusFileParser::readLoci() {
    for (int position = 0; position < file_.numberOfLoci; ++position) {
        if (!readLocus(position)) {
            return false;
        }
    }
    return true;
}

bool LocusFileParser::readLocus(int position) {
    // Labels count from 1 for the user; position counts from 0.
    const std::string label = "locus " + std::to_string(position + 1);
    int type = 0;
    int alleles = 0;
    if (!readInt(type, "the type of " + label) ||
        !readInt(alleles, "the number of alleles of " + label)) {
        return false;
    }
    in_.skipRestOfLine();
    // Binary factors get a message of their own before the general unknown-type check.
    if (type == 2) {
        return failAtLine(label + " has binary factors (type 2), which are not supported");
    }
    if (type != Locus::quantitativeType && type != Locus::affectionType &&
        type != Locus::numberedAllelesType) {
        return failAtLine(label + " has the unknown locus type " + std::to_string(type) +
                          " (0 quantitative, 1 affection status, 3 numbered alleles)");
    }
    if (alleles < 0) {
        return failAtLine("the number of alleles of " + label + " cannot be negative (" +
                          std::to_string(alleles) + ")");
    }
    if (type == Locus::affectionType && alleles > 2) {
        return failAtLine(label + " is a disease locus with " + std::to_string(alleles) +
                          " alleles; it can have at most 2");
    }
    // A marker's id is its position from 0, so the locus at position 3 gets id "3", which
    // getMarkerLocus finds for marker index "2", since position 0 is the trait locus.
    const std::string id = type == Locus::numberedAllelesType
                               ? std::to_string(position)
                               : "DISEASE_LOCUS_" + std::to_string(position);
    // Held by unique_ptr so that a locus whose block fails to read is freed; release hands it to
    // the file, which deletes it later.
    auto locus = std::make_unique<Locus>(id, type, alleles);
    bool read = false;
    switch (type) {
        case Locus::quantitativeType:
            read = readQuantitative(*locus, label);
            break;
        case Locus::affectionType:
            read = readAffection(*locus, label);
            break;
        default:
            // A numbered-allele block is one line of frequencies, nothing more.
            read = readFrequencies(*locus, label);
            in_.skipRestOfLine();
            break;
    }
    if (!read) {
        return false;
    }
    file_.addLocus(locus.release());
    return true;
}

bool LocusFileParser::readQuantitative(Locus& locus, const std::string& label) {
    // Quantitative frequencies go in unchecked: no range, sum or rescaling as for other loci.
    if (!readDoubles(locus.alleleFrequencies, locus.numberOfAlleles,
                     "an allele frequency of " + label)) {
        return false;
    }
    in_.skipRestOfLine();
    // numberOfLiabClasses holds the number of traits here; each trait appends three means, so
    // trait t's means sit at 3t to 3t+2 of genotypeMeans.
    if (!readCount(locus.numberOfLiabClasses, "the number of traits of " + label)) {
        return false;
    }
    in_.skipRestOfLine();
    for (int trait = 0; trait < locus.numberOfLiabClasses; ++trait) {
        std::vector<double> means;
        if (!readDoubles(means, 3, "a genotype mean of " + label)) {
            return false;
        }
        locus.genotypeMeans.insert(locus.genotypeMeans.end(), means.begin(), means.end());
        in_.skipRestOfLine();
    }
    double variance = 0.0;
    if (!readDouble(variance, "the variance of " + label)) {
        return false;
    }
    // One variance for the locus, whatever the number of traits.
    locus.variances = {variance};
    in_.skipRestOfLine();
    if (!readDouble(locus.multiplier, "the variance multiplier of " + label)) {
        return false;
    }
    in_.skipRestOfLine();
    return true;
}

bool LocusFileParser::readAffection(Locus& locus, const std::string& label) {
    if (!readFrequencies(locus, label)) {
        return false;
    }
    in_.skipRestOfLine();
    int classes = 0;
    if (!readCount(classes, "the number of liability classes of " + label)) {
        return false;
    }
    // Set from the file first; setFemalePenetrances then keeps the count in step with the rows as
    // they arrive.
    locus.setNumberOfLiabClasses(classes);
    in_.skipRestOfLine();
    for (int k = 0; k < classes; ++k) {
        const std::string liability = "liability class " + std::to_string(k + 1) + " of " + label;
        std::vector<double> penetrances;
        if (!readPenetrances(penetrances, 3, "a penetrance of " + liability)) {
            return false;
        }
        locus.setFemalePenetrances(penetrances);
        in_.skipRestOfLine();
        // Male penetrances exist only for sex-linked data: two per class, on the line after the
        // class's three.
        if (file_.sexLink == 1) {
            if (!readPenetrances(penetrances, 2, "a male penetrance of " + liability)) {
                return false;
            }
            locus.setMalePenetrances(penetrances);
            in_.skipRestOfLine();
        }
    }
    return true;
}

// Half a unit of the last place a number is printed to (0.00005 for
// 0.1235, 0.5 for 1, 5e-07 for 1.5e-5): how far rounding to it may have
// moved the value.
static double halfLastPlace(const std::string& figure) {
    // The figure is cut at the first character that cannot belong to a number; places counts the
    // digits after the point of the mantissa and the exponent is read from after the e. For
    // "1.5e-5": one place, exponent -5, 0.5 times 10 to the -6.
    const std::string number = figure.substr(0, figure.find_first_not_of("0123456789.+-eE"));
    const std::size_t exponentAt = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, exponentAt);
    const std::size_t point = mantissa.find('.');
    const int places =
        point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const int exponent =
        exponentAt == std::string::npos ? 0 : stringToInt(number.substr(exponentAt + 1));
    return 0.5 * std::pow(10.0, exponent - places);
}

// Frequencies of an affection or numbered-allele locus: none negative, and
// the sum within 0.001 of 1, stored rescaled to sum 1. Published frequencies
// rounded to four decimals sum to 0.9999 or 1.0001; a sum further off than
// rounding of the figures explains is a wrong file, not a rounded one.
bool LocusFileParser::readFrequencies(Locus& locus, const std::string& label) {
    std::vector<double> frequencies;
    // Until the first frequency is read, the line of the cursor stands in for it.
    int firstLine = in_.currentLine();
    // Half a unit of the finest place the file prints these figures to.
    double finestHalfPlace = 0.5;
    for (int i = 0; i < locus.numberOfAlleles; ++i) {
        double frequency = 0.0;
        // Peeked before readDouble consumes it, to measure how many places the file printed.
        const std::string figure = in_.peekWord();
        if (!readDouble(frequency, "an allele frequency of " + label)) {
            return false;
        }
        finestHalfPlace = std::min(finestHalfPlace, halfLastPlace(figure));
        if (i == 0) {
            // The cursor has crossed no line feed after the number, so this is the line of the
            // first frequency.
            firstLine = in_.line();
        }
        if (frequency < 0.0) {
            return failAtLine("an allele frequency of " + label + " cannot be negative (" +
                              numberText(frequency) + ")");
        }
        if (frequency > 1.0) {
            return failAtLine("an allele frequency of " + label +
                              " must lie between 0 and 1, not " + numberText(frequency));
        }
        frequencies.push_back(frequency);
    }
    // Marker frequencies the run does not use are stored as read: no sum check, no rescaling, and
    // frequencyLine stays 0.
    if (locus.type == Locus::numberedAllelesType && !file_.markerFrequenciesUsed) {
        locus.addAlleleFrequencies(frequencies);
        return true;
    }
    const double sum = std::accumulate(frequencies.begin(), frequencies.end(), 0.0);
    const double offBy = std::abs(sum - 1.0);
    if (!(offBy <= LinkageLocusFile::frequencySumTolerance)) {
        // fail, not failAtLine: whereAre already names the line of the first frequency, where the
        // cursor line would point at the last.
        return fail("Error: The allele frequencies of " + whereAre(locus, label, firstLine) +
                    " sum to " + sumText(sum) + ", not 1 (within " +
                    numberText(LinkageLocusFile::frequencySumTolerance) + ")");
    }
    // Figures rounded to the places the file prints may each be half a
    // unit of the last place off (eight decimals of five alleles sum to
    // 1.00000001), and the additions add a few units of the double's last
    // place: only a sum off by more than that is news to the user.
    const double roundingReach = static_cast<double>(frequencies.size()) * finestHalfPlace;
    // Five alleles printed to four decimals reach 5 × 0.00005 = 0.00025, so a sum of 0.9999 passes
    // quietly, while 0.9995, off by 0.0005, draws the warning if the tolerance admits it. The 1 +
    // 1e-9 factor gives roundingReach slack for its own rounding, and the 1e-9 floor covers the
    // additions when the figures have many places.
    if (offBy > std::max(roundingReach * (1 + 1e-9), 1e-9)) {
        std::cout << "Warning: The allele frequencies of " << whereAre(locus, label, firstLine)
                  << " sum to " << sumText(sum) << ": they are rescaled to sum to 1" << std::endl;
    }
    // Every path that gets here divides by the sum, so the stored frequencies sum to 1.
    std::transform(frequencies.begin(), frequencies.end(), frequencies.begin(),
                   [sum](double frequency) { return frequency / sum; });
    locus.addAlleleFrequencies(frequencies);
    locus.frequencyLine = firstLine;
    return true;
}

std::string LocusFileParser::whereAre(const Locus& locus, const std::string& label,
                                      int line) const {
    // An id of "3" gives marker index "2" to look up in the map; an empty name falls back to the
    // label.
    const std::string markerName =
        locus.type == Locus::numberedAllelesType && file_.markerMap != nullptr
            ? file_.markerMap->getMarkerName(std::to_string(stringToInt(locus.id) - 1))
            : std::string();
    return (markerName.empty() ? label : "marker " + markerName) + " (line " +
           std::to_string(line) + " of LINKAGE locus file " + fileName_ + ")";
}

bool LocusFileParser::readTail() {
    // Both must be read before either is checked, so the cursor stands after them when the fault
    // is reported.
    if (!readInt(file_.sexDifference, "the sex difference") ||
        !readInt(file_.interference, "the interference")) {
        return false;
    }
    if (file_.sexDifference != 0 || file_.interference != 0) {
        return failAtLine("sex difference and interference are not supported: both must be 0");
    }
    in_.skipRestOfLine();
    // One fraction between each pair of neighbouring loci; with 0 or 1 loci the bound is not
    // positive and none are read.
    for (int i = 0; i < file_.numberOfLoci - 1; ++i) {
        double fraction = 0.0;
        if (!readDouble(fraction, "a recombination fraction")) {
            return false;
        }
        file_.addRecombinationFraction(fraction);
    }
    in_.skipRestOfLine();
    return readClosingLine();
}

// The three numbers after the recombination fractions, whatever program the
// file names. An ILINK file may close with fewer (an iterated locus of 0 and
// a lone theta flag), so there the end of the file ends them quietly.
bool LocusFileParser::readClosingLine() {
    // For other programs all three values are required. Fields not read keep the values they had.
    const bool mayEnd = file_.programNumber == LinkageLocusFile::ilinkProgram;
    if (mayEnd && in_.atEnd()) {
        return true;
    }
    if (!readInt(file_.recombinationVaried, "the varied recombination fraction")) {
        return false;
    }
    if (mayEnd && in_.atEnd()) {
        return true;
    }
    if (!readDouble(file_.increment, "the increment")) {
        return false;
    }
    if (mayEnd && in_.atEnd()) {
        return true;
    }
    return readDouble(file_.finishingValue, "the finishing value");
}

LinkageLocusFile::~LinkageLocusFile() {
    // The file owns every locus handed to addLocus.
    for (Locus* locus : loci) {
        delete locus;
    }
    loci.clear();
}

Locus* LinkageLocusFile::getLocus(int i) const {
    // Out-of-range indices, negative ones included, give null rather than failing.
    if (i < 0 || static_cast<size_t>(i) >= loci.size()) {
        return nullptr;
    }
    return loci[static_cast<size_t>(i)];
}

Locus* LinkageLocusFile::getMarkerLocus(const std::string& markerIndex) const {
    // Marker index "0" asks for id "1", the locus at position 1; the search starts after position
    // 0, and min keeps an empty list from being overrun.
    const std::string id = IntToString(stringToInt(markerIndex) + 1);
    const auto markers = loci.begin() + std::min<size_t>(1, loci.size());
    const auto found = std::find_if(markers, loci.end(),
                                    [&id](const Locus* locus) { return locus && locus->id == id; });
    return found == loci.end() ? nullptr : *found;
}

bool LinkageLocusFile::hasSexLinkedTraitLocus() const {
    const Locus* trait = getLocus(0);
    // Needs sex-linked data and a locus at position 0. A non-affection trait locus counts as
    // sex-linked as it stands; an affection locus only when every class has its male penetrances.
    if (sexLink != 1 || trait == nullptr) {
        return false;
    }
    if (trait->type != Locus::affectionType) {
        return true;
    }
    for (int k = 0; k < trait->numberOfLiabClasses; ++k) {
        if (!trait->hasMalePenetrances(k)) {
            return false;
        }
    }
    return true;
}

void LinkageLocusFile::setNumberOfLoci(int n) {
    numberOfLoci = n;
    // The order is reset to 0, 1, ... n-1; a negative n leaves it empty.
    locusOrder.assign(static_cast<size_t>(std::max(n, 0)), 0);
    std::iota(locusOrder.begin(), locusOrder.end(), 0);
}

std::unique_ptr<LinkageLocusFile> LinkageLocusFile::engineDatafile(
    int program, int sexLinked, const std::vector<int>& locusOrder) {
    // The members start at no risk locus, mutation, haplotype frequencies,
    // sex difference or interference.
    auto file = std::make_unique<LinkageLocusFile>();
    file->setNumberOfLoci(static_cast<int>(locusOrder.size()));
    file->setSexLink(sexLinked);
    file->setProgramNumber(program);
    // Replaces the identity order that setNumberOfLoci gave; no loci are added here.
    file->setLocusOrder(locusOrder);
    return file;
}

void LinkageLocusFile::addLocus(Locus* locus) {
    loci.push_back(locus);
}

bool LinkageLocusFile::readLocusFile(const std::string& fileName) {
    std::cout << "Reading LINKAGE locus file " << fileName << '\n';
    contentRejected_ = false;
    const std::string problem = inputFileProblem(fileName);
    if (!problem.empty()) {
        std::cout << "...failed\n"
                  << "Error: The LINKAGE locus file " << fileName << " " << problem << '\n';
        return false;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        std::cout << "...failed\n"
                  << "Error: Unable to open locus file " << fileName << " for reading.\n";
        return false;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    LocusFileParser parser(*this, fileName, std::move(text));
    if (!parser.parse()) {
        std::cout << "...failed\n" << parser.error() << '\n';
        contentRejected_ = true;
        return false;
    }
    std::cout << " (Number of loci: " << numberOfLoci << ")"
              << "...done.\n";
    return true;
}

std::string LinkageLocusFile::missingPenetranceError(const std::string& fileName) const {
    // The first gap found is reported: loci in stored order, classes in order, female penetrances
    // before male. An empty string means none is missing.
    for (const Locus* locus : loci) {
        if (locus == nullptr || locus->type != Locus::affectionType) {
            continue;
        }
        for (int k = 0; k < locus->numberOfLiabClasses; ++k) {
            const std::string liability = " for liability class " + std::to_string(k + 1);
            if (!locus->hasFemalePenetrances(k)) {
                return "Error: Disease model " + locus->id + " has no penetrances" + liability +
                       "; " + fileName + " not written!";
            }
            if (sexLink == 1 && !locus->hasMalePenetrances(k)) {
                return "Error: Disease model " + locus->id + " has no male penetrances" +
                       liability + ", which X-linked data need; " + fileName + " not written!";
            }
        }
    }
    return "";
}

static void writeClosingFlags(std::ostream& out, const std::vector<bool>& flags) {
    // The last frequency is one minus the others: its flag is not written.
    for (int j = 0; j <= static_cast<int>(flags.size()) - 2; ++j) {
        out << (flags[static_cast<size_t>(j)] ? 1 : 0) << ' ';
    }
}

std::string LinkageLocusFile::toString() const {
    std::ostringstream out;
    // 17 significant digits, as the Locus blocks use, so values read back unchanged.
    out << std::setprecision(17);
    out << numberOfLoci << ' ' << riskLocus << ' ' << sexLink << ' ' << programNumber << '\n';
    out << mutLocus << ' ';
    writeNumber(out, mutRateMale);
    out << ' ';
    writeNumber(out, mutRateFemale);
    out << ' ' << hapFreq << '\n';
    for (const int entry : locusOrder) {
        out << entry << ' ';
    }
    out << '\n';
    // Null entries are skipped rather than written as empty blocks.
    for (const Locus* locus : loci) {
        if (locus != nullptr) {
            out << locus->toString(sexLink);
        }
    }
    out << sexDifference << ' ' << interference << '\n';
    for (const double fraction : recombinationFractions) {
        writeNumber(out, fraction);
        out << "  ";
    }
    out << '\n';
    // LINKMAP and ILINK closing lines come from their own members, not from recombinationVaried,
    // increment and finishingValue, which every other program number writes.
    switch (programNumber) {
        case linkmapProgram:
            out << linkmapLocusVaried << ' ' << linkmapFinishingValue << ' '
                << linkmapNumberOfEvaluations << '\n';
            break;
        case ilinkProgram:
            out << iteratedLocus << '\n';
            out << (estimateTheta ? 1 : 0) << ' ';
            // Estimation flags follow only when the iterated locus is 2; with
            // condHaplotypeFrequencies the haplotype flags stand in for the allele ones.
            if (iteratedLocus == 2) {
                writeClosingFlags(out, condHaplotypeFrequencies ? estimateHaplotypeFrequencies
                                                                : estimateAlleleFrequencies);
            }
            out << '\n';
            break;
        default:
            out << recombinationVaried << ' ';
            writeNumber(out, increment);
            out << ' ';
            writeNumber(out, finishingValue);
            out << '\n';
            break;
    }
    return out.str();
}

bool LinkageLocusFile::writeLocusFile(const std::string& fileName,
                                      const std::vector<std::string>& /*lociNames*/) const {
    // Stand-in penetrances would reach the engine as real values.
    const std::string error = missingPenetranceError(fileName);
    // The check runs first, so a refused model leaves any existing file of that name as it was.
    if (!error.empty()) {
        std::cout << error << '\n';
        return false;
    }
    // Whole or not at all, and in place at once: the engine reads it next.
    return writeTextFile(fileName, toString());
}
