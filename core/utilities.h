// Free functions shared by the whole package.
#pragma once

#include <algorithm>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// Whether two short texts (allele names, a character or two) are equal.
// Compared character by character in place: a library comparison of
// strings calls memcmp, which costs more than such a comparison itself, and
// this runs for every allele copy the store counts or checks.
inline bool sameShortText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return x == y; });
}

// Conversions and formatting

std::string IntToString(int value);
// The default form of a fresh output stream: general notation, six significant digits.
std::string doubleToString(double value);
// Fixed notation with the given decimals, right-aligned in width; an empty
// cell of that width where there is no value, so later values keep their
// columns. A value as wide as its cell gets one blank before it, so that it
// cannot fuse with its left neighbour into one unreadable number (the
// engine gives an impossible pedigree ln L -1e20).
void writeCell(std::ostream& out, const std::optional<double>& value, int width, int decimals);
// out << value. A stream of the classic locale in default notation, with no
// width, sign or point flag, writes what std::to_chars writes in general
// notation at the stream's precision (both are printf's "%.*g"), which costs
// a fraction of the stream's own formatting: there the value goes that way.
void writeNumber(std::ostream& out, double value);
// The value formatted with two decimals and read back.
double changeValueLengthToTwo(double value);
// Leading number of the text (0 when there is none); out-of-range values saturate.
int stringToInt(const std::string& text);
double stringToDouble(const std::string& text);
std::string stringToLower(std::string text);
// Number of characters that are neither a blank nor a tab.
int countElements(const std::string& text);
// The words of every line that has any, split at blanks and tabs.
std::vector<std::vector<std::string>> readFile(const std::string& fileName);

// Input files

// Why the named file cannot be read as an input: "is a directory", "is a
// pipe or FIFO, ..." or "is a device or special file, ...". A pipe can be
// read only once and a FIFO without a writer blocks its reader for good,
// while the readers may need a file twice (the column plan and the records,
// or the converter after the check). "" for a regular file, or a name
// that names nothing (its open then fails with the reader's own message).
std::string inputFileProblem(const std::string& fileName);
// Longer than any word of a real input (ids, allele names, numbers): a word
// of this length is a damaged or wrong file, such as one of zero bytes.
constexpr std::size_t longestInputWord = 1 << 20;
// A line of a text file split at blanks and tabs, with its number in the
// file, from 1.
struct ColumnLine {
    int number = 0;
    std::vector<std::string> columns;
};
// Every line of the stream that holds a column; a carriage return before
// the line feed of a file saved on Windows is not part of the last column.
// False at the first word longer than longestInputWord, with the reason
// ("line N holds a word of more than ... characters") in problem.
bool readColumnLines(std::istream& in, std::vector<ColumnLine>& lines, std::string& problem);
// The reason readColumnLines gives for a word too long at the line.
std::string tooLongWordProblem(int lineNumber);
// Local time in ctime form, line feed included.
std::string current_time_and_date();
std::string secondsToCorrectTimeFormat(double seconds);
// Overwrites one terminal line with the percentage done at each tenth.
// Standard output that is no terminal (a log file, a pipe) gets nothing: a
// line redrawn in place would pile up there in front of the next table row.
void progressReportX(const char* label, int done, int total);
// The same, told whether standard output is a terminal.
void progressReportX(const char* label, int done, int total, bool terminal);
