// Running the engine programs through the shell: the process is spawned
// with its output and error into pipes (or a temporary file), SIGINT and
// SIGQUIT ignored meanwhile, and the last lines of both kept for the error
// box of a failed run.
#include "commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "line_tail.h"
#include "run_files.h"

extern char** environ;

namespace {

// Whatever this process has printed must reach the terminal before a
// command's own output does.
void flushOwnOutput() {
    std::cout.flush();
    std::fflush(stdout);
}

int runThroughShell(std::string command, bool verbose) {
    if (verbose) {
        std::cout << "External command: " << command << '\n';
    } else {
        command += " > /dev/null";
    }
    flushOwnOutput();
    return std::system(command.c_str());
}

// Passes the piece on to the descriptor; a reader that went away (a closed
// pipe, a full disk) costs the copy, never the run.
void writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// SIGINT and SIGQUIT ignored while the engine runs, as system() does: a
// Ctrl-C at the terminal ends the engine program, which this process then
// reports as a failed run and cleans up after. A signal that was ignored
// before stays ignored in the program too.
class InterruptsIgnored {
  public:
    InterruptsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigemptyset(&defaults_);
        for (std::size_t i = 0; i < signals_.size(); ++i) {
            sigaction(signals_[i], &ignore, &saved_[i]);
            if (saved_[i].sa_handler != SIG_IGN) {
                sigaddset(&defaults_, signals_[i]);
            }
        }
    }
    ~InterruptsIgnored() {
        for (std::size_t i = 0; i < signals_.size(); ++i) {
            sigaction(signals_[i], &saved_[i], nullptr);
        }
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

    // The signals the program is to take with their default action.
    const sigset_t& defaults() const { return defaults_; }

  private:
    static constexpr std::array<int, 2> signals_ = {SIGINT, SIGQUIT};
    std::array<struct sigaction, 2> saved_{};
    sigset_t defaults_{};
};

// The two ends of a pipe, closed when they go out of use.
class Pipe {
  public:
    Pipe() {
        if (::pipe2(ends_.data(), O_CLOEXEC) != 0) {
            ends_ = {-1, -1};
        }
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool open() const { return ends_[0] >= 0; }
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeEnd(std::size_t end) {
        if (ends_[end] >= 0) {
            ::close(ends_[end]);
            ends_[end] = -1;
        }
    }

  private:
    std::array<int, 2> ends_{-1, -1};
};

// Starts /bin/sh -c 'exec <command>' with its standard output and error
// into the pipes' write ends; the process id, or -1. The shell execs the
// program instead of waiting for a child of its own: one process start
// less, which on a fast marker costs about as much as orlex's own work on
// it.
pid_t spawnShell(const std::string& command, int output, int errors, const sigset_t& defaults) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    std::string shell = "sh";
    std::string option = "-c";
    std::string line = "exec " + command;
    std::array<char*, 4> arguments = {shell.data(), option.data(), line.data(), nullptr};
    pid_t child = -1;
    const bool prepared = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
                          posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO) == 0 &&
                          posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
                          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
    if (!prepared ||
        posix_spawn(&child, "/bin/sh", &actions, &attributes, arguments.data(), environ) != 0) {
        child = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// A stream of the program's that arrives through a pipe: each piece handed
// to take, and passed on to passTo unless that is -1.
struct Stream {
    Pipe& pipe;
    std::function<void(const char*, std::size_t)> take;
    int passTo;
};

// The engine's standard error, sorted line by line. Its chatter (the notes
// on renumbering the alleles a pedigree does not use, a speed-up that
// changes no likelihood) is dropped; what a user must know is put in this
// package's words; the rest is kept for the error box of a failed run.
class EngineErrorLines {
  public:
    explicit EngineErrorLines(std::string program) : program_(std::move(program)) {}

    void add(const char* data, std::size_t size) {
        const char* const end = data + size;
        while (data != end) {
            const char* const lineEnd = std::find(data, end, '\n');
            // One character beyond the tail's width tells it the line was cut.
            const std::size_t room =
                LineTail::tailWidth + 1 - std::min(LineTail::tailWidth + 1, partial_.size());
            partial_.append(data, std::min(room, static_cast<std::size_t>(lineEnd - data)));
            if (lineEnd == end) {
                return;
            }
            takeLine();
            data = lineEnd + 1;
        }
    }

    std::vector<std::string> notices() const { return notices_; }

    std::vector<std::string> finish() {
        takeLine();
        return tail_.finish();
    }

  private:
    void takeLine() {
        const std::string whole = std::move(partial_);
        partial_.clear();
        const std::string line = trimmed(whole);
        if (line.empty() || isChatter(line)) {
            return;
        }
        static const std::regex frequencySum(R"(^(\d+) sum to +(\S+) rather than 1\.0$)");
        std::smatch match;
        if (frequencyAlert_ && std::regex_match(line, match, frequencySum)) {
            frequencyAlert_ = false;
            notice("Warning: The allele frequencies of locus " + match[1].str() +
                   " that the engine program " + program_ + " was given sum to " + match[2].str() +
                   ", not 1; it used them as they are. Correct the frequencies, or let them be "
                   "counted from the pedigrees");
            return;
        }
        if (line == "ALLELE FREQUENCY ALERT: The frequencies at locus index") {
            frequencyAlert_ = true;
            return;
        }
        if (line == "Warning: one of your allele frequencies is dangerously low") {
            notice("Warning: An allele frequency that the engine program " + program_ +
                   " was given is at or below the smallest it computes safely with; its "
                   "likelihoods may have lost precision. Leave out or merge the rare allele");
            return;
        }
        tail_.add(whole.data(), whole.size());
        tail_.add("\n", 1);
    }

    static std::string trimmed(const std::string& text) {
        const auto first = text.find_first_not_of(" \t\r\f\v");
        if (first == std::string::npos) {
            return "";
        }
        return text.substr(first, text.find_last_not_of(" \t\r\f\v") - first + 1);
    }

    static bool isChatter(const std::string& line) {
        return line == "See README.allele" ||
               line == "FASTLINK will renumber alleles for you automagically" ||
               line.rfind("ALLELE DIAGNOSIS: ", 0) == 0;
    }

    void notice(const std::string& text) {
        if (std::find(notices_.begin(), notices_.end(), text) == notices_.end()) {
            notices_.push_back(text);
        }
    }

    std::string program_;
    std::string partial_;
    bool frequencyAlert_ = false;
    LineTail tail_;
    std::vector<std::string> notices_;
};

// Reads the streams until the program and whatever it started close them:
// polled together, so a program filling one pipe while this process waits
// on the other never stalls.
void readStreams(std::vector<Stream> streams) {
    std::array<char, 65536> buffer{};
    const auto anyOpen = [&streams] {
        return std::any_of(streams.begin(), streams.end(),
                           [](const Stream& stream) { return stream.pipe.readEnd() >= 0; });
    };
    while (anyOpen()) {
        std::vector<pollfd> polled;
        std::transform(streams.begin(), streams.end(), std::back_inserter(polled),
                       [](const Stream& stream) {
                           return pollfd{stream.pipe.readEnd(), POLLIN, 0};
                       });
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Unread, the program would wait on a full pipe for ever; closed,
            // its next write ends it.
            for (Stream& stream : streams) {
                stream.pipe.closeEnd(0);
            }
            return;
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) {
                continue;
            }
            Stream& stream = streams[i];
            const ssize_t got = ::read(stream.pipe.readEnd(), buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                stream.pipe.closeEnd(0);
                continue;
            }
            const auto size = static_cast<std::size_t>(got);
            stream.take(buffer.data(), size);
            if (stream.passTo >= 0) {
                writeAll(stream.passTo, buffer.data(), size);
            }
        }
    }
}

