#include "replacement_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::entriesOf;
using test_support::readText;
using test_support::writeText;

class ReplacementFileTest : public test_support::TempDirTest {};

fs::perms permissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

fs::perms newFilePermissions() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
}

TEST_F(ReplacementFileTest, TheTextTakesThePlaceOfTheFileWhenCommitted) {
    fs::create_directory("sub");
    struct Case {
        std::string name;
        std::function<void()> setUp;
        std::string written;  // where the text must arrive
        fs::perms permissions;
    };
    const std::vector<Case> cases = {
        {"new.out", [] {}, "new.out", newFilePermissions()},
        {"old.out",
         [] {
             writeText("old.out", "an older and much longer text\n");
             fs::permissions("old.out", static_cast<fs::perms>(0640));
         },
         "old.out", static_cast<fs::perms>(0640)},
        // The link stays; its target is replaced.
        {"linked.out",
         [] {
             writeText("sub/target.out", "old\n");
             fs::permissions("sub/target.out", static_cast<fs::perms>(0600));
             fs::create_symlink("sub/target.out", "linked.out");
         },
         "sub/target.out", static_cast<fs::perms>(0600)},
    };
    for (const Case& c : cases) {
        c.setUp();
        ReplacementFile file;
        ASSERT_TRUE(file.open(c.name)) << c.name;
        file.stream() << "the new text\n";
        // Until the commit the file of that name is as it was.
        EXPECT_NE(readText(c.written), "the new text\n") << c.name;
        ASSERT_TRUE(file.commit()) << c.name;
        EXPECT_EQ(readText(c.written), "the new text\n") << c.name;
        EXPECT_EQ(permissionsOf(c.written), c.permissions) << c.name;
    }
    EXPECT_TRUE(fs::is_symlink("linked.out"));
    EXPECT_EQ(entriesOf("."),
              (std::vector<std::string>{"linked.out", "new.out", "old.out", "sub"}));
    EXPECT_EQ(entriesOf("sub"), std::vector<std::string>{"target.out"});
}

// A full disk shows as a write past the file-size limit: the temporary file
// goes, and what was there before stays.
TEST_F(ReplacementFileTest, AFailedWriteLeavesWhatWasThere) {
    writeText("kept.out", "the earlier results\n");
    for (const std::string name : {"kept.out", "new.out"}) {
        const std::string before = readText(name);
        ReplacementFile file;
        ASSERT_TRUE(file.open(name)) << name;
        {
            const test_support::FileSizeLimit full(16);
            file.stream() << std::string(4096, 'x') << '\n';
            EXPECT_FALSE(file.commit()) << name;
        }
        EXPECT_EQ(readText(name), before) << name;
        EXPECT_EQ(entriesOf("."), std::vector<std::string>{"kept.out"}) << name;
    }
    // Never committed: nothing is put in place either.
    {
        ReplacementFile file;
        ASSERT_TRUE(file.open("kept.out"));
        file.stream() << "half a result";
    }
    EXPECT_EQ(readText("kept.out"), "the earlier results\n");
    EXPECT_EQ(entriesOf("."), std::vector<std::string>{"kept.out"});
}

TEST_F(ReplacementFileTest, NamesThatCannotTakeAnOutputAreRefusedAndLeftAlone) {
    fs::create_directory("folder");
    fs::create_symlink("/dev/full", "full.out");
    writeText("read_only.out", "protected\n");
    fs::permissions("read_only.out", static_cast<fs::perms>(0444));
    fs::create_symlink("nowhere/file.out", "dangling.out");
    writeText("plain", "a file\n");
    struct Case {
        std::string name;
        std::string fileProblem;
        std::string folderProblem;
    };
    const std::vector<Case> cases = {
        {"", "has no name", ""},
        {"folder", "is a folder", ""},
        {"full.out", "is not a regular file", ""},
        {"read_only.out", "is read-only", ""},
        {"dangling.out", "is a link to a file that does not exist", ""},
        {"nodir/x.out", "", "the folder nodir does not exist"},
        {"plain/x.out", "", "plain is not a folder"},
    };
    const std::vector<std::string> entries = entriesOf(".");
    for (const Case& c : cases) {
        EXPECT_EQ(outputFileProblem(c.name), c.fileProblem) << c.name;
        EXPECT_EQ(outputFolderProblem(c.name), c.folderProblem) << c.name;
        ReplacementFile file;
        EXPECT_FALSE(file.open(c.name)) << c.name;
        EXPECT_TRUE(file.stream().fail()) << c.name;
        EXPECT_FALSE(file.commit()) << c.name;
        EXPECT_EQ(entriesOf("."), entries) << c.name;
    }
    EXPECT_EQ(readText("read_only.out"), "protected\n");
    EXPECT_TRUE(fs::is_empty("folder"));
    EXPECT_EQ(outputFolderOf("full.out"), "/dev");
    EXPECT_EQ(outputFolderOf("x.out"), ".");
}

void write(const std::string& name, const std::string& text) {
    ReplacementFile file;
    ASSERT_TRUE(file.open(name)) << name;
    file.stream() << text;
    ASSERT_TRUE(file.commit()) << name;
}

