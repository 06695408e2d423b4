// The installed package: scripts/install.sh, given this build, puts the two
// programs, the converter, the engine programs (all stripped of their
// symbols) and the engine's limits files into a fresh prefix (its path
// holding a blank) and nothing else; both programs run with only that prefix
// on PATH; a rerun replaces an install whole, and one that fails or is
// interrupted amid its renames leaves it as it was. The demo and the install
// build the programs alone, no test or bench.
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::contains;
using test_support::readText;
using test_support::wordsOf;

const std::set<std::string> installedFiles{"orlex",          "vantrel",          "makepedvant",
                                           "unknownorlex",   "mlinkorlex",       "linkmaporlex",
                                           "mlinkorlexslow", "linkmaporlexslow", "unknownvant",
                                           "ilinkvant",      "orlex.limits",     "vantrel.limits"};

fs::path buildFolder() {
    return test_support::programPath("orlex").parent_path().parent_path();
}

// Where the build took each installed file from.
fs::path builtFile(const std::string& name) {
    const fs::path program = test_support::programPath(name);
    return fs::exists(program) ? program : test_support::enginePath(name);
}

class InstalledPackage : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        prefix = dir() / "my prefix";
        const auto installed = install(prefix);
        ASSERT_EQ(installed.status, 0) << installed.output;
        fs::create_directory("work");
    }

    static test_support::CommandResult install(const fs::path& into) {
        return test_support::runCommand(
            "bash '" + test_support::sourcePath("scripts/install.sh").string() + "' --build '" +
            buildFolder().string() + "' --prefix '" + into.string() + "'");
    }

    // Runs a command line in the folder work/ with PATH holding the
    // prefix's bin folder alone: no folder of the build or the source.
    test_support::CommandResult installedRun(const std::string& command) const {
        return test_support::runCommand("cd work && env PATH='" + (prefix / "bin").string() + "' " +
                                        command + " </dev/null");
    }

    // Every installed file by name, with its bytes.
    std::map<std::string, std::string> installation() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
            const std::string name = fs::relative(entry.path(), prefix).string();
            files[name] = entry.is_regular_file() ? readText(entry.path()) : "(folder)";
        }
        return files;
    }

    // The install this build makes, as installation() shows it: the
    // programs as strip makes them of the built ones, the limits files as
    // they were built.
    std::map<std::string, std::string> builtInstallation() const {
        std::map<std::string, std::string> files{{"bin", "(folder)"}};
        const fs::path stripped = dir() / "stripped";
        fs::create_directories(stripped);
        for (const std::string& name : installedFiles) {
            if (name.find(".limits") != std::string::npos) {
                files["bin/" + name] = readText(builtFile(name));
                continue;
            }
            const auto strip = test_support::runCommand("strip -o '" + (stripped / name).string() +
                                                        "' '" + builtFile(name).string() + "'");
            EXPECT_EQ(strip.status, 0) << strip.output;
            files["bin/" + name] = readText(stripped / name);
            EXPECT_LT(files["bin/" + name].size(), fs::file_size(builtFile(name))) << name;
        }
        fs::remove_all(stripped);
        return files;
    }

    fs::path prefix;
};

TEST_F(InstalledPackage, HoldsTheProgramsAndLimitsFilesAndNothingElse) {
    EXPECT_TRUE(installation() == builtInstallation());
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        entries.insert(fs::relative(entry.path(), prefix).string());
    }
    std::set<std::string> expected{"bin"};
    for (const std::string& name : installedFiles) {
        expected.insert("bin/" + name);
    }
    EXPECT_EQ(entries, expected);
    for (const std::string& name : installedFiles) {
        const bool executable = (fs::status(prefix / "bin" / name).permissions() &
                                 fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(executable, name.find(".limits") == std::string::npos) << name;
    }
}

