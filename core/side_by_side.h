// Independent engine work side by side: each job computes in a process of
// its own, in a private hidden folder of the working directory, so the
// engine's fixed file names of two jobs never meet; the jobs' console text
// and results are taken back in the order a serial run makes them. The
// --threads budget that decides how many run at once, and how many workers
// each engine run gets from what is left.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The cores this process may run on (its CPU affinity), at least 1: the
// default of --threads.
int usableCores();

// How a --threads budget is shared by a number of independent jobs: jobs
// side by side first, up to the number of jobs, and each job's engine
// workers from what is left per job. Both at least 1.
struct ThreadShare {
    int jobsAtOnce = 1;
    int engineWorkers = 1;
};
ThreadShare shareThreads(int threads, int jobCount);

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
};

// Runs the jobs, at most jobsAtOnce at a time, each side by side job in a
// hidden folder of jobFolderPattern(program) that is removed when the job
// has been gathered or stopped. With jobsAtOnce 1, or one job to compute,
// every job computes and is gathered in turn in the working directory, as
// the serial run always did. Stops at the first job, in job order, that
// fails (after its console text) and returns false; the jobs after it are
// stopped and their text never shown, so the console reads as the serial
// run's up to its failure. A job that cannot be started while others run
// waits for them (fewer at once); with none running it fails the run with
// an "Error: " line. Ctrl-C (SIGINT, SIGQUIT) reaches every job's engine,
// whose jobs then fail as a serial run's engine would; SIGTERM or SIGHUP to
// the run or to a job stops every job, removes their folders and ends the
// run by that signal.
bool runSideBySide(const std::vector<SideBySideJob>& jobs, int jobsAtOnce,
                   const std::string& program);
