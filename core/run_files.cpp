// The engine's files and the reports in the working directory, and the
// checks of a run's input and output files against them.
#include "run_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "engine_exchange.h"
#include "replacement_file.h"

const std::vector<std::string>& engineFileNames() {
    // The exchange files first, then the scratch files that unknown (with
    // gaps in person ids, or when breaking loops) and linkmap (at a theta
    // of 0) leave behind.
    static const std::vector<std::string> names = {
        engine_file::datafile,
        engine_file::errorfile,
        engine_file::finalfile,
        engine_file::ipedfile,
        engine_file::lpedfile,
        engine_file::outfile,
        engine_file::pedfile,
        "speedfile.dat",
        "newspeedfile.dat",
        "stream.dat",
        "loopfile.dat",
        "upedfile.dat",
        "countfile.dat",
        "tpedfile.dat",
        "linksave",
        "linksave.outfile",
        "linksave.screen",
        "linksave.stream",
        engine_file::nestedfile,
    };
    return names;
}

void delete_intermediate_files() {
    for (const std::string& file : engineFileNames()) {
        std::remove(file.c_str());
    }
}

namespace {

constexpr const char* temporaryTag = ".orlex-temporary.";

}  // namespace

std::string runTemporaryPattern(const std::filesystem::path& beside) {
    const std::filesystem::path folder =
        beside.has_parent_path() ? beside.parent_path() : std::filesystem::path(".");
    return (folder / ("." + beside.filename().string() + temporaryTag + "XXXXXX")).string();
}

bool isRunTemporaryName(const std::string& name) {
    static const std::regex kind(R"(\..+\.orlex-temporary\.[A-Za-z0-9]{6})");
    return std::regex_match(name, kind);
}

bool holdRunTemporary(int descriptor) {
    // A clearance removes an entry only while it holds the lock itself, so
    // an entry still there once the lock is this process's stays.
    struct stat entry {};
    return ::flock(descriptor, LOCK_EX) == 0 && ::fstat(descriptor, &entry) == 0 &&
           entry.st_nlink > 0;
}

// Removes the entry of the folder when it is a file or folder of the
// temporaries' kind whose lock is free: its maker has ended.
static void removeWhenLeftOver(const std::filesystem::path& entry) {
    const int descriptor =
        ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        return;
    }
    struct stat opened {};
    struct stat named {};
    // The name must still be the entry that was locked, not one made since.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstat(descriptor, &opened) == 0 &&
        ::lstat(entry.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        std::error_code ignored;
        std::filesystem::remove_all(entry, ignored);
    }
    ::close(descriptor);
}

void removeLeftoverTemporaries(const std::vector<std::string>& outputs) {
    namespace fs = std::filesystem;
    std::vector<std::string> folders{"."};
    std::transform(outputs.begin(), outputs.end(), std::back_inserter(folders), outputFolderOf);
    std::set<fs::path> cleared;
    for (const std::string& folder : folders) {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(folder, error);
        if (error || !cleared.insert(resolved).second) {
            continue;
        }
        std::vector<fs::path> leftovers;
        for (fs::directory_iterator entry(resolved, error), end; !error && entry != end;
             entry.increment(error)) {
            if (isRunTemporaryName(entry->path().filename().string())) {
                leftovers.push_back(entry->path());
            }
        }
        std::for_each(leftovers.begin(), leftovers.end(), removeWhenLeftOver);
    }
}

void reportFullEngineDisk() {
    // A write cut short by a full disk leaves at most a block or so free;
    // the engine may have removed a file of its own since.
    constexpr unsigned long long nearlyFull = 1ULL << 20;
    struct statvfs disk {};
    if (::statvfs(".", &disk) != 0 ||
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= nearlyFull) {
        return;
    }
    std::cout << "Error: No space left on device, or nearly none, in the working directory ("
              << static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize / 1024
              << " kB free), where the engine writes its files: a full disk cuts them short; "
                 "make room on its disk, then run again"
              << std::endl;
}

std::string jobFolderPattern(const std::string& program) {
    return runTemporaryPattern(program + "_job");
}

const std::vector<std::string>& reportFileNames() {
    static const std::vector<std::string> names = {"family.err", "mendel.err"};
    return names;
}

