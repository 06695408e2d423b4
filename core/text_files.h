// Whole text files written, or copied, in one piece.
#pragma once

#include <optional>
#include <string>

class File;

// Copies the text file line by line, leaving out empty lines ("EMPTY" is
// printed for each). False, with a message, when either file cannot be
// opened, read or written.
bool copy_file(const char* source, const char* destination);
// The whole text of the file; nullopt, after "Error: Unable to read <name>!",
// when it cannot be read.
std::optional<std::string> readTextFile(const std::string& fileName);
// Writes the text as the whole new content of the file. False, after an
// "Error: " line naming the file ("Unable to open <name> for writing!" or
// "Unable to write <name>!"), when it cannot be opened, or when writing or
// closing it fails (a full disk shows only at the close).
bool writeTextFile(const std::string& fileName, const std::string& text);
// The second half of writeTextFile, for writers that open their file before
// they build its text: writes the text into the file and closes it. False,
// after "Error: Unable to write <name>!", when any of it did not reach the
// file.
bool finishTextFile(File& file, const std::string& fileName, const std::string& text);
