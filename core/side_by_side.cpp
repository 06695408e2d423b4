// Jobs side by side in forked processes: a job inherits the whole store
// copy-on-write and never changes this process's, so the store stays as the
// serial run leaves it whatever a job does, and the many places that print
// to the console or write the engine's fixed file names need no change: a
// job's working directory is its own folder, and its standard output and
// error are files there that this process prints in job order.
#include "side_by_side.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "replacement_file.h"
#include "run_files.h"

namespace {


// The console files of a job inside its folder.
const char* const jobOutputName = "console.out";
const char* const jobErrorName = "console.err";

// The signals that end a run from outside, and SIGCHLD: blocked while jobs
// run, and taken with sigtimedwait, so that none is lost between a check
// and a wait.
constexpr std::array<int, 4> endingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

bool endsTheRun(int signal) {
    return signal == SIGTERM || signal == SIGHUP;
}

void flushConsole() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

// In a job: SIGTERM or SIGHUP ends the job's whole process group, its
// engine included, instead of leaving the engine to run on.
extern "C" void endJobGroup(int signal) {
    std::signal(signal, SIG_DFL);
    ::kill(0, signal);
}

enum class JobState { waiting, running, finished };

struct JobRun {
    JobState state = JobState::waiting;
    pid_t pid = -1;
    std::string folder;
    int status = 0;
    // Open on the folder, with its lock, while the folder is the run's.
    int lock = -1;
};

// Opens the new folder and holds it as the run's (holdRunTemporary), which
// tells a later run's clearance of leftovers that the folder's run lives;
// -1 when the folder went (such a clearance took it first) or cannot be held.
int lockFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0 && holdRunTemporary(descriptor)) {
        return descriptor;
    }
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    return -1;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// While it lives, the job's folder is the working directory.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) : previous_(::open(".", O_RDONLY | O_DIRECTORY)) {
        entered_ = previous_ >= 0 && ::chdir(folder.c_str()) == 0;
    }
    ~InFolder() {
        if (entered_) {
            static_cast<void>(::fchdir(previous_));
        }
        if (previous_ >= 0) {
            ::close(previous_);
        }
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

    bool entered() const { return entered_; }

  private:
    int previous_;
    bool entered_ = false;
};

class SideBySide {
  public:
    SideBySide(const std::vector<SideBySideJob>& jobs, int jobsAtOnce, std::string program)
        : jobs_(jobs), runs_(jobs.size()), limit_(jobsAtOnce), program_(std::move(program)) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGCHLD);
        for (const int signal : endingSignals) {
            sigaddset(&blocked, signal);
        }
        ::sigprocmask(SIG_BLOCK, &blocked, &savedMask_);
        waited_ = blocked;
    }
    ~SideBySide() {
        stopAll();
        ::sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    }
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    bool run();
    // The signal that ended the run from outside, or 0.
    int endingSignal() const { return endingSignal_; }

  private:
    bool startJobs();
    // False when no job could be started and none runs.
    bool start(std::size_t job);
    [[noreturn]] void runInChild(std::size_t job, const std::string& folder);
    // Whether any job ended.
    bool reap();
    void waitForEvent();
    bool gather(std::size_t job);
    void stopAll();
    void removeFolder(JobRun& run) const;
    std::size_t runningCount() const {
        return static_cast<std::size_t>(
            std::count_if(runs_.begin(), runs_.end(),
                          [](const JobRun& run) { return run.state == JobState::running; }));
    }

    const std::vector<SideBySideJob>& jobs_;
    std::vector<JobRun> runs_;
    std::size_t limit_;
    std::string program_;
    std::size_t next_ = 0;
    sigset_t savedMask_{};
    sigset_t waited_{};
    int endingSignal_ = 0;
};

bool SideBySide::run() {
    for (std::size_t gathered = 0; gathered < jobs_.size();) {
        if (!startJobs()) {
            return false;
        }
        if (runs_[gathered].state == JobState::finished) {
            if (!gather(gathered)) {
                return false;
            }
            ++gathered;
            continue;
        }
        waitForEvent();
        if (endingSignal_ != 0) {
            return false;
        }
    }
    return true;
}