// A pre-MAKEPED file, so that the installed converter runs too. In both
// families of hlod_families.ped an affected heterozygous father of a fully
// penetrant dominant trait passes the disease allele with marker M2's allele
// 1 to four children without recombination: each family's LOD at theta 0 is
// log10 2^3, the two together 2 log10 8.
TEST_F(InstalledPackage, BothProgramsRunFromThePrefixAlone) {
    std::istringstream post(
        readText(test_support::sourcePath("orlex/tests/data/hlod_families.ped")));
    std::string pre;
    for (std::string line; std::getline(post, line);) {
        const std::vector<std::string> words = wordsOf(line);
        // Pedigree, person, father, mother, sex, affection, then the genotypes.
        for (const size_t column : {0, 1, 2, 3, 7, 9}) {
            pre += words.at(column) + " ";
        }
        for (size_t column = 10; column < words.size(); ++column) {
            pre += words[column] + " ";
        }
        pre += "\n";
    }
    test_support::writeText("work/families.pre", pre);
    for (const char* name : {"two_markers.map", "dominant.model"}) {
        fs::copy_file(test_support::sourcePath("orlex/tests/data") / name, fs::path("work") / name);
    }

    const auto orlex = installedRun(
        "orlex --singlepoint --ped families.pre --map two_markers.map --model dominant.model");
    ASSERT_EQ(orlex.status, 0) << orlex.output;
    // Six decimals; the small chance (disease allele frequency 0.001) that a
    // parent carries two disease alleles takes a few millionths off.
    const std::smatch m2 = [&] {
        std::smatch match;
        std::regex_search(orlex.output, match, std::regex("\n +M2 +([0-9.]+) +([0-9.]+)\n"));
        return match;
    }();
    ASSERT_EQ(m2.size(), 3u) << orlex.output;
    EXPECT_NEAR(std::stod(m2[1]), 2 * std::log10(8.0), 1e-5) << orlex.output;
    EXPECT_EQ(m2[2], "0.00");

    const auto vantrel = installedRun(
        "vantrel --pedigreefile families.pre --mapfile two_markers.map --dom --marker M2");
    ASSERT_EQ(vantrel.status, 0) << vantrel.output;
    const std::vector<std::string> table = test_support::linesOf(readText("work/vantrel_tbl.out"));
    ASSERT_GE(table.size(), 3u) << vantrel.output;
    const std::vector<std::string> row = wordsOf(table[2]);
    ASSERT_EQ(row.size(), 12u) << table[2];
    EXPECT_EQ(row[1], "M2");
    EXPECT_GT(std::stod(row[6]), 0.0) << "a linkage LOD for the families linked at M2";
}

// The first command of docs/orlex.md, run as a user of the install would:
// in a folder of their own holding a copy of examples/, what it prints
// holds the table the document shows under it.
TEST_F(InstalledPackage, RunsTheDocumentsFirstExampleFromAnotherFolder) {
    const std::string document = readText(test_support::sourcePath("docs/orlex.md"));
    const std::smatch example = [&] {
        std::smatch match;
        std::regex_search(document, match,
                          std::regex("```sh\n([^`]*)```\n[^`]*```text output\n([^`]*)```"));
        return match;
    }();
    ASSERT_EQ(example.size(), 3u);
    for (const auto& entry : fs::directory_iterator(test_support::sourcePath("examples"))) {
        fs::copy_file(entry.path(), "work" / entry.path().filename());
    }
    const auto run = installedRun("/bin/bash -e -c '" + example[1].str() + "'");
    ASSERT_EQ(run.status, 0) << example[1] << run.output;
    EXPECT_TRUE(contains(run.output, example[2])) << example[2] << "----\n" << run.output;
}

// An install spoilt in every way a file can be (changed, gone, replaced by a
// link to a file elsewhere) is put right whole by a rerun, which replaces the
// link rather than writing through it, and leaves nothing of its own behind.
TEST_F(InstalledPackage, ARerunReplacesTheInstallWhole) {
    const fs::path bin = prefix / "bin";
    test_support::writeText(bin / "orlex", "#!/bin/sh\necho an older orlex\n");
    fs::remove(bin / "vantrel.limits");
    fs::remove(bin / "mlinkorlex");
    test_support::writeText("elsewhere", "a file of the user's\n");
    fs::create_symlink(dir() / "elsewhere", bin / "mlinkorlex");

    const auto again = install(prefix);
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(installation() == builtInstallation());
    EXPECT_FALSE(fs::is_symlink(bin / "mlinkorlex"));
    EXPECT_EQ(readText("elsewhere"), "a file of the user's\n");
}