// An unlinked temporary file for the standard output that no one watches:
// the engine writes to it as cheaply as to /dev/null (a pipe would wake this
// process for every buffer the engine flushes), and only its last lines
// are read back.
class OutputFile {
  public:
    // Where no temporary file can be made, the output is discarded and a
    // failed run's box shows none of it.
    OutputFile() : file_(std::tmpfile()) {
        if (file_ == nullptr) {
            file_ = std::fopen("/dev/null", "w");
        }
    }
    ~OutputFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open() const { return file_ != nullptr; }
    int descriptor() const { return fileno(file_); }

    // The tail of what the program wrote: the last lines are within its
    // last 64 KiB, a line cut at the start of them left out.
    void readTail(LineTail& tail) const {
        constexpr off_t window = 65536;
        const off_t size = ::lseek(descriptor(), 0, SEEK_END);
        if (size <= 0) {
            return;
        }
        const off_t from = std::max<off_t>(0, size - window);
        std::string text(static_cast<std::size_t>(size - from), '\0');
        const ssize_t got = ::pread(descriptor(), text.data(), text.size(), from);
        if (got <= 0) {
            return;
        }
        text.resize(static_cast<std::size_t>(got));
        const std::size_t start = from == 0 ? 0 : std::min(text.size(), text.find('\n') + 1);
        tail.add(text.data() + start, text.size() - start);
    }

  private:
    std::FILE* file_;
};

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

std::string programOf(const std::string& command) {
    return command.substr(0, command.find(' '));
}