bool SideBySide::startJobs() {
    while (next_ < jobs_.size() && runningCount() < limit_) {
        if (!jobs_[next_].work) {
            runs_[next_].state = JobState::finished;
            ++next_;
            continue;
        }
        if (!start(next_)) {
            const std::size_t running = runningCount();
            if (running == 0) {
                return false;
            }
            // Fewer at once from here on: the system refused one more.
            limit_ = running;
            return true;
        }
        ++next_;
    }
    return true;
}

bool SideBySide::start(std::size_t job) {
    const std::string pattern = jobFolderPattern(program_);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        const std::string reason = std::strerror(errno);
        if (runningCount() == 0) {
            std::cout << "Error: Unable to make a work folder for " << jobs_[job].label
                      << " in the working directory: " << reason << std::endl;
        }
        return false;
    }
    const std::string folder = name.data();
    const int lock = lockFolder(folder);
    if (lock < 0) {
        const std::string reason = std::strerror(errno);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (runningCount() == 0) {
            std::cout << "Error: Unable to hold the work folder " << folder << " for "
                      << jobs_[job].label << ": " << reason << std::endl;
        }
        return false;
    }
    // Whatever waits in a buffer would be printed by the job as well.
    flushConsole();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::getppid() != parent) {
            ::_exit(1);
        }
        runInChild(job, folder);
    }
    if (child < 0) {
        const std::string reason = std::strerror(errno);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        ::close(lock);
        if (runningCount() == 0) {
            std::cout << "Error: Unable to start a process for " << jobs_[job].label << ": "
                      << reason << " (a run with --threads 1 needs none)" << std::endl;
        }
        return false;
    }
    // Also here: a signal sent to the group before the child got to it.
    ::setpgid(child, child);
    runs_[job] = JobRun{JobState::running, child, folder, 0, lock};
    return true;
}

void SideBySide::runInChild(std::size_t job, const std::string& folder) {
    // A group of its own, so that stopping the job stops its engine too.
    ::setpgid(0, 0);
    // The parent's temporary files and its signal handlers for them are
    // the parent's to look after.
    leaveTemporariesToParent();
    for (const int signal : endingSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN) {
            std::signal(signal, endsTheRun(signal) ? endJobGroup : SIG_DFL);
        }
    }
    std::signal(SIGCHLD, SIG_DFL);
    // An orphaned job would compute for no one.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    const int input = ::open("/dev/null", O_RDONLY);
    bool ready = input >= 0 && ::dup2(input, STDIN_FILENO) >= 0 && ::chdir(folder.c_str()) == 0;
    const int output = ::open(jobOutputName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errors = ::open(jobErrorName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ready = ready && output >= 0 && errors >= 0 && ::dup2(output, STDOUT_FILENO) >= 0 &&
            ::dup2(errors, STDERR_FILENO) >= 0;
    bool done = false;
    if (ready) {
        try {
            done = jobs_[job].work(true);
        } catch (const std::bad_alloc&) {
            std::cout << "\nError: Out of memory in " << jobs_[job].label
                      << ": give the run more memory, or fewer --threads" << std::endl;
        }
    }
    flushConsole();
    // No destructor or exit handler of the parent's objects runs here.
    ::_exit(done ? 0 : 1);
}

bool SideBySide::reap() {
    bool any = false;
    for (JobRun& run : runs_) {
        if (run.state != JobState::running) {
            continue;
        }
        int status = 0;
        const pid_t ended = ::waitpid(run.pid, &status, WNOHANG);
        if (ended == run.pid || (ended < 0 && errno == ECHILD)) {
            any = true;
            run.state = JobState::finished;
            run.status = ended == run.pid ? status : -1;
            // A job ended from outside ends the run, as the signal would
            // have ended a serial run's program.
            if (ended == run.pid && WIFSIGNALED(status) && endsTheRun(WTERMSIG(status))) {
                endingSignal_ = WTERMSIG(status);
            }
        }
    }
    return any;
}

void SideBySide::waitForEvent() {
    if (reap()) {
        return;
    }
    const timespec timeout{0, 200'000'000};
    siginfo_t info{};
    const int signal = ::sigtimedwait(&waited_, &info, &timeout);
    if (signal == SIGINT || signal == SIGQUIT) {
        // As a Ctrl-C reaches a serial run's engine: each job's engine
        // ends, and its job fails in its turn.
        for (const JobRun& run : runs_) {
            if (run.state == JobState::running) {
                ::kill(-run.pid, signal);
            }
        }
    } else if (endsTheRun(signal)) {
        endingSignal_ = signal;
    }
    reap();
}

bool SideBySide::gather(std::size_t job) {
    JobRun& run = runs_[job];
    const SideBySideJob& piece = jobs_[job];
    if (run.folder.empty()) {
        // Nothing was computed apart.
        return !piece.gather || piece.gather(false);
    }
    const std::string output = readWhole(run.folder + "/" + jobOutputName);
    std::cout << output;
    std::cout.flush();
    std::cerr << readWhole(run.folder + "/" + jobErrorName);
    std::cerr.flush();
    bool gathered = false;
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) {
        const InFolder inFolder(run.folder);
        gathered = inFolder.entered() && (!piece.gather || piece.gather(true));
    } else if (WIFEXITED(run.status) && output.find("Error: ") == std::string::npos) {
        // The job's own Error line never reached its console file: a full
        // disk is the likely cause, and says so.
        reportFullEngineDisk();
        std::cout << "Error: The process computing " << piece.label
                  << " failed, and its messages were lost" << std::endl;
    } else if (run.status == -1 || WIFSIGNALED(run.status)) {
        std::cout << "Error: The process computing " << piece.label
                  << (run.status == -1
                          ? " was lost"
                          : " was killed by signal " + std::to_string(WTERMSIG(run.status)))
                  << std::endl;
    }
    removeFolder(run);
    return gathered;
}