// A rerun that cannot write the new files (a disk that fills up) ends with
// an Error line and leaves the earlier install byte for byte, with no file
// of the attempt.
TEST_F(InstalledPackage, AFailedRerunLeavesTheEarlierInstallAsItWas) {
    test_support::writeText(prefix / "bin" / "orlex", "#!/bin/sh\necho an older orlex\n");
    const auto before = installation();
    test_support::CommandResult failed;
    {
        const test_support::FileSizeLimit fullDisk(64 * 1024);
        failed = install(prefix);
    }
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_TRUE(contains(failed.output, "Error: installing into " + (prefix / "bin").string() +
                                            " failed; the earlier install there, if any, is "
                                            "left as it was\n"))
        << failed.output;
    EXPECT_TRUE(installation() == before);
}

// The install started in the background with its output into the file,
// its process id returned.
pid_t startInstall(const std::vector<std::string>& words, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> arguments = words;
    std::vector<char*> pointers;
    for (std::string& word : arguments) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The install interrupted at a random moment of its renames, as a user's
// Ctrl-C, a SIGTERM or a SIGKILL would: renames slowed by a stand-in mv
// give the moments room. After SIGINT or SIGTERM the prefix holds the
// earlier set whole (with the Error line saying so) or the new one (and the
// run ended 0), never a mix and nothing of the run's. A SIGKILL can leave
// both halves and the run's hidden folder; the next install puts the earlier
// files back first, so that one failing then (a full disk) leaves a whole
// set, and one succeeding the new set, neither the folder.
TEST_F(InstalledPackage, AnInstallInterruptedAmidItsRenamesLeavesOneWholeSet) {
    const fs::path bin = prefix / "bin";
    const auto newSet = builtInstallation();
    // The earlier install: the same names but for one it did not have.
    const auto earlierSet = [&] {
        auto files = newSet;
        files.erase("bin/vantrel.limits");
        for (auto& [name, text] : files) {
            if (name != "bin") {
                text = "the earlier " + name + "\n";
            }
        }
        return files;
    }();
    const auto putEarlierInPlace = [&] {
        fs::remove_all(bin);
        fs::create_directory(bin);
        for (const auto& [name, text] : earlierSet) {
            if (name != "bin") {
                test_support::writeText(prefix / name, text);
            }
        }
    };
    const std::string realMv = test_support::runCommand("command -v mv").output;
    const fs::path started = dir() / "renames started";
    standIn("mv", "[ -e '" + started.string() + "' ] || : >'" + started.string() +
                      "'\nsleep 0.02\nexec " + realMv.substr(0, realMv.size() - 1) + " \"$@\"");
    const std::vector<std::string> command = {
        "bash",     test_support::sourcePath("scripts/install.sh").string(),
        "--build",  buildFolder().string(),
        "--prefix", prefix.string()};
    const std::string interrupted =
        "Error: the install into " + bin.string() + " was interrupted (SIG";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Twelve renames of at least 20 ms each, and a little after them.
    std::uniform_int_distribution<int> moment(0, 300);
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int after = moment(random);
            SCOPED_TRACE(std::string(strsignal(signal)) + " " + std::to_string(after) +
                         " ms into the renames");
            putEarlierInPlace();
            fs::remove(started);
            const pid_t running = startInstall(command, "install.log");
            ASSERT_GT(running, 0);
            while (!fs::exists(started)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(after));
            kill(running, signal);
            int status = 0;
            ASSERT_EQ(waitpid(running, &status, 0), running);
            const std::string output = readText("install.log");
            if (signal == SIGKILL) {
                test_support::CommandResult next;
                {
                    const test_support::FileSizeLimit fullDisk(64 * 1024);
                    next = install(prefix);
                }
                EXPECT_NE(next.status, 0) << next.output;
                const auto whole = installation();
                EXPECT_TRUE(whole == earlierSet || whole == newSet)
                    << test_support::runCommand("ls -lAR '" + prefix.string() + "'").output;
                next = install(prefix);
                EXPECT_EQ(next.status, 0) << next.output;
                EXPECT_TRUE(installation() == newSet);
            } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                EXPECT_TRUE(installation() == newSet) << output;
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << output;
                EXPECT_TRUE(contains(output, interrupted)) << output;
                EXPECT_TRUE(installation() == earlierSet)
                    << output
                    << test_support::runCommand("ls -lAR '" + prefix.string() + "'").output;
            }
        }
    }
}

