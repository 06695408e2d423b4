#include "replacement_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <system_error>
#include <vector>

#include "run_files.h"

namespace fs = std::filesystem;

namespace {

// The file that writing the name reaches: a link's final target when there
// is one, else the name itself.
fs::path resolvedOutput(const std::string& name) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(name, error))) {
        const fs::path target = fs::canonical(name, error);
        if (!error) {
            return target;
        }
    }
    return fs::path(name);
}

fs::path folderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool hasNoWriteBit(fs::perms permissions) {
    constexpr fs::perms anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (permissions & anyWrite) == fs::perms::none;
}

// The permissions a file newly made by this process gets.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The signals that end a run, and with it its temporary files.
// Beside a scheduler's and the terminal's, a closed pipe (orlex | head) and
// the limits of processor time and file size end a run too.
constexpr std::array<int, 7> endingSignals = {SIGTERM, SIGINT,  SIGHUP, SIGQUIT,
                                              SIGPIPE, SIGXCPU, SIGXFSZ};

// A temporary file of an output, from its making to its renaming or removal.
struct Temporary {
    std::string path;
    std::string target;
    // Open while the file exists: its lock tells a later run's clearance
    // that this run is alive.
    int descriptor = -1;
    // Committed, and waiting for the rest of its run.
    bool written = false;
};

// Every temporary file of this process that still exists, and the outputs
// held for the run. Changed only with the ending signals blocked, so that
// their handler always finds it whole; never destroyed, so that it outlives
// every object that may still name a file in it.
struct Registry {
    std::vector<Temporary> temporaries;
    std::set<std::string> held;
    bool running = false;
    std::array<struct sigaction, endingSignals.size()> savedActions{};
    std::terminate_handler savedTerminate = nullptr;
};

Registry& registry() {
    static auto* const files = new Registry();
    return *files;
}

class EndingSignalsBlocked {
  public:
    EndingSignalsBlocked() {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : endingSignals) {
            sigaddset(&signals, signal);
        }
        ::sigprocmask(SIG_BLOCK, &signals, &previous_);
    }
    ~EndingSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

  private:
    sigset_t previous_{};
};

std::vector<Temporary>::iterator temporaryAt(const std::string& path) {
    auto& temporaries = registry().temporaries;
    return std::find_if(temporaries.begin(), temporaries.end(),
                        [&path](const Temporary& file) { return file.path == path; });
}

// Takes the temporary off the list, the file gone or renamed.
void dropTemporary(std::vector<Temporary>::iterator file) {
    ::close(file->descriptor);
    registry().temporaries.erase(file);
}

void forgetTemporary(const std::string& path) {
    const EndingSignalsBlocked blocked;
    std::remove(path.c_str());
    if (const auto file = temporaryAt(path); file != registry().temporaries.end()) {
        dropTemporary(file);
    }
}

// Makes, locks and lists a new temporary file beside the output; its
// descriptor, or -1.
int makeTemporary(const fs::path& output, std::string& path) {
    // A clearance by a run that starts meanwhile can take a file before it
    // is held; another is made then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern = runTemporaryPattern(output);
        int descriptor = -1;
        {
            // A signal that ends the run finds the file on the list.
            const EndingSignalsBlocked blocked;
            descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (descriptor >= 0) {
                registry().temporaries.push_back({pattern, output.string(), descriptor});
            }
        }
        if (descriptor < 0) {
            return -1;
        }
        if (holdRunTemporary(descriptor)) {
            path = pattern;
            return descriptor;
        }
        forgetTemporary(pattern);
    }
    return -1;
}

// Only unlink: safe in a signal handler, and the process is ending.
void removeEveryTemporary() noexcept {
    for (const Temporary& file : registry().temporaries) {
        ::unlink(file.path.c_str());
    }
}

extern "C" void endRunOnSignal(int signal) {
    removeEveryTemporary();
    // The handler was installed for one delivery: raised again once the
    // handler returns, the signal ends the process as it would have.
    ::raise(signal);
}

