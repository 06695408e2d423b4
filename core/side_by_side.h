// Independent engine work side by side: each job computes in a process of
// its own, in a private hidden folder of the working directory, so the
// engine's fixed file names of two jobs never meet; the jobs' console text
// and results are taken back in the order a serial run makes them. The
// --threads budget decides how many run at once, and how many workers each
// engine run gets.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The cores this process may run on (its CPU affinity), at least 1: the
// default of --threads.
int usableCores();

// The cores a job gets when it starts with `freeCores` free: its share of
// them in proportion to its cost among the costs of the jobs not yet
// started (its own included), rounded, at least `least` (all free when
// fewer are) and at most all free. With no cost known, an even share among
// `jobsNotStarted`.
int coresForJob(int freeCores, double cost, double costNotStarted, int jobsNotStarted, int least);

// The least cores a job whose engine takes workers starts on, out of a
// budget of `threads`: half of them, up to 4. A cost guessed too low then
// still leaves the job workers, and the engine's workers lose little at
// that count; with one core each, a job whose cost was underrated could be
// left to finish alone on one core.
int leastCoresPerJob(int threads);

// The cores an engine run of the job computing in this process may use
// while the object lives: the cores the job was given, and any that jobs
// which ended have left free once no job waits to start. Those are handed
// back when the object ends, for the other jobs' next engine runs. An
// ilinkvant run also takes cores that come free while it runs, from the
// pool that ENGINE_CORE_POOL names in every job, and puts them back when it
// ends.
class EngineCores {
  public:
    EngineCores();
    ~EngineCores();
    EngineCores(const EngineCores&) = delete;
    EngineCores& operator=(const EngineCores&) = delete;

    int count() const { return own_ + taken_; }

  private:
    int own_;
    int taken_ = 0;
};

// The switch that gives ilinkvant its number of workers (with a leading
// blank), or "" for one worker, so that a run with one worker starts the
// engine as before the engine took workers.
std::string engineWorkersSwitch(int workers);

// The "Error: " line of a --threads value below 1 and false, or true.
bool checkThreadCount(int threads);

// One independent piece of a run.
struct SideBySideJob {
    // What the job is, for the message of a job that could not run or was
    // killed ("marker D19S591").
    std::string label;
    // Computes, in the job's folder: in a process of its own when the jobs
    // run side by side (the argument is then true), where only files and
    // console text outlive it; in this process and the working directory
    // otherwise. Prints its own "Error: " line before it returns false. Null
    // for a job with nothing to compute.
    std::function<bool(bool apart)> work;
    // Takes the job's results into this process, in the order of the jobs,
    // once work has succeeded and its console text is printed; the job's
    // folder is the working directory meanwhile. Null for none.
    std::function<bool(bool apart)> gather;
    // The job's expected work against that of the other jobs of the run (any
    // unit, the same for all; 0 when not known): the costliest jobs start
    // first, so that no long job is left to run alone at the end, and jobs
    // whose engine takes workers get cores in proportion to it.
    double cost = 0.0;
};

// Runs the jobs on `threads` cores, each side by side job in a hidden
// folder of jobFolderPattern(program) that is removed when the job has been
// gathered or stopped. Jobs start costliest first (in job order among
// equal costs), each on one core, or, with jobsTakeCores, on coresForJob of
// the free ones (at least leastCores, or leastCoresPerJob when that is 0),
// which EngineCores gives its engine runs. With threads 1, or one job to
// compute, every job computes and is gathered in turn in the working
// directory, as the serial run always did, its engine runs given every
// core. Stops at the first job, in job order, that fails (after its console
// text) and returns false; the jobs after it are stopped and their text
// never shown, so the console reads as the serial run's up to its failure.
// A job that cannot be started while others run waits for them (fewer at
// once); with none running it fails the run with an "Error: " line. Ctrl-C
// (SIGINT, SIGQUIT) reaches every job's engine, whose jobs then fail as a
// serial run's engine would; SIGTERM or SIGHUP to the run or to a job stops
// every job, removes their folders and ends the run by that signal.
bool runSideBySide(const std::vector<SideBySideJob>& jobs, int threads, const std::string& program,
                   bool jobsTakeCores = false, int leastCores = 0);
