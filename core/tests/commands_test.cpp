/*
 * Tests for the helpers that run shell and engine commands, quote words for the shell, copy and
 * replace text files, and guard the working directory before a run. Each test calls the function
 * under test with relative paths, captures its console text through gtest's stdout and stderr
 * capture, and then checks the returned status and the files left behind. Several checks compare
 * whole directory listings, so they hold only when each test starts in an empty working directory
 * of its own. Some tests depend on the order of their calls, because warnings given once per run
 * stay used up for the rest of the process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "run_files.h"
#include "test_support.h"
#include "text_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::entriesOf;
using test_support::readText;
using test_support::writeText;

class CommandsTest : public test_support::TempDirTest {};

// The shell's raw wait status, read in the tests with WIFEXITED, WEXITSTATUS and WTERMSIG,
// together with everything that reached each stream while the command ran.
struct Captured {
    int status;
    std::string out;
    std::string err;
};

// The shell's children write to this process's descriptors, so capturing
// them catches the command's own output as well as the function's.
Captured runCaptured(const std::string& command, bool verbose) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = execute_external_command(command, verbose);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    return {status, out, err};
}

// A quiet run drops only standard output; the command's error stream still reaches this process.
TEST_F(CommandsTest, QuietRunDiscardsOnlyStandardOutput) {
    const Captured run = runCaptured("sh -c 'echo out; echo err >&2'", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "err\n");
}

TEST_F(CommandsTest, QuietRunAppendsRedirectionWhateverTheCommandHolds) {
    // The appended redirection comes last, so it wins over the command's own.
    const Captured run = runCaptured("echo text > own.txt", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::exists("own.txt"));
    // The file exists because the shell still carries out the command's own redirection, but it
    // stays empty because the redirection added after it takes the text away.
    EXPECT_EQ(readText("own.txt"), "");
}

TEST_F(CommandsTest, VerboseRunEchoesTheCommandAndRunsItUnchanged) {
    const std::string command = "sh -c 'echo out; echo err >&2'";
    const Captured run = runCaptured(command, true);
    EXPECT_EQ(run.status, 0);
    // The echoed command must come before the command's own output in the captured text, so the
    // function's print has to reach the descriptor before the shell starts.
    EXPECT_EQ(run.out, "External command: " + command + "\nout\n");
    EXPECT_EQ(run.err, "err\n");
}

TEST_F(CommandsTest, ReturnsTheShellStatusUnchanged) {
    // "exit 3" goes through sh, and the status comes back as a raw wait status, so WEXITSTATUS
    // reads 3 from it.
    const Captured exitThree = runCaptured("exit 3", false);
    ASSERT_TRUE(WIFEXITED(exitThree.status));
    EXPECT_EQ(WEXITSTATUS(exitThree.status), 3);
    EXPECT_EQ(exitThree.out, "");

    // Only a nonzero status and a silent standard output are required here, because the shell's
    // not-found message goes to the error stream, which this test does not check.
    const Captured missing = runCaptured("orlex-no-such-program-here", false);
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.out, "");
}

TEST_F(CommandsTest, AnEngineProgramReplacesTheShell) {
    // The program's parent is this process, not a shell waiting on it; its
    // status still comes back, and quiet runs still discard its output.
    const std::string command = "sh -c 'echo $PPID > parent.txt; echo out'";
    // Two entry points run the same command: runEngineProgram returns whether the run succeeded,
    // and execute_program_command returns a wait status, which is compared with 0.
    const std::vector<std::pair<const char*, std::function<bool()>>> runs = {
        {"engine program", [&] { return runEngineProgram("PARENT", command, false); }},
        {"program command", [&] { return execute_program_command(command, false) == 0; }},
    };
    for (const auto& [name, run] : runs) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ran = run();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ran) << name;
        EXPECT_EQ(out, "") << name;
        EXPECT_EQ(err, "") << name;
        // The PID written by the inner shell must be this test's own, for both runs.
        EXPECT_EQ(readText("parent.txt"), std::to_string(getpid()) + "\n") << name;
    }
    // 3 << 8 is 768, the raw wait status of exit code 3, because WEXITSTATUS reads bits 8 to 15.
    EXPECT_EQ(execute_program_command("sh -c 'exit 3'", false), 3 << 8);

    testing::internal::CaptureStdout();
    // The label passed as the first argument names the program in the failure line; only standard
    // output is captured here.
    EXPECT_FALSE(runEngineProgram("FAILING", "sh -c 'exit 3'", false));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error in executing FAILING"),
              std::string::npos);
}

// An exitStatus of -1 makes the loop check the terminating signal instead of the exit code; the
// two tails list the lines the run should keep from each stream, oldest first.
struct EngineCase {
    const char* label;
    std::string command;
    int exitStatus;  // -1: killed by the signal
    int signal;
    std::vector<std::string> outputTail;
    std::vector<std::string> errorTail;
};

// What a failed run's box shows is the last non-blank lines of each stream,
// cut to a width that keeps one long line from filling the terminal.
TEST_F(CommandsTest, AnEngineRunKeepsTheLastLinesOfEachStream) {
    // The expected width of a cut line is 400 characters: the 900-digit line printed below is kept
    // as its first 400 characters followed by "...".
    const std::string wide(400, '0');
    const std::vector<EngineCase> cases = {
        {"success", "printf 'one\\ntwo\\n'", 0, 0, {"one", "two"}, {}},
        {"the reason on the output",
         "sh -c 'echo reading; echo ERROR: more than 5000 pedigrees; exit 1'",
         1,
         0,
         {"reading", "ERROR: more than 5000 pedigrees"},
         {}},
        // The engine writes its maxchild reason to the error stream, starting
        // each line with its line end.
        {"the reason on the error output",
         "sh -c 'printf \"\\nA nuclear family\\r\\n  \\n\\tthe last line  \" >&2; exit 1'",
         1,
         0,
         {},
         {"A nuclear family", "\tthe last line"}},
        // Far more than a pipe holds, on both streams, the error stream first.
        {"many lines",
         "sh -c 'seq 200000 >&2; seq 100000; exit 3'",
         3,
         0,
         {"99996", "99997", "99998", "99999", "100000"},
         {"199996", "199997", "199998", "199999", "200000"}},
        {"a long line",
         "sh -c 'printf \"%0900d\\nend\" 0; exit 2'",
         2,
         0,
         {wide + "...", "end"},
         {}},
        {"a missing program",
         "orlex-no-such-program-here",
         127,
         0,
         {},
         {"sh: 1: exec: orlex-no-such-program-here: not found"}},
        {"signal death", "sh -c 'echo before; kill -SEGV $$'", -1, SIGSEGV, {"before"}, {}},
    };
    // The cases show which lines are kept: blank lines and lines of only spaces are dropped,
    // carriage returns and trailing blanks are trimmed, a leading tab is kept, and at most five
    // lines remain per stream.
    for (const EngineCase& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // In the "many lines" case each stream receives far more than it can buffer, so this call
        // would hang if one stream were read only after the other had ended.
        const EngineRun run = runEngineCommand(c.command, false);
        // A quiet run prints nothing to standard output in any of these cases, whether the command
        // succeeds or fails.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.label;
        // The error stream is captured only so that it stays off the terminal; its text is not
        // checked.
        testing::internal::GetCapturedStderr();
        if (c.exitStatus >= 0) {
            ASSERT_TRUE(WIFEXITED(run.status)) << c.label;
            EXPECT_EQ(WEXITSTATUS(run.status), c.exitStatus) << c.label;
        } else {
            ASSERT_TRUE(WIFSIGNALED(run.status)) << c.label;
            EXPECT_EQ(WTERMSIG(run.status), c.signal) << c.label;
        }
        EXPECT_EQ(run.outputTail, c.outputTail) << c.label;
        EXPECT_EQ(run.errorTail, c.errorTail) << c.label;
    }
}

// --verbose passes both streams on as they come. Without it the error
// stream of a run that ended well is never passed on: a line that is no
// known chatter becomes one warning, given once however often it comes.
TEST_F(CommandsTest, AnEngineRunPassesOnWhatTheUserWouldSeeToday) {
    // The second quiet run expects no warning, which shows that a warning about an unknown line is
    // given at most once in the process.
    const std::string command = "sh -c 'echo out; echo err >&2'";
    for (const bool verbose : {true, false, false}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const EngineRun run = runEngineCommand(command, verbose);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.outputTail, std::vector<std::string>{"out"});
        EXPECT_EQ(run.errorTail, std::vector<std::string>{"err"});
        if (verbose) {
            EXPECT_EQ(out, "External command: " + command + "\nout\n");
            EXPECT_EQ(err, "err\n");
        } else {
            EXPECT_EQ(err, "");
            // The static flag lasts as long as the process, just like the once-only state of the
            // function under test, so a repeated test run expects no warning from its first quiet
            // run either.
            static bool first = true;
            EXPECT_EQ(out, first ? "Warning: The engine program sh ended without an error but "
                                   "wrote:\n  err\n"
                                 : "");
            first = false;
        }
    }
}

// The engine's notes on renumbering the alleles a pedigree does not use
// never reach the console, nor the error box; a frequency alert and a
// dangerously low frequency are told in this package's words, once in the
// run, also inside the box of a failed run.
TEST_F(CommandsTest, EngineChatterIsDroppedAndWhatMattersToldOnce) {
    const std::string chatter =
        "printf \"\\nSee README.allele\\nFASTLINK will renumber alleles for you "
        "automagically\\nALLELE DIAGNOSIS: pedigree 1 does not use all alleles at locus "
        "index 2\\nALLELE DIAGNOSIS: pedigree 5 does not use all alleles at locus index 2\\n\" "
        ">&2";
    const std::string alert =
        "printf \"\\nALLELE FREQUENCY ALERT: The frequencies at locus index\\n2 sum to  "
        "0.9700000 rather than 1.0\" >&2";
    const std::string low =
        "printf \"\\nWarning: one of your allele frequencies is dangerously low\\n\" >&2";
    const std::string alertText =
        "Warning: The allele frequencies of locus 2 that the engine program sh was given sum to "
        "0.9700000, not 1; it used them as they are. Correct the frequencies, or let them be "
        "counted from the pedigrees\n";
    const std::string lowText =
        "Warning: An allele frequency that the engine program sh was given is at or below the "
        "smallest it computes safely with; its likelihoods may have lost precision. Leave out "
        "or merge the rare allele\n";
    // Each call runs a script whose text is written only to the error stream and returns what was
    // printed to standard output; a quiet run that ends well must keep no error lines in its tail.
    const auto run = [](const std::string& script) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const EngineRun engine = runEngineCommand("sh -c '" + script + "'", false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The streamed front() is evaluated only when the expectation fails, which is when the
        // tail is not empty.
        EXPECT_TRUE(engine.errorTail.empty()) << engine.errorTail.front();
        return testing::internal::GetCapturedStdout();
    };
    // Chatter alone prints nothing.
    EXPECT_EQ(run(chatter), "");
    // The alert is told once in this package's words, however much chatter surrounds it; "locus
    // index 2" becomes "locus 2", and its sum is copied as written.
    EXPECT_EQ(run(chatter + "; " + alert + "; " + chatter), alertText);
    // The alert was already told by the previous call, so only the low-frequency warning is
    // printed now.
    EXPECT_EQ(run(alert + "; " + low), lowText);
    // Both warnings are used up by this point, so nothing is printed; these four calls must keep
    // their order.
    EXPECT_EQ(run(chatter + "; " + alert + "; " + low), "");

    // A row of 66 asterisks opens and closes the box of a failed run.
    const std::string rule(66, '*');
    testing::internal::CaptureStdout();
    // This failed run's error stream holds only chatter and the already-told low-frequency
    // warning.
    EXPECT_FALSE(runEngineProgram("MLINK", "sh -c '" + chatter + "; " + low + "; exit 1'", false));
    const std::string output = testing::internal::GetCapturedStdout();
    // The box is the text from its heading onward; it must name neither the chatter nor an
    // error-output section, yet it must repeat the low warning right before its closing rule.
    const std::string box = output.substr(output.find("Something is wrong"));
    EXPECT_EQ(box.find("README"), std::string::npos) << box;
    EXPECT_EQ(box.find("Last lines of sh's error output"), std::string::npos) << box;
    EXPECT_NE(box.find("\n" + lowText + rule), std::string::npos) << box;
}

// The user's Ctrl-C reaches the engine program, which ends; this process
// lives on to report it and clean up, its own handling unchanged after. (A
// test run started in the background ignores interrupts from the start,
// which the programs it starts keep: the defaults are set here.)
TEST_F(CommandsTest, AnInterruptEndsTheEngineRunAndNotThisProcess) {
    const std::array<int, 2> interrupts = {SIGINT, SIGQUIT};
    std::array<struct sigaction, 2> before{};
    for (std::size_t i = 0; i < interrupts.size(); ++i) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        // Both interrupt signals are set to their default actions, and the earlier actions are
        // saved so that they can be restored afterward.
        sigaction(interrupts[i], &byDefault, &before[i]);
    }
    testing::internal::CaptureStdout();
    const EngineRun survived =
        runEngineCommand("sh -c 'kill -INT $PPID; kill -QUIT $PPID; echo alive'", false);
    // The shell interrupts itself, so the returned status must show death by SIGINT and not an
    // exit code.
    const EngineRun interrupted = runEngineCommand("sh -c 'kill -INT $$'", false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(survived.status, 0);
    EXPECT_EQ(survived.outputTail, std::vector<std::string>{"alive"});
    EXPECT_TRUE(WIFSIGNALED(interrupted.status) && WTERMSIG(interrupted.status) == SIGINT)
        << interrupted.status;
    for (std::size_t i = 0; i < interrupts.size(); ++i) {
        struct sigaction now {};
        // Restoring the saved actions returns the ones in place after both runs, and they must
        // still be the defaults, which shows that runEngineCommand put back what it found.
        sigaction(interrupts[i], &before[i], &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << interrupts[i];
    }
}

TEST_F(CommandsTest, AFailedEngineProgramShowsItsLastLinesInTheBox) {
    const std::string rule(66, '*');
    const std::string command = "sh -c 'echo checking; echo ERROR: too many; echo why >&2; exit 1'";
    for (const bool verbose : {false, true}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(runEngineProgram("UNKNOWN", command, verbose));
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // A verbose run has already passed on the command and its standard output, so the box's
        // note only says that its last lines follow; a quiet run also points to --verbose. In both
        // runs the box lists each stream's last lines and ends with a closing status line.
        const std::string passed =
            verbose ? "External command: " + command + "\nchecking\nERROR: too many\n" : "";
        EXPECT_EQ(out, passed + "\n" + rule + "\nError in executing UNKNOWN: " + command +
                           "\n\nSomething is wrong....\n\nLast lines of sh's output" +
                           (verbose ? ":" : " (--verbose shows all of it):") +
                           "\n  checking\n  ERROR: too many\n\nLast lines of sh's error output:\n"
                           "  why\n" +
                           rule +
                           "\n\nAborting program!\nError: The engine program sh ended with status "
                           "1\n");
    }
}

// Each word becomes one single-quoted shell word; a quote inside it becomes '\'' (close the quote,
// add an escaped quote, reopen), so "it's" gives 'it'\''s' and an empty word gives ''.
TEST(ShellQuoteTest, SingleQuotesTheWord) {
    const struct {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"pedfile.dat", "'pedfile.dat'"}, {"", "''"},
        {"my data.ped", "'my data.ped'"}, {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellQuote(c.word), c.quoted) << c.word;
    }
}

// Each name carries shell characters that would split it, expand it or run a command if it reached
// the shell unquoted.
TEST_F(CommandsTest, QuotedNamesReachTheCommandAsOneWordAndRunNothing) {
    const std::vector<std::string> names = {
        "plain.ped",         "two words.ped",  "quote\"d.ped", "dollar$HOME.ped",
        "back`touch pwned`", "$(touch pwned)", "back\\slash",  "it's.ped",
        "semi;touch pwned",  "-dash.ped",      "tab\there",    "new\nline",
    };
    for (const std::string& name : names) {
        // printf repeats its format for each argument, so "two words.ped" split in two would print
        // "two|words.ped|"; getting exactly name plus one "|" proves that a single argument
        // arrived.
        const Captured run =
            runCaptured("printf '%s|' " + shellQuote(name) + " > echoed.txt", true);
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(readText("echoed.txt"), name + "|") << name;

        // The same quoting must also work as the target of an input redirection, with the name
        // used as a real file name, including one with a line feed.
        writeText(name, "content of " + name);
        EXPECT_EQ(runCaptured("cat < " + shellQuote(name) + " > copied.txt", true).status, 0);
        EXPECT_EQ(readText("copied.txt"), "content of " + name) << name;
        fs::remove(name);
    }
    // No name ran the command it holds, which would have created "pwned".
    EXPECT_FALSE(fs::exists("pwned"));
}

// The printed field is what copy_file prints to standard output: one "EMPTY" line for each empty
// line it leaves out.
struct CopyCase {
    const char* label;
    std::string source;
    std::string copy;
    std::string printed;
};

TEST_F(CommandsTest, CopyLeavesOutEmptyLinesAndKeepsEverythingElse) {
    const std::string longLine(50000, 'x');
    // A line holding only "\r" is not empty and is kept, and a last line without a line feed gets
    // one, so "a\nb" is copied as "a\nb\n".
    const std::vector<CopyCase> cases = {
        {"empty file", "", "", ""},
        {"empty middle line", "a\n\nb\n", "a\nb\n", "EMPTY\n"},
        {"two empty lines at the end", "a\n\n\n", "a\n", "EMPTY\nEMPTY\n"},
        {"carriage return only", "\r\n", "\r\n", ""},
        {"crlf lines", "1 2\r\n3 4\r\n", "1 2\r\n3 4\r\n", ""},
        {"last line without line feed", "a\nb", "a\nb\n", ""},
        {"single line without line feed", "only", "only\n", ""},
        {"line of any length", longLine + "\nend", longLine + "\nend\n", ""},
    };
    for (const CopyCase& c : cases) {
        writeText("source.txt", c.source);
        // The destination already holds text, so each case also shows that the copy replaces it
        // and does not append to it.
        writeText("copy.txt", "old text that must go\n");
        testing::internal::CaptureStdout();
        const bool copied = copy_file("source.txt", "copy.txt");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.label;
        EXPECT_TRUE(copied) << c.label;
        EXPECT_EQ(readText("copy.txt"), c.copy) << c.label;
    }
}

TEST_F(CommandsTest, CopyOntoItselfKeepsTheText) {
    writeText("same.txt", "a\nb\n");
    // Copying a file onto itself must not empty it, so the destination cannot be cut short before
    // the source has been read.
    EXPECT_TRUE(copy_file("same.txt", "same.txt"));
    EXPECT_EQ(readText("same.txt"), "a\nb\n");
}

TEST_F(CommandsTest, CopyFailuresAreReportedAndTouchNothing) {
    writeText("source.txt", "a\n");
    fs::create_directory("folder");
    const struct {
        const char* source;
        const char* destination;
        const char* message;
    } cases[] = {
        {"missing.txt", "copy.txt", "Error: Unable to open missing.txt for reading!\n"},
        {"folder", "copy.txt", "Error: Unable to read folder!\n"},
        {"source.txt", "no/such/dir/copy.txt",
         "Error: Unable to open no/such/dir/copy.txt for writing!\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        // A folder opens for reading but fails when read, which gives the second message; on every
        // failure, no destination file is left behind.
        EXPECT_FALSE(copy_file(c.source, c.destination)) << c.source;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(fs::exists(c.destination)) << c.destination;
    }
}

// A copy cut short by a full disk names the cause and leaves the earlier
// file whole, for the engine never to read a part of one.
TEST_F(CommandsTest, CopyReportsAFailedWrite) {
    // The source holds 8193 bytes, far beyond the 1024 allowed below, so the write must fail
    // partway through.
    writeText("source.txt", std::string(8192, 'x') + "\n");
    writeText("copy.txt", "the earlier copy\n");
    testing::internal::CaptureStdout();
    {
        // Room for the captured message, not for the copy.
        const test_support::FileSizeLimit full(1024);
        EXPECT_FALSE(copy_file("source.txt", "copy.txt"));
    }
    // The first line passes on the system's reason for the failed write; the second is copy_file's
    // own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: File too large while writing copy.txt\n"
              "Error: Unable to write copy.txt!\n");
    EXPECT_EQ(readText("copy.txt"), "the earlier copy\n");
}

TEST_F(CommandsTest, WriteTextFileReplacesTheFile) {
    writeText("report.out", "an older and longer report\n");
    // A shorter text replaces a longer one wholly, with no tail of the old one left.
    EXPECT_TRUE(writeTextFile("report.out", "new\n"));
    EXPECT_EQ(readText("report.out"), "new\n");
}

TEST_F(CommandsTest, WriteTextFileReportsEveryFailure) {
    fs::create_directory("folder");
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"no/such/dir/report.out", "Error: Unable to open no/such/dir/report.out for writing!\n"},
        {"folder", "Error: Unable to open folder for writing!\n"},
        // A device takes no whole file.
        {"/dev/full", "Error: Unable to open /dev/full for writing!\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(writeTextFile(c.file, "text\n")) << c.file;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    // A full disk shows only when the text is flushed at the close; the
    // earlier report stays.
    writeText("report.out", "the earlier report\n");
    testing::internal::CaptureStdout();
    {
        // Room for the captured message, not for the report.
        const test_support::FileSizeLimit full(1024);
        EXPECT_FALSE(writeTextFile("report.out", std::string(8192, 'x')));
    }
    // The limit stands for the full disk, and is named as the cause.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: File too large while writing report.out\n"
              "Error: Unable to write report.out!\n");
    EXPECT_EQ(readText("report.out"), "the earlier report\n");
}

// That the list holds every file the engine leaves is shown by the runs
// with the real engine that leave only their inputs and results
// (OrlexOutputs.ARunWritesExactlyTheOutputsItChecks,
// ResultFilesProgram.AResultFileLostAfterTheAnalysesEndsTheRunWith255); here, that
// the clean-up keeps the user's files of like names.
TEST_F(CommandsTest, CleanUpRemovesTheEngineFilesAndOnlyThose) {
    // The list is taken by reference from engineFileNames, and every name in it is written as a
    // file below.
    const std::vector<std::string>& engineFiles = engineFileNames();
    // The user's names are close to engine names: other suffixes, other case, a copy with .bak,
    // and reports of runs.
    const std::vector<std::string> userFiles = {
        "family.ped", "pedfile.dat.bak", "orlex_singlepoint", "family.err",
        "mendel.err", "Datafile.dat",    "linksave.txt",      "checkpoint.dat",
    };
    for (const auto& name : engineFiles) {
        writeText(name, "x\n");
    }
    for (const auto& name : userFiles) {
        writeText(name, "keep\n");
    }
    testing::internal::CaptureStdout();
    delete_intermediate_files();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (const auto& name : engineFiles) {
        EXPECT_FALSE(fs::exists(name)) << name;
    }
    for (const auto& name : userFiles) {
        EXPECT_EQ(readText(name), "keep\n") << name;
    }

    // With nothing left to remove it is silent and harmless.
    testing::internal::CaptureStdout();
    delete_intermediate_files();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Only the user's files are left, which counts on the directory having held nothing else
    // before the test.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()),
              static_cast<long>(userFiles.size()));
}

// Every name the clean-up removes, found as whatever kind of entry, stops a
// run before its first engine file; the user's entry stays as it was.
TEST_F(CommandsTest, AnyExistingEngineEntryIsRefusedAndLeftAlone) {
    testing::internal::CaptureStdout();
    // An empty directory passes silently.
    EXPECT_TRUE(refuseExistingEngineFiles());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // family.err stays present through every check below, and no message names it, so the check
    // leaves run reports alone.
    writeText("family.err", "a report of an earlier run\n");
    const auto expectRefused = [](const std::string& name, const std::string& kind,
                                  const std::string& command) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(refuseExistingEngineFiles()) << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error: " + name + kind +
                      " already exists in the working directory: the engine would overwrite it "
                      "and the clean-up remove it: run in a directory without it, or remove it "
                      "with: " +
                      command + " " + name + "\n");
    };
    for (const std::string& name : engineFileNames()) {
        writeText(name, "the user's\n");
        expectRefused(name, "", "rm -f");
        EXPECT_EQ(readText(name), "the user's\n");
        fs::remove(name);
    }
    // The link points at nothing, so a check that followed links would miss it; the entry must be
    // found by its own name.
    fs::create_symlink("nowhere/pedigrees", "pedfile.dat");
    expectRefused("pedfile.dat", " (a link)", "rm -f");
    EXPECT_TRUE(fs::is_symlink("pedfile.dat"));
    fs::remove("pedfile.dat");
    // A folder under an engine name needs rm -rf rather than rm -f to go.
    fs::create_directory("linksave");
    expectRefused("linksave", "", "rm -rf");
    fs::remove("linksave");
}

// What a failed run leaves is named at once, with the one command that
// clears the way and nothing else.
TEST_F(CommandsTest, EveryEngineEntryLeftIsNamedWithTheCommandThatRemovesIt) {
    fs::create_directory("kept");
    writeText("kept/notes.txt", "the user's\n");
    writeText("family.err", "a report of an earlier run\n");
    writeText("datafile.dat", "left\n");
    writeText("final.dat", "left\n");
    fs::create_symlink("kept/notes.txt", "pedfile.dat");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(refuseExistingEngineFiles());
    const std::string command = "rm -f datafile.dat final.dat pedfile.dat";
    // Several entries are named in one sentence, joined as "a, b and c" with plural verbs, and one
    // command removes them all.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: datafile.dat, final.dat and pedfile.dat (a link) already exist in the "
              "working directory: the engine would overwrite them and the clean-up remove them: "
              "run in a directory without them, or remove them with: " +
                  command + "\n");
    // Running the printed command as it stands must clear the way; rm -f on the link removes only
    // the link, so the user's notes survive.
    ASSERT_EQ(test_support::runCommand(command).status, 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(refuseExistingEngineFiles());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"family.err", "kept"}));
    EXPECT_EQ(readText("kept/notes.txt"), "the user's\n");
}

// An output that reaches an input by any path, or that could not be kept,
// stops the run before anything is read or written.
TEST_F(CommandsTest, OutputsThatWouldDestroyAnInputOrBeLostAreRefused) {
    writeText("in.map", "the user's map\n");
    writeText("study_summary.out", "the user's pedigrees\n");
    fs::create_directory("sub");
    fs::create_symlink("in.map", "linked.out");
    fs::create_hard_link("in.map", "hard.out");
    fs::create_directory("folder");
    writeText("kept.out", "an earlier result\n");
    fs::create_symlink("kept.out", "alias.out");
    // The messages about two outputs that meet name the file by its full canonical path, so the
    // expected text is built from this directory's path.
    const std::string here = fs::canonical(".").string();
    const std::string meet =
        ", so one would replace the other: remove the link between them, or choose another "
        "--prefix\n";
    // Each input is paired with the option that named it, and the refusal message quotes that
    // option.
    const std::vector<std::pair<std::string, std::string>> inputs = {{"--ped", "study_summary.out"},
                                                                     {"--map", "in.map"}};
    const std::string destroys =
        ", which writing the results would destroy: choose another "
        "--prefix, or move the input\n";
    struct Case {
        std::vector<std::string> outputs;
        std::string message;
    };
    // The first case has no conflict and expects no message; a hard link is refused just like the
    // input itself, so inputs and outputs must be compared as files and not by how their paths are
    // spelled.
    const std::vector<Case> cases = {
        {{"fresh.out", "sub/fresh.ps"}, ""},
        {{"study_summary.out"},
         "Error: Output file study_summary.out is the input file study_summary.out (--ped)" +
             destroys},
        {{"./sub/../in.map"},
         "Error: Output file ./sub/../in.map is the input file in.map (--map)" + destroys},
        {{"linked.out"},
         "Error: Output file linked.out is the input file in.map (--map)" + destroys},
        {{"hard.out"}, "Error: Output file hard.out is the input file in.map (--map)" + destroys},
        // One line for the folder, not one per file in it.
        {{"nodir/x_a.out", "nodir/x_b.ps"},
         "Error: Output file nodir/x_a.out cannot be written: the folder nodir does not exist, "
         "and the run would lose its results\n"},
        {{"folder", "fresh.out"},
         "Error: Output file folder is a folder, so the run could not keep its results: remove "
         "it, or choose another --prefix\n"},
        // Two outputs that meet: a new file by two spellings, a file and a
        // link to it.
        {{"fresh.out", "sub/../fresh.out"},
         "Error: Output files fresh.out and sub/../fresh.out both reach the file " + here +
             "/fresh.out" + meet},
        {{"kept.out", "alias.out"},
         "Error: Output files kept.out and alias.out both reach the file " + here + "/kept.out" +
             meet},
    };
    const std::vector<std::string> entries = entriesOf(".");
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // checkOutputFiles returns true exactly when it prints nothing.
        EXPECT_EQ(checkOutputFiles(c.outputs, inputs), c.message.empty()) << c.outputs.front();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    // None of the checks creates or removes any entry.
    EXPECT_EQ(entriesOf("."), entries);
    EXPECT_EQ(readText("in.map"), "the user's map\n");
    EXPECT_EQ(readText("study_summary.out"), "the user's pedigrees\n");
}

TEST_F(CommandsTest, LinkedReportsAreRefusedAndInputsNamedLikeThemFound) {
    testing::internal::CaptureStdout();
    writeText("family.err", "an earlier report\n");
    // A plain report file from an earlier run is accepted.
    EXPECT_TRUE(refuseLinkedReportFiles());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    fs::create_directory("sub");
    writeText("sub/notes.txt", "the user's\n");
    fs::create_symlink("sub/notes.txt", "mendel.err");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(refuseLinkedReportFiles());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: mendel.err in the working directory is a link, and the report is never "
              "written through one: run in a directory without it, or remove it\n");

    // runFileNamedBy returns the run file in the working directory that a path reaches:
    // "sub/notes.txt" gives mendel.err because that link points to it, while a file of the same
    // name in a subfolder gives "".
    EXPECT_EQ(runFileNamedBy("./family.err"), "family.err");
    EXPECT_EQ(runFileNamedBy("sub/notes.txt"), "mendel.err");
    EXPECT_EQ(runFileNamedBy("sub/../outfile.dat"), "outfile.dat");
    EXPECT_EQ(runFileNamedBy("sub/family.err"), "");
    // family.err is a run report but not an engine file, so engineFileNamedBy finds nothing for
    // it.
    EXPECT_EQ(engineFileNamedBy("family.err"), "");
}

}  // namespace