// An allocation that fails where it cannot be caught (in a destructor, or
// before the guarded part of main) still ends the run with its Error line.
[[noreturn]] void endRunOnUncaught() {
    removeEveryTemporary();
    bool outOfMemory = false;
    if (const std::exception_ptr fault = std::current_exception()) {
        try {
            std::rethrow_exception(fault);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (!outOfMemory && registry().savedTerminate != nullptr) {
        registry().savedTerminate();
    }
    if (outOfMemory) {
        static constexpr char message[] = "\nError: Out of memory: give the run more memory\n";
        std::fflush(stdout);
        static_cast<void>(::write(STDOUT_FILENO, message, sizeof message - 1));
        std::_Exit(255);
    }
    std::abort();
}

bool isDiskFailure(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// A failure of the disk under a file being written: the writer's own
// message names the file but cannot know why, and a full disk needs room
// made before the next run.
void reportDiskFailure(const std::string& file, int error) {
    if (!isDiskFailure(error)) {
        return;
    }
    std::cout << "Error: " << std::strerror(error) << " while writing " << file
              << (error == ENOSPC || error == EDQUOT
                      ? ": make room on its disk (or give another folder), then run again"
                      : "")
              << std::endl;
}

// Why writing to the descriptor's file failed where its disk was the
// cause: a stream keeps no reason, but one more block at the file's end is
// refused the same way. 0 when it is not.
int diskFailureAt(int descriptor) {
    static const std::array<char, 4096> block{};
    const off_t end = ::lseek(descriptor, 0, SEEK_END);
    if (end < 0) {
        return errno;
    }
    // Past a file-size limit the write would end the process instead.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(end) + block.size() > limit.rlim_cur) {
        return EFBIG;
    }
    return ::write(descriptor, block.data(), block.size()) < 0 ? errno : 0;
}

// Renames every written output into place, or removes them all; the list
// keeps only the files still being written. False, with an "Error: " line
// for each, when an output could not be put in place.
bool settleWritten(bool putInPlace) {
    // Renamed together: a signal that arrives meanwhile ends the run only
    // once every result is in place.
    const EndingSignalsBlocked blocked;
    auto& temporaries = registry().temporaries;
    bool placed = true;
    for (const Temporary& file : temporaries) {
        if (!file.written) {
            continue;
        }
        if (!putInPlace || std::rename(file.path.c_str(), file.target.c_str()) != 0) {
            if (putInPlace) {
                const std::string reason = std::strerror(errno);
                std::cout << "Error: Unable to put the results into " << file.target << ": "
                          << reason << std::endl;
                placed = false;
            }
            std::remove(file.path.c_str());
        }
        ::close(file.descriptor);
    }
    temporaries.erase(std::remove_if(temporaries.begin(), temporaries.end(),
                                     [](const Temporary& file) { return file.written; }),
                      temporaries.end());
    return placed;
}

}  // namespace

std::string outputFileProblem(const std::string& name) {
    if (name.empty()) {
        return "has no name";
    }
    std::error_code error;
    const fs::file_status link = fs::symlink_status(name, error);
    const fs::file_status status = fs::status(name, error);
    if (!fs::exists(status)) {
        return fs::is_symlink(link) ? "is a link to a file that does not exist" : "";
    }
    if (fs::is_directory(status)) {
        return "is a folder";
    }
    if (!fs::is_regular_file(status)) {
        return "is not a regular file";
    }
    if (hasNoWriteBit(status.permissions()) || ::access(name.c_str(), W_OK) != 0) {
        return "is read-only";
    }
    return "";
}

std::string outputFolderProblem(const std::string& name) {
    const std::string folder = outputFolderOf(name);
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) {
        return "the folder " + folder + " does not exist";
    }
    if (!fs::is_directory(status)) {
        return folder + " is not a folder";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "the folder " + folder + " cannot be written into";
    }
    return "";
}

