// Jobs side by side: each computes in a folder of its own whatever files it
// writes, its console text and results come back in job order, the first
// failing job in that order ends the run with nothing of the later jobs
// shown, and no job folder outlives the run.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "side_by_side.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::entriesOf;
using test_support::readText;
using test_support::writeText;

class SideBySideTest : public test_support::TempDirTest {};

struct Captured {
    bool done;
    std::string out;
    std::string err;
};

Captured runCaptured(const std::vector<SideBySideJob>& jobs, int jobsAtOnce) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool done = runSideBySide(jobs, jobsAtOnce, "orlex");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    return {done, out, err};
}

// Job i writes the fixed name "exchange.dat" with its own number, sleeps
// the longer the earlier it stands (so later jobs end first), prints, and
// is gathered by reading the file back into `gathered`.
std::vector<SideBySideJob> numberedJobs(int count, std::vector<std::string>& gathered) {
    std::vector<SideBySideJob> jobs;
    for (int i = 0; i < count; ++i) {
        SideBySideJob job;
        job.label = "job " + std::to_string(i);
        job.work = [i, count](bool) {
            writeText("exchange.dat", std::to_string(i));
            ::usleep(static_cast<useconds_t>((count - i) * 20000));
            std::cout << "work " << i << "\n";
            std::cerr << "note " << i << "\n";
            return true;
        };
        job.gather = [i, &gathered](bool) {
            gathered.push_back(readText("exchange.dat"));
            std::cout << "gathered " << i << "\n";
            return true;
        };
        jobs.push_back(std::move(job));
    }
    return jobs;
}

TEST_F(SideBySideTest, JobsApartPrintAndGatherInJobOrderAsInTurn) {
    for (const int atOnce : {1, 2, 8}) {
        std::vector<std::string> gathered;
        const Captured run = runCaptured(numberedJobs(5, gathered), atOnce);
        EXPECT_TRUE(run.done) << atOnce;
        EXPECT_EQ(run.out,
                  "work 0\ngathered 0\nwork 1\ngathered 1\nwork 2\ngathered 2\n"
                  "work 3\ngathered 3\nwork 4\ngathered 4\n")
            << atOnce;
        EXPECT_EQ(run.err, "note 0\nnote 1\nnote 2\nnote 3\nnote 4\n") << atOnce;
        EXPECT_EQ(gathered, (std::vector<std::string>{"0", "1", "2", "3", "4"})) << atOnce;
        // In turn, the fixed name is left in the working directory as the
        // serial run always left it; apart, nothing is.
        EXPECT_EQ(entriesOf("."), atOnce == 1 ? std::vector<std::string>{"exchange.dat"}
                                              : std::vector<std::string>{})
            << atOnce;
        fs::remove("exchange.dat");
    }
}

TEST_F(SideBySideTest, TheFirstFailingJobInOrderEndsTheRunAndNoFolderIsLeft) {
    // A job that prints its own Error line, one that runs out of memory, and
    // one killed outright: the jobs before it are shown and gathered, none
    // after it.
    struct Failure {
        std::string label;
        std::function<bool(bool)> work;
        std::string message;
    };
    const std::vector<Failure> failures = {
        {"Error line",
         [](bool) {
             std::cout << "Error: the engine failed\n";
             return false;
         },
         "Error: the engine failed\n"},
        {"out of memory", [](bool) -> bool { throw std::bad_alloc(); },
         "\nError: Out of memory in job 2: give the run more memory, or fewer --threads\n"},
        {"killed",
         [](bool) -> bool {
             ::raise(SIGKILL);
             return true;
         },
         "Error: The process computing job 2 was killed by signal 9\n"},
    };
    for (const Failure& failure : failures) {
        std::vector<std::string> gathered;
        std::vector<SideBySideJob> jobs = numberedJobs(5, gathered);
        jobs[2].work = failure.work;
        const Captured run = runCaptured(jobs, 4);
        EXPECT_FALSE(run.done) << failure.label;
        EXPECT_EQ(run.out, "work 0\ngathered 0\nwork 1\ngathered 1\n" + failure.message)
            << failure.label;
        EXPECT_EQ(gathered, (std::vector<std::string>{"0", "1"})) << failure.label;
        EXPECT_EQ(entriesOf("."), std::vector<std::string>{}) << failure.label;
    }
}

TEST_F(SideBySideTest, AJobWithNothingToComputeIsGatheredInItsTurn) {
    std::vector<std::string> gathered;
    std::vector<SideBySideJob> jobs = numberedJobs(3, gathered);
    jobs[1].work = nullptr;
    jobs[1].gather = [](bool apart) {
        std::cout << "skipped" << (apart ? " apart" : "") << "\n";
        return true;
    };
    const Captured run = runCaptured(jobs, 3);
    EXPECT_TRUE(run.done);
    EXPECT_EQ(run.out, "work 0\ngathered 0\nskipped\nwork 2\ngathered 2\n");
}

TEST(ThreadShare, JobsFirstThenEngineWorkersFromWhatIsLeft) {
    struct Case {
        int threads, jobs, atOnce, workers;
    };
    for (const Case& c : {Case{1, 10, 1, 1}, Case{8, 10, 8, 1}, Case{8, 3, 3, 2}, Case{8, 1, 1, 8},
                          Case{8, 0, 1, 8}, Case{3, 2, 2, 1}}) {
        const ThreadShare share = shareThreads(c.threads, c.jobs);
        EXPECT_EQ(share.jobsAtOnce, c.atOnce) << c.threads << " " << c.jobs;
        EXPECT_EQ(share.engineWorkers, c.workers) << c.threads << " " << c.jobs;
        EXPECT_LE(share.jobsAtOnce * share.engineWorkers, c.threads);
    }
    EXPECT_GE(usableCores(), 1);
    // One worker starts the engine as it always started.
    EXPECT_EQ(engineWorkersSwitch(1), "");
}

}  // namespace