// A run's held outputs wait beside their files until the run has succeeded;
// a failed run removes them, and a file not held takes its place at once.
TEST_F(ReplacementFileTest, HeldOutputsTakeTheirPlaceTogetherOnlyAfterSuccess) {
    for (const bool succeeded : {true, false}) {
        writeText("a.out", "earlier a\n");
        {
            RunOutputs run;
            holdRunOutputs({"a.out", "b.out"});
            write("a.out", "first a\n");
            write("b.out", "new b\n");
            write("report.err", "a report\n");
            // The same output twice: the later text wins.
            write("a.out", "new a\n");
            EXPECT_EQ(readText("a.out"), "earlier a\n");
            EXPECT_FALSE(fs::exists("b.out"));
            EXPECT_EQ(readText("report.err"), "a report\n");
            EXPECT_EQ(entriesOf(".").size(), 4u) << "two files aside, beside a.out and the report";
            if (succeeded) {
                EXPECT_TRUE(run.putInPlace());
            }
        }
        EXPECT_EQ(readText("a.out"), succeeded ? "new a\n" : "earlier a\n") << succeeded;
        EXPECT_EQ(readText("b.out"), succeeded ? "new b\n" : "") << succeeded;
        const std::vector<std::string> kept =
            succeeded ? std::vector<std::string>{"a.out", "b.out", "report.err"}
                      : std::vector<std::string>{"a.out", "report.err"};
        EXPECT_EQ(entriesOf("."), kept);
        fs::remove("b.out");
    }
    // Without a run, an output takes its place when committed.
    holdRunOutputs({"a.out"});
    write("a.out", "alone\n");
    EXPECT_EQ(readText("a.out"), "alone\n");
}

// A signal that ends the run, while one output waits and another is still
// being written, removes both; the earlier file stays.
TEST_F(ReplacementFileTest, ASignalEndingTheRunRemovesItsTemporaryFiles) {
    writeText("a.out", "earlier a\n");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // SIGQUIT, SIGXCPU and SIGXFSZ would leave a core file beside the
            // outputs.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // An ignore inherited from the test's own start (nohup, a
            // script's background job) is kept by the run, so the test sets
            // the default it needs before the run begins.
            std::signal(signal, SIG_DFL);
            RunOutputs run;
            holdRunOutputs({"a.out", "b.out"});
            write("a.out", "new a\n");
            ReplacementFile open;
            static_cast<void>(open.open("b.out"));
            ::raise(signal);
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(entriesOf("."), std::vector<std::string>{"a.out"}) << signal;
        EXPECT_EQ(readText("a.out"), "earlier a\n");
    }
}

// A run killed outright (SIGKILL) leaves the temporaries of its outputs, a
// waiting one and one being written; a later run's clearance removes them
// and a folder of their kind, and leaves what a living run holds and every
// entry of another kind (a user's hidden files of like names, a link of the
// kind and what it leads to), in the working directory and in the folders
// of the outputs.
TEST_F(ReplacementFileTest, ALaterRunRemovesTheTemporariesAKilledRunLeftAndNothingElse) {
    fs::create_directory("results");
    writeText("results/a.out", "earlier a\n");
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        RunOutputs run;
        holdRunOutputs({"results/a.out"});
        write("results/a.out", "new a\n");
        ReplacementFile open;
        static_cast<void>(open.open("b.out"));
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = entriesOf(".");
    const std::vector<std::string> leftInResults = entriesOf("results");
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(leftInResults.size(), 2u);
    EXPECT_TRUE(isRunTemporaryName(left[0])) << left[0];
    EXPECT_TRUE(isRunTemporaryName(leftInResults[0])) << leftInResults[0];

    std::string folder = runTemporaryPattern("work");
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    writeText(fs::path(folder) / "part", "a killed run's work\n");
    const std::vector<std::string> users = {".b.out.AbC123", ".b.out.orlex-temporary.AbC12",
                                            ".notes", "b.out.orlex-temporary.AbC123"};
    for (const std::string& name : users) {
        writeText(name, "the user's\n");
    }
    fs::create_symlink("b.out.orlex-temporary.AbC123", ".link.orlex-temporary.AbC123");
    ReplacementFile living;
    ASSERT_TRUE(living.open("c.out"));

    removeLeftoverTemporaries({"results/a.out", "b.out"});
    std::vector<std::string> kept = users;
    kept.push_back(".link.orlex-temporary.AbC123");
    kept.push_back("results");
    std::vector<std::string> now = entriesOf(".");
    const auto held = std::find_if(now.begin(), now.end(), [](const std::string& name) {
        return name.rfind(".c.out.orlex-temporary.", 0) == 0;
    });
    ASSERT_NE(held, now.end());
    now.erase(held);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(now, kept);
    EXPECT_EQ(entriesOf("results"), std::vector<std::string>{"a.out"});
    EXPECT_EQ(readText("results/a.out"), "earlier a\n");
    EXPECT_EQ(readText("b.out.orlex-temporary.AbC123"), "the user's\n");
    living.stream() << "still written\n";
    EXPECT_TRUE(living.commit());
    EXPECT_EQ(readText("c.out"), "still written\n");
}

}  // namespace
