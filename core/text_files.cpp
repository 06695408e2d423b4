/*
 * Copies a text file by reading every line, dropping empty ones, and writing the rest through
 * writeTextFile, which opens a File and hands it to finishTextFile to fill its output buffer and
 * close it.
 */
#include "text_files.h"

#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "file.h"

// The whole source is read before the destination is opened, so a read
// error leaves the destination untouched and a file may be copied onto
// itself.
bool copy_file(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    std::ifstream in(source);
    if (!in.is_open()) {
        std::cout << "Error: Unable to open " << source << " for reading!" << std::endl;
        return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
    }
    // Only bad() means a read error: the loop always ends with failbit set at end of file.
    if (in.bad()) {
        std::cout << "Error: Unable to read " << source << "!" << std::endl;
        return false;
    }
    in.close();

    std::string text;
    for (const std::string& line : lines) {
        if (line.empty()) {
            std::cout << "EMPTY" << std::endl;
        } else {
            // getline drops each line feed, so one is put back after every kept line, the last
            // included. For example, "a\n\nb" becomes "a\nb\n".
            text += line + '\n';
        }
    }
    return writeTextFile(destination, text);
}

bool writeTextFile(const std::string& fileName, const std::string& text) {
    File file;
    if (!file.openFile(fileName, "write")) {
        std::cout << "Error: Unable to open " << fileName << " for writing!" << std::endl;
        return false;
    }
    return finishTextFile(file, fileName, text);
}

bool finishTextFile(File& file, const std::string& fileName, const std::string& text) {
    file.outputBuffer << text;
    // One check covers both the write and the close.
    if (!file.writeOutputBufferAndClose()) {
        std::cout << "Error: Unable to write " << fileName << "!" << std::endl;
        return false;
    }
    return true;
}