// What weakly_canonical(directory / name) gives for a directory that is
// already canonical and a plain file name: the name needs resolving of its
// own only where it exists (a link there names its target). False where its
// state cannot be learnt, as weakly_canonical then fails.
static bool resolvedIn(const std::filesystem::path& directory, const std::string& name,
                       std::filesystem::path& resolved) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path entry = directory / name;
    const fs::file_status status = fs::status(entry, error);
    if (fs::exists(status)) {
        resolved = fs::canonical(entry, error);
        return !error;
    }
    if (!fs::status_known(status)) {
        return false;
    }
    resolved = entry.lexically_normal();
    return true;
}

// The name of the list that the path names in the working directory (through
// a link or another spelling too), or "".
static std::string fileNamedBy(const std::string& path, const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        return "";
    }
    std::error_code error;
    const fs::path input = fs::weakly_canonical(fs::absolute(path, error), error);
    // The working directory is resolved once for all the names, not once per
    // name: each resolution walks every component of the path.
    std::error_code directoryError;
    fs::path directory = fs::current_path(directoryError);
    if (!directoryError) {
        directory = fs::weakly_canonical(directory, directoryError);
    }
    for (const std::string& name : names) {
        fs::path exchange;
        if (!error && !directoryError && resolvedIn(directory, name, exchange) &&
            input == exchange) {
            return name;
        }
        std::error_code sameError;
        if (fs::equivalent(path, name, sameError) && !sameError) {
            return name;
        }
    }
    return "";
}

std::string engineFileNamedBy(const std::string& path) {
    return fileNamedBy(path, engineFileNames());
}

std::string runFileNamedBy(const std::string& path) {
    const std::string engineFile = engineFileNamedBy(path);
    return engineFile.empty() ? fileNamedBy(path, reportFileNames()) : engineFile;
}

static bool entryExists(const std::string& name) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(name, error);
    return std::filesystem::exists(status) || std::filesystem::is_symlink(status);
}

static bool isLink(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(name, error));
}

// "a", "a and b", "a, b and c".
static std::string listed(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    }
    return text;
}

bool refuseExistingEngineFiles() {
    std::vector<std::string> existing;
    const auto& names = engineFileNames();
    std::copy_if(names.begin(), names.end(), std::back_inserter(existing), entryExists);
    if (existing.empty()) {
        return true;
    }
    // A failed run leaves its engine files for a look at what went wrong;
    // the next run names them all at once, not one per attempt.
    std::vector<std::string> described;
    std::string command = "rm -f";
    bool folder = false;
    for (const std::string& name : existing) {
        described.push_back(name + (isLink(name) ? " (a link)" : ""));
        command += " " + name;
        std::error_code error;
        folder =
            folder || std::filesystem::is_directory(std::filesystem::symlink_status(name, error));
    }
    if (folder) {
        command.replace(0, 5, "rm -rf");
    }
    const bool one = existing.size() == 1;
    std::cout << "Error: " << listed(described) << (one ? " already exists" : " already exist")
              << " in the working directory: the engine would overwrite "
              << (one ? "it and the clean-up remove it: run in a directory without it, or remove it"
                      : "them and the clean-up remove them: run in a directory without them, or "
                        "remove them")
              << " with: " << command << std::endl;
    return false;
}

bool refuseLinkedReportFiles() {
    const auto& names = reportFileNames();
    const auto linked = std::find_if(names.begin(), names.end(), isLink);
    if (linked == names.end()) {
        return true;
    }
    std::cout << "Error: " << *linked
              << " in the working directory is a link, and the report is never written through "
                 "one: run in a directory without it, or remove it"
              << std::endl;
    return false;
}

bool checkFileNamesNotEmpty(
    const std::vector<std::pair<std::string, std::string>>& optionsAndNames) {
    const auto empty = std::find_if(optionsAndNames.begin(), optionsAndNames.end(),
                                    [](const auto& option) { return option.second.empty(); });
    if (empty == optionsAndNames.end()) {
        return true;
    }
    std::cout << "Error: The file name given with " << empty->first
              << " is empty (an unset shell variable?): give the file's name, or leave the "
                 "option out"
              << std::endl;
    return false;
}