// The command as a run on one core starts it: the workers switch that the
// --threads budget adds says nothing of the run or its fault, and would make
// the console differ with the cores a job happened to get.
std::string withoutWorkersSwitch(const std::string& command) {
    static const std::regex workers(" -w [0-9]+$");
    return std::regex_replace(command, workers, "");
}

// What an engine program that ended well said to the user, each text once
// in a run however many markers and families repeat it: its notices, and
// the lines of its error stream that are no known chatter.
void reportWhatASuccessfulRunSaid(const std::string& command, const EngineRun& run) {
    // Engine programs run side by side report through one list.
    static std::mutex guard;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(guard);
    std::vector<std::string> texts = run.notices;
    if (!run.errorTail.empty()) {
        std::string said = "Warning: The engine program " + programOf(command) +
                           " ended without an error but wrote:";
        for (const std::string& line : run.errorTail) {
            said += "\n  " + line;
        }
        texts.push_back(said);
    }
    for (const std::string& text : texts) {
        if (reported.insert(text).second) {
            std::cout << text << '\n';
        }
    }
    std::cout.flush();
}

}  // namespace

EngineRun runEngineCommand(const std::string& command, bool verbose) {
    if (verbose) {
        std::cout << "External command: " << withoutWorkersSwitch(command) << '\n';
    }
    flushOwnOutput();
    EngineRun run;
    // With --verbose the output is passed on as it comes; without, it goes
    // to a file whose end is read when the program has ended.
    Pipe output;
    const OutputFile outputFile;
    Pipe errors;
    if (!(verbose ? output.open() : outputFile.open()) || !errors.open()) {
        return run;
    }
    const InterruptsIgnored interrupts;
    const pid_t child = spawnShell(command, verbose ? output.writeEnd() : outputFile.descriptor(),
                                   errors.writeEnd(), interrupts.defaults());
    if (child < 0) {
        return run;
    }
    // Only the program holds the write ends now, so the reads end when it
    // does.
    output.closeEnd(1);
    errors.closeEnd(1);
    LineTail outputTail;
    EngineErrorLines errorLines(programOf(command));
    // With --verbose the error stream too reaches the terminal as it comes;
    // without, only what it says that matters, after the run.
    std::vector<Stream> streams = {Stream{
        errors, [&errorLines](const char* data, std::size_t size) { errorLines.add(data, size); },
        verbose ? STDERR_FILENO : -1}};
    if (verbose) {
        streams.push_back(Stream{
            output,
            [&outputTail](const char* data, std::size_t size) { outputTail.add(data, size); },
            STDOUT_FILENO});
    }
    readStreams(std::move(streams));
    run.status = waitFor(child);
    if (!verbose) {
        outputFile.readTail(outputTail);
    }
    run.outputTail = outputTail.finish();
    run.errorTail = errorLines.finish();
    run.notices = errorLines.notices();
    if (run.status == 0 && !verbose) {
        reportWhatASuccessfulRunSaid(command, run);
    }
    return run;
}

int execute_external_command(std::string command, bool verbose) {
    return runThroughShell(std::move(command), verbose);
}

int execute_program_command(std::string command, bool verbose) {
    return runEngineCommand(command, verbose).status;
}

std::string shellQuote(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

// How the shell's wait status ended the command, for the user.
static std::string endingOf(int status) {
    if (status == -1) {
        return "could not be started";
    }
    if (WIFSIGNALED(status)) {
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

bool runEngineProgram(const std::string& label, const std::string& command, bool verbose) {
    const EngineRun run = runEngineCommand(command, verbose);
    if (run.status == 0) {
        return true;
    }
    const std::string rule(66, '*');
    std::cout << "\n"
              << rule << "\nError in executing " << label << ": " << withoutWorkersSwitch(command)
              << "\n\nSomething is wrong....\n";
    printEngineMessages(command, run, verbose);
    std::cout << rule << "\n\nAborting program!" << std::endl;
    printEngineEnding(command, run.status);
    return false;
}

void printEngineMessages(const std::string& command, const EngineRun& run, bool verbose) {
    const std::string program = programOf(command);
    const auto section = [](const std::string& heading, const std::vector<std::string>& lines) {
        if (lines.empty()) {
            return;
        }
        std::cout << '\n' << heading << '\n';
        for (const std::string& line : lines) {
            std::cout << "  " << line << '\n';
        }
    };
    section("Last lines of " + program + "'s output" +
                (verbose ? ":" : " (--verbose shows all of it):"),
            run.outputTail);
    section("Last lines of " + program + "'s error output:", run.errorTail);
    for (const std::string& notice : run.notices) {
        std::cout << '\n' << notice << '\n';
    }
}

void printEngineEnding(const std::string& command, int status) {
    std::cout << "Error: The engine program " << programOf(command) << ' ' << endingOf(status)
              << std::endl;
    reportFullEngineDisk();
}
