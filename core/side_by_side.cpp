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
#include <cmath>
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
#include <utility>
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

// The cores of the job computing in this process, and the pool of cores
// that ended jobs left free: one byte in the pipe per core, inherited by
// every job.
int ownCores = 1;
int poolRead = -1;
int poolWrite = -1;

// Lets the job's engine runs take cores from the pool while they run, up
// to `budget` processes: the pool's ends, open in the engine too, and the
// budget in ENGINE_CORE_POOL.
void offerPoolToEngines(int budget) {
    if (poolRead < 0) {
        return;
    }
    const int readEnd = ::fcntl(poolRead, F_DUPFD, 3);
    const int writeEnd = ::fcntl(poolWrite, F_DUPFD, 3);
    if (readEnd < 0 || writeEnd < 0) {
        return;
    }
    const std::string pool =
        std::to_string(readEnd) + "," + std::to_string(writeEnd) + "," + std::to_string(budget);
    ::setenv("ENGINE_CORE_POOL", pool.c_str(), 1);
}

// Puts cores into the pool; returns how many went in.
int poolCores(int count) {
    const std::vector<char> tokens(static_cast<std::size_t>(count), 'c');
    ssize_t written = -1;
    do {
        written = ::write(poolWrite, tokens.data(), tokens.size());
    } while (written < 0 && errno == EINTR);
    return written > 0 ? static_cast<int>(written) : 0;
}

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
    int cores = 0;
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

// The jobs to compute, costliest first, in job order among equal costs.
std::vector<std::size_t> startOrder(const std::vector<SideBySideJob>& jobs) {
    std::vector<std::size_t> order;
    for (std::size_t job = 0; job < jobs.size(); ++job) {
        if (jobs[job].work) {
            order.push_back(job);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&jobs](std::size_t left, std::size_t right) {
        return jobs[left].cost > jobs[right].cost;
    });
    return order;
}

class SideBySide {
  public:
    SideBySide(const std::vector<SideBySideJob>& jobs, int threads, bool jobsTakeCores,
               int leastCores, std::string program)
        : jobs_(jobs),
          runs_(jobs.size()),
          order_(startOrder(jobs)),
          limit_(static_cast<std::size_t>(threads)),
          freeCores_(threads),
          budget_(threads),
          leastCores_(leastCores > 0 ? leastCores : leastCoresPerJob(threads)),
          jobsNotStarted_(static_cast<int>(order_.size())),
          jobsTakeCores_(jobsTakeCores),
          program_(std::move(program)) {
        for (std::size_t job = 0; job < jobs_.size(); ++job) {
            if (jobs_[job].work) {
                costNotStarted_ += jobs_[job].cost;
            } else {
                // Nothing to compute: gathered in its turn.
                runs_[job].state = JobState::finished;
            }
        }
        int pool[2];
        if (jobsTakeCores_ && ::pipe2(pool, O_CLOEXEC | O_NONBLOCK) == 0) {
            poolRead = pool[0];
            poolWrite = pool[1];
        }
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
        for (int* end : {&poolRead, &poolWrite}) {
            if (*end >= 0) {
                ::close(*end);
                *end = -1;
            }
        }
    }
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    bool run();
    // The signal that ended the run from outside, or 0.
    int endingSignal() const { return endingSignal_; }

  private:
    bool startJobs();
    // False when no job could be started and none runs.
    bool start(std::size_t job, int cores);
    // Once every job has started, cores that come free go to the pool, for
    // the running jobs' next engine runs.
    void poolFreeCores();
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
    const std::vector<std::size_t> order_;
    std::size_t limit_;
    int freeCores_;
    const int budget_;
    const int leastCores_;
    double costNotStarted_ = 0.0;
    int jobsNotStarted_;
    const bool jobsTakeCores_;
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
    while (next_ < order_.size() && freeCores_ > 0 && runningCount() < limit_) {
        const std::size_t job = order_[next_];
        const int cores = jobsTakeCores_ ? coresForJob(freeCores_, jobs_[job].cost, costNotStarted_,
                                                       jobsNotStarted_, leastCores_)
                                         : 1;
        if (!start(job, cores)) {
            const std::size_t running = runningCount();
            if (running == 0) {
                return false;
            }
            // Fewer at once from here on: the system refused one more.
            limit_ = running;
            return true;
        }
        freeCores_ -= cores;
        costNotStarted_ -= jobs_[job].cost;
        --jobsNotStarted_;
        ++next_;
    }
    poolFreeCores();
    return true;
}

void SideBySide::poolFreeCores() {
    if (next_ < order_.size() || poolWrite < 0 || freeCores_ <= 0) {
        return;
    }
    freeCores_ -= poolCores(freeCores_);
}

bool SideBySide::start(std::size_t job, int cores) {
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
        ownCores = cores;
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
    runs_[job] = JobRun{JobState::running, child, folder, 0, lock, cores};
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
    offerPoolToEngines(budget_);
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
            freeCores_ += run.cores;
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

int coresForJob(int freeCores, double cost, double costNotStarted, int jobsNotStarted, int least) {
    if (freeCores <= 1) {
        return 1;
    }
    const double share = costNotStarted > 0.0
                             ? freeCores * cost / costNotStarted
                             : static_cast<double>(freeCores) / std::max(1, jobsNotStarted);
    const long floor = std::clamp(least, 1, freeCores);
    return static_cast<int>(std::clamp<long>(std::lround(share), floor, freeCores));
}

int leastCoresPerJob(int threads) {
    return std::clamp(threads / 2, 1, 4);
}

EngineCores::EngineCores() : own_(ownCores) {
    if (poolRead < 0) {
        return;
    }
    // Every core that is free: the pool holds only cores no job waits for.
    std::array<char, 256> tokens{};
    ssize_t got = -1;
    do {
        got = ::read(poolRead, tokens.data(), tokens.size());
    } while (got < 0 && errno == EINTR);
    taken_ = got > 0 ? static_cast<int>(got) : 0;
}

EngineCores::~EngineCores() {
    if (taken_ > 0 && poolWrite >= 0) {
        poolCores(taken_);
    }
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

bool runSideBySide(const std::vector<SideBySideJob>& jobs, int threads, const std::string& program,
                   bool jobsTakeCores, int leastCores) {
    const auto toCompute = std::count_if(jobs.begin(), jobs.end(),
                                         [](const SideBySideJob& job) { return bool(job.work); });
    if (threads <= 1 || toCompute <= 1) {
        // One job at a time: each has every core.
        const int saved = std::exchange(ownCores, std::max(1, threads));
        const bool done = runSerially(jobs);
        ownCores = saved;
        return done;
    }
    int endingSignal = 0;
    bool done = false;
    {
        SideBySide sideBySide(jobs, threads, jobsTakeCores, leastCores, program);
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