bool checkInputsAreNotEngineFiles(
    const std::vector<std::pair<std::string, std::string>>& optionsAndNames) {
    for (const auto& [option, name] : optionsAndNames) {
        const std::string exchange = engineFileNamedBy(name);
        if (!exchange.empty()) {
            std::cout << "Error: Input file " << name << " (" << option << ") is the engine's file "
                      << exchange
                      << " in the working directory, which the analysis overwrites and "
                         "removes: rename the file or run from another directory"
                      << std::endl;
            return false;
        }
        // Not runFileNamedBy, which would look for the engine's files again.
        const std::string report = fileNamedBy(name, reportFileNames());
        if (!report.empty()) {
            std::cout << "Error: Input file " << name << " (" << option << ") is the report "
                      << report
                      << " in the working directory, which the pedigree checks overwrite: "
                         "rename the file or run from another directory"
                      << std::endl;
            return false;
        }
    }
    return true;
}

// Whether the two names reach one file: by their resolved paths, which also
// holds for an output that does not exist yet but whose name leads through
// a link to the input, or as one file on the disk (a hard link).
static bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::error_code otherError;
    const fs::path first = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path second = fs::weakly_canonical(fs::absolute(b, otherError), otherError);
    if (!error && !otherError && first == second) {
        return true;
    }
    std::error_code sameError;
    return fs::equivalent(a, b, sameError) && !sameError;
}

// The file that writing the name reaches, and a key that two names reaching
// it share: an existing file's device and inode (a hard link too), else the
// resolved path the file would be made at.
static std::pair<std::string, std::string> reachedFile(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string path = fs::weakly_canonical(fs::absolute(name, error), error).string();
    struct stat file {};
    if (::stat(name.c_str(), &file) == 0) {
        return {path, std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino)};
    }
    return {path, "/" + path};
}

// Refuses, with an "Error: " line naming both and the file, every two
// outputs that reach one file (links a user made, or names that meet): the
// later would replace the earlier.
static bool checkOutputsApart(const std::vector<std::string>& outputs) {
    bool apart = true;
    // The first output to reach each file, and the file's path as it names it.
    std::map<std::string, std::pair<std::string, std::string>> firstByFile;
    for (const std::string& output : outputs) {
        const auto [path, key] = reachedFile(output);
        const auto [first, isNew] = firstByFile.emplace(key, std::pair{output, path});
        const auto& [firstOutput, firstPath] = first->second;
        if (!isNew && firstOutput != output) {
            std::cout << "Error: Output files " << firstOutput << " and " << output
                      << " both reach the file " << firstPath
                      << ", so one would replace the other: remove the link between them, or "
                         "choose another --prefix"
                      << std::endl;
            apart = false;
        }
    }
    return apart;
}

bool checkOutputFiles(const std::vector<std::string>& outputs,
                      const std::vector<std::pair<std::string, std::string>>& inputs) {
    bool usable = checkOutputsApart(outputs);
    const auto refuse = [&usable](const std::string& text) {
        std::cout << "Error: " << text << std::endl;
        usable = false;
    };
    // One line per folder: every output in it fails for the same reason.
    std::set<std::string> foldersReported;
    const auto checkFolder = [&](const std::string& name, const std::string& what) {
        const std::string problem = outputFolderProblem(name);
        if (!problem.empty() && foldersReported.insert(outputFolderOf(name)).second) {
            refuse(what + " " + name + " cannot be written: " + problem +
                   ", and the run would lose its results");
        }
        return problem.empty();
    };
    for (const std::string& output : outputs) {
        for (const auto& [option, input] : inputs) {
            if (sameFile(output, input)) {
                refuse("Output file " + output + " is the input file " + input + " (" + option +
                       "), which writing the results would destroy: choose another --prefix, or "
                       "move the input");
            }
        }
        if (!checkFolder(output, "Output file")) {
            continue;
        }
        const std::string problem = outputFileProblem(output);
        if (!problem.empty()) {
            refuse("Output file " + output + " " + problem +
                   ", so the run could not keep its results: remove it, or choose another "
                   "--prefix");
        }
    }
    // The reports are written only when the checks find errors; a report
    // file that cannot be written then ends the run after the rest.
    for (const std::string& report : reportFileNames()) {
        checkFolder(report, "The report");
    }
    if (usable) {
        holdRunOutputs(outputs);
    }
    return usable;
}
