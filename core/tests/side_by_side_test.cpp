// Jobs side by side: each computes in a folder of its own whatever files it
// writes, its console text and results come back in job order, the first
// failing job in that order ends the run with nothing of the later jobs
// shown, and no job folder outlives the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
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

Captured runCaptured(const std::vector<SideBySideJob>& jobs, int threads,
                     bool jobsTakeCores = false) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool done = runSideBySide(jobs, threads, "orlex", jobsTakeCores);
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

TEST_F(SideBySideTest, TheCostliestJobsStartFirstAndAreStillShownInJobOrder) {
    // Two at a time: the jobs of cost 5 and 3 start together, then 2, then
    // 1, each noting its start in a file that outlives the job folders. A
    // job ends only once the job after it has noted its start, so that a
    // slow start on a busy machine cannot pass for a later one.
    const std::string starts = (fs::current_path() / "starts").string();
    std::vector<std::string> gathered;
    std::vector<SideBySideJob> jobs = numberedJobs(4, gathered);
    const std::vector<double> costs = {1, 3, 2, 5};
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].cost = costs[i];
        jobs[i].work = [i, starts, total = jobs.size(), work = jobs[i].work](bool apart) {
            std::ofstream(starts, std::ios::app) << i << "\n";
            const auto noted = [&] { return test_support::linesOf(readText(starts)); };
            const std::vector<std::string> now = noted();
            const auto mine = std::find(now.begin(), now.end(), std::to_string(i));
            const std::size_t awaited = std::min<std::size_t>(mine - now.begin() + 2, total);
            for (int wait = 0; noted().size() < awaited && wait < 2000; ++wait) {
                usleep(10000);
            }
            return work(apart);
        };
    }
    const Captured run = runCaptured(jobs, 2);
    EXPECT_TRUE(run.done);
    EXPECT_EQ(run.out,
              "work 0\ngathered 0\nwork 1\ngathered 1\nwork 2\ngathered 2\n"
              "work 3\ngathered 3\n");
    std::vector<std::string> order = test_support::linesOf(readText(starts));
    ASSERT_EQ(order.size(), 4u) << readText(starts);
    std::sort(order.begin(), order.begin() + 2);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "2", "0"}));
}

TEST(CoresForJob, AShareOfTheFreeCoresByCostAtLeastTheLeast) {
    struct Case {
        int free;
        double cost, costNotStarted;
        int jobsNotStarted, least, cores;
    };
    for (const Case& c : {
             Case{8, 47, 92, 10, 1, 4},  // the costliest of ten markers: its share
             Case{4, 34, 45, 9, 1, 3},   // the next one, of what is left
             Case{8, 1, 10, 10, 1, 1},   // ten alike: one core each
             Case{8, 1, 10, 10, 4, 4},   // or the least given
             Case{3, 1, 10, 10, 4, 3},   // or all free, when fewer
             Case{8, 1, 1000, 5, 1, 1},  // a small job still gets a core
             Case{5, 7, 7, 1, 4, 5},     // the last job: every free core
             Case{8, 0, 0, 3, 1, 3},     // no cost known: an even share
             Case{2, 0, 0, 1, 1, 2},
             Case{1, 9, 9, 1, 4, 1},
         }) {
        EXPECT_EQ(coresForJob(c.free, c.cost, c.costNotStarted, c.jobsNotStarted, c.least), c.cores)
            << c.free << " " << c.cost << " " << c.costNotStarted << " " << c.least;
    }
    // Half the budget, up to 4.
    for (const auto& [threads, least] : {std::pair{1, 1}, {2, 1}, {5, 2}, {8, 4}, {64, 4}}) {
        EXPECT_EQ(leastCoresPerJob(threads), least) << threads;
    }
    EXPECT_GE(usableCores(), 1);
    // One worker starts the engine as it always started.
    EXPECT_EQ(engineWorkersSwitch(1), "");
}

// What an engine program started by the job now would find in its pool:
// the budget and the cores it could take (put back at once), or "none"
// when the pool would not reach it.
std::string poolOfEngines() {
    const char* pool = std::getenv("ENGINE_CORE_POOL");
    int readEnd = -1;
    int writeEnd = -1;
    int budget = 0;
    if (pool == nullptr || std::sscanf(pool, "%d,%d,%d", &readEnd, &writeEnd, &budget) != 3 ||
        ::fcntl(readEnd, F_GETFD) != 0 || ::fcntl(writeEnd, F_GETFD) != 0) {
        return "none";
    }
    std::array<char, 16> tokens{};
    const ssize_t got = ::read(readEnd, tokens.data(), tokens.size());
    if (got > 0 && ::write(writeEnd, tokens.data(), static_cast<std::size_t>(got)) != got) {
        return "lost";
    }
    return std::to_string(budget) + " " + std::to_string(std::max<ssize_t>(got, 0));
}

TEST_F(SideBySideTest, EngineRunsTakeTheCoresOfJobsThatEnded) {
    // In turn, a job's engine has every core of the budget.
    for (const int threads : {1, 4}) {
        int seen = 0;
        SideBySideJob job;
        job.work = [&seen](bool) {
            seen = EngineCores().count();
            return true;
        };
        EXPECT_TRUE(runSideBySide({job}, threads, "vantrel", true));
        EXPECT_EQ(seen, threads);
    }
    // Side by side on 4 cores: job 0 (cost 3) gets 3 and job 1 (cost 1) one;
    // once job 1 has ended, job 0's next engine run has all 4.
    const std::string started = (fs::current_path() / "started").string();
    std::vector<SideBySideJob> jobs(2);
    jobs[0].label = "job 0";
    jobs[0].cost = 3;
    jobs[0].work = [started](bool) {
        std::cout << "first " << EngineCores().count() << "\n";
        writeText(started, "");
        int cores = 0;
        for (int wait = 0; wait < 1000 && cores < 4; ++wait) {
            cores = EngineCores().count();
            ::usleep(10000);
        }
        std::cout << "later " << cores << "\n";
        // Job 1's core is free, and the pool reaches the engine too.
        std::cout << "engine pool " << poolOfEngines() << "\n";
        return true;
    };
    jobs[1].label = "job 1";
    jobs[1].cost = 1;
    jobs[1].work = [started](bool) {
        for (int wait = 0; wait < 1000 && !fs::exists(started); ++wait) {
            ::usleep(10000);
        }
        std::cout << "other " << EngineCores().count() << "\n";
        return true;
    };
    const Captured run = runCaptured(jobs, 4, true);
    EXPECT_TRUE(run.done);
    EXPECT_EQ(run.out, "first 3\nlater 4\nengine pool 4 1\nother 1\n");
}

}  // namespace