class InstallScript : public test_support::TempDirTest {};

// A --build that is not a whole build (a folder of one program in it) or
// is empty (an unset variable) is refused before anything is built or
// installed, naming what is missing.
TEST_F(InstallScript, ABuildThatIsNotWholeOrEmptyIsRefused) {
    const fs::path prefix = dir() / "prefix";
    const std::string orlexFolder = (buildFolder() / "orlex").string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--build '" + orlexFolder + "'",
         "Error: " + orlexFolder +
             " (--build) is not a whole build: it has no vantrel, makepedvant, unknownorlex, "
             "mlinkorlex, linkmaporlex, mlinkorlexslow, linkmaporlexslow, unknownvant, "
             "ilinkvant, orlex.limits and vantrel.limits (give the build's top folder, such as "
             "build/main); nothing was installed\n"},
        {"--build ''", "Error: the folder given with --build is empty\n"},
        {"--build=", "Error: the folder given with --build is empty\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const auto refused = test_support::runCommand(
            "bash '" + test_support::sourcePath("scripts/install.sh").string() + "' " + arguments +
            " --prefix '" + prefix.string() + "'");
        EXPECT_EQ(refused.status, 1) << arguments;
        EXPECT_EQ(refused.output, message) << arguments;
        EXPECT_TRUE(!fs::exists(prefix / "bin") || test_support::entriesOf(prefix / "bin").empty())
            << arguments;
    }
}

TEST_F(InstallScript, AFolderThatCannotBeMadeGetsAnErrorLineBeforeAnyBuild) {
    test_support::writeText("a file", "not a folder\n");
    const fs::path prefix = dir() / "a file" / "prefix";
    // No --build: a check that came after the set-up would start a build.
    const auto failed = test_support::runCommand(
        "bash '" + test_support::sourcePath("scripts/install.sh").string() + "' --prefix '" +
        prefix.string() + "'");
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_EQ(failed.output, "Error: cannot create the folder " + (prefix / "bin").string() +
                                 ": Not a directory\n");
    EXPECT_EQ(readText("a file"), "not a folder\n");
}

// What the demo and the install build, in a fresh build folder as a fresh
// clone has: CMake's graph of the target they build ("programs") holds the
// three programs, the libraries they link and no test or bench.
TEST_F(InstallScript, TheProgramsTargetBuildsNoTestOrBench) {
    // Custom targets such as "programs" are left out of the graph unless asked for.
    fs::create_directory("fresh");
    test_support::writeText("fresh/CMakeGraphVizOptions.cmake",
                            "set(GRAPHVIZ_CUSTOM_TARGETS TRUE)\n");
    const auto configured =
        test_support::runCommand("cmake -S '" + test_support::sourcePath("").string() +
                                 "' -B fresh -DORLEX_ENGINE_BIN_DIR='" +
                                 test_support::enginePath("orlex.limits").parent_path().string() +
                                 "' --graphviz=fresh/targets.dot >/dev/null");
    ASSERT_EQ(configured.status, 0) << configured.output;
    const std::string graph = readText("fresh/targets.dot.programs");

    std::set<std::string> programs;
    std::set<std::string> targets;
    const std::regex node(R"re(\[ label = "([^"]+)", shape = (\w+) \])re");
    for (std::sregex_iterator it(graph.begin(), graph.end(), node), end; it != end; ++it) {
        targets.insert((*it)[1]);
        if ((*it)[2] == "egg") {
            programs.insert((*it)[1]);
        }
    }
    EXPECT_EQ(programs, (std::set<std::string>{"makepedvant", "orlex", "vantrel"})) << graph;
    for (const std::string& target : targets) {
        EXPECT_FALSE(contains(target, "test") || contains(target, "bench")) << target;
    }
    // The test command builds the rest, so the graph of everything holds them.
    const std::string everything = readText("fresh/targets.dot");
    EXPECT_TRUE(contains(everything, "label = \"package_install_test\", shape = egg"));
    EXPECT_TRUE(contains(everything, "label = \"bench_store\", shape = egg"));
}

}  // namespace