void SideBySide::stopAll() {
    for (JobRun& run : runs_) {
        if (run.state == JobState::running) {
            ::kill(-run.pid, SIGTERM);
            ::kill(run.pid, SIGTERM);
        }
    }
    for (JobRun& run : runs_) {
        if (run.state == JobState::running) {
            int status = 0;
            while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
            }
            run.state = JobState::finished;
        }
        removeFolder(run);
    }
}

void SideBySide::removeFolder(JobRun& run) const {
    if (run.folder.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::remove_all(run.folder, error);
    run.folder.clear();
    if (run.lock >= 0) {
        ::close(run.lock);
        run.lock = -1;
    }
}

bool runSerially(const std::vector<SideBySideJob>& jobs) {
    return std::all_of(jobs.begin(), jobs.end(), [](const SideBySideJob& job) {
        return (!job.work || job.work(false)) && (!job.gather || job.gather(false));
    });
}

}  // namespace

int usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 1;
    }
    return std::max(1, CPU_COUNT(&cores));
}

ThreadShare shareThreads(int threads, int jobCount) {
    ThreadShare share;
    share.jobsAtOnce = std::max(1, std::min(threads, jobCount));
    share.engineWorkers = std::max(1, threads / share.jobsAtOnce);
    return share;
}

std::string engineWorkersSwitch(int workers) {
    if (workers <= 1) {
        return "";
    }
    return " -w " + std::to_string(workers);
}

bool checkThreadCount(int threads) {
    if (threads >= 1) {
        return true;
    }
    std::cout << "Error: --threads " << threads
              << " asks for no core at all: give 1 or more (1 runs everything in turn)"
              << std::endl;
    return false;
}

bool runSideBySide(const std::vector<SideBySideJob>& jobs, int jobsAtOnce,
                   const std::string& program) {
    const auto toCompute = std::count_if(jobs.begin(), jobs.end(),
                                         [](const SideBySideJob& job) { return bool(job.work); });
    if (jobsAtOnce <= 1 || toCompute <= 1) {
        return runSerially(jobs);
    }
    int endingSignal = 0;
    bool done = false;
    {
        SideBySide sideBySide(jobs, jobsAtOnce, program);
        done = sideBySide.run();
        endingSignal = sideBySide.endingSignal();
    }
    if (endingSignal != 0) {
        // Every job stopped and its folder gone: the signal now ends this
        // process as it would have ended a serial run.
        flushConsole();
        ::raise(endingSignal);
        // Here only where the run ignores the signal.
        std::cout << "Error: The run was ended by signal " << endingSignal << std::endl;
        return false;
    }
    return done;
}