std::string outputFolderOf(const std::string& name) {
    return folderOf(resolvedOutput(name)).string();
}

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::open(const std::string& name) {
    if (!temporary.empty() || !outputFileProblem(name).empty() ||
        !outputFolderProblem(name).empty()) {
        out.setstate(std::ios::failbit);
        return false;
    }
    const fs::path resolved = resolvedOutput(name);
    // Hidden, and beside the output: the renaming never crosses file systems.
    std::string path;
    const int descriptor = makeTemporary(resolved, path);
    if (descriptor < 0) {
        reportDiskFailure(resolved.string(), errno);
        out.setstate(std::ios::failbit);
        return false;
    }
    // A replaced file keeps its permissions; a new one gets those of any
    // file this process makes, not mkstemp's owner-only ones.
    struct stat existing {};
    const mode_t mode =
        ::stat(resolved.c_str(), &existing) == 0 ? existing.st_mode & 07777 : newFileMode();
    const bool prepared = ::fchmod(descriptor, mode) == 0;
    temporary = path;
    target = resolved.string();
    if (prepared) {
        out.clear();
        out.open(temporary, std::ios::out | std::ios::trunc);
    }
    if (!prepared || out.fail()) {
        discard();
        out.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool ReplacementFile::commit() {
    if (temporary.empty()) {
        out.setstate(std::ios::failbit);
        return false;
    }
    out.close();
    if (out.fail()) {
        // The failed write's own reason, where errno still holds it: a later
        // probe may find room that other work (a run side by side) freed.
        const int writeError = errno;
        reportDiskFailure(target, isDiskFailure(writeError)
                                      ? writeError
                                      : diskFailureAt(temporaryAt(temporary)->descriptor));
        discard();
        out.setstate(std::ios::failbit);
        return false;
    }
    Registry& files = registry();
    if (files.running && files.held.count(target) != 0) {
        const EndingSignalsBlocked blocked;
        // The same output written twice in a run: the later text wins, as
        // it would have on the disk.
        const auto earlier = std::find_if(
            files.temporaries.begin(), files.temporaries.end(),
            [this](const Temporary& file) { return file.written && file.target == target; });
        if (earlier != files.temporaries.end()) {
            std::remove(earlier->path.c_str());
            dropTemporary(earlier);
        }
        temporaryAt(temporary)->written = true;
    } else if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        discard();
        out.setstate(std::ios::failbit);
        return false;
    } else {
        const EndingSignalsBlocked blocked;
        dropTemporary(temporaryAt(temporary));
    }
    temporary.clear();
    target.clear();
    return true;
}

void ReplacementFile::discard() {
    if (temporary.empty()) {
        return;
    }
    if (out.is_open()) {
        out.close();
    }
    forgetTemporary(temporary);
    temporary.clear();
    target.clear();
    out.setstate(std::ios::failbit);
}

RunOutputs::RunOutputs() {
    Registry& files = registry();
    files.running = true;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        struct sigaction& saved = files.savedActions[i];
        ::sigaction(endingSignals[i], nullptr, &saved);
        // A signal ignored from the start (a run in the background of a
        // script) stays ignored.
        if (saved.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction ending {};
        ending.sa_handler = endRunOnSignal;
        ending.sa_flags = SA_RESETHAND;
        sigemptyset(&ending.sa_mask);
        for (const int signal : endingSignals) {
            sigaddset(&ending.sa_mask, signal);
        }
        ::sigaction(endingSignals[i], &ending, nullptr);
    }
    files.savedTerminate = std::set_terminate(endRunOnUncaught);
}

RunOutputs::~RunOutputs() {
    discard();
    Registry& files = registry();
    std::set_terminate(files.savedTerminate);
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        ::sigaction(endingSignals[i], &files.savedActions[i], nullptr);
    }
    const EndingSignalsBlocked blocked;
    files.held.clear();
    files.running = false;
}

bool RunOutputs::putInPlace() {
    return settleWritten(true);
}

void RunOutputs::discard() {
    settleWritten(false);
}

void leaveTemporariesToParent() {
    Registry& files = registry();
    const EndingSignalsBlocked blocked;
    files.temporaries.clear();
    files.held.clear();
    if (files.running) {
        std::set_terminate(files.savedTerminate);
        for (std::size_t i = 0; i < endingSignals.size(); ++i) {
            ::sigaction(endingSignals[i], &files.savedActions[i], nullptr);
        }
        files.running = false;
    }
}

void holdRunOutputs(const std::vector<std::string>& names) {
    Registry& files = registry();
    if (!files.running) {
        return;
    }
    const EndingSignalsBlocked blocked;
    for (const std::string& name : names) {
        files.held.insert(resolvedOutput(name).string());
    }
}
