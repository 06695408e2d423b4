// A disk that fills up during a run: both programs end with status 255 and
// name the cause ("No space left on device") with the file or folder it cut
// short, and leave neither a result nor a file of the engine. A tmpfs of a
// few pages, mounted in a mount namespace of the run's own, is the full disk.
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::contains;

struct Program {
    std::string name;
    // The example's run, the output prefix and the working directory's
    // inputs aside.
    std::string arguments;
    std::vector<std::string> results;  // under the prefix "study"
};

const std::vector<Program> programs = {
    {"orlex",
     "--singlepoint --multipoint --post --map markers.map --ped families.ped --model "
     "dominant.model",
     {"study_singlepoint.out", "study_singlepoint.ps", "study_multipoint.out",
      "study_multipoint.ps", "study_multipoint_het.out", "study_summary.out"}},
    {"vantrel",
     "--dom --post -p families.ped -m markers.map",
     {"study.out", "study_tbl.out", "study_dominant.ps"}},
};

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

class FullDisk : public test_support::TempDirTest, public ::testing::WithParamInterface<Program> {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        test_support::copySourceFiles("examples",
                                      {"families.ped", "markers.map", "dominant.model"});
        fs::create_directory("disk");
    }

    // Runs the commands with a tmpfs of the size mounted on disk/, and then
    // lists what disk/ holds on a last line "left:".
    static test_support::CommandResult onTinyDisk(const std::string& size,
                                                  const std::string& commands) {
        return test_support::runCommand("unshare -rm sh -c 'mount -t tmpfs -o size=" + size +
                                        " tmpfs disk && " + commands +
                                        "; status=$?; echo left: $(ls -A disk); exit $status'");
    }
};

// The results go into a folder that holds one page: the first result that
// does not fit is named with the cause.
TEST_P(FullDisk, AFullResultsFolderIsNamedWithTheCause) {
    const Program& program = GetParam();
    const auto run =
        onTinyDisk("4k", program.name + " " + program.arguments + " --prefix disk/study");
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_TRUE(contains(run.output, "Error: No space left on device while writing disk/study"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "Error: Unable to write ")) << run.output;
    EXPECT_TRUE(contains(run.output, "\nleft:\n")) << run.output;
    EXPECT_EQ(test_support::entriesOf("."),
              (std::vector<std::string>{"disk", "dominant.model", "families.ped", "markers.map"}));
}

// The whole run in a folder of a few pages: wherever the disk fills (the
// program's own files, the engine's, their results), the run ends 255 with
// a line naming the full disk and leaves nothing of its own, or fits and
// keeps every result.
TEST_P(FullDisk, AFullWorkingDirectoryIsNamedWithTheCauseWhereverItFills) {
    const Program& program = GetParam();
    for (int kilobytes = 16; kilobytes <= 96; kilobytes += 8) {
        const auto run = onTinyDisk(
            std::to_string(kilobytes) + "k",
            "cp families.ped markers.map dominant.model disk && cd disk && " + program.name + " " +
                program.arguments + " --prefix study; status=$?; cd ..; (exit $status)");
        const std::string inputs = "dominant.model families.ped markers.map";
        const std::string left = run.output.substr(run.output.rfind("\nleft: ") + 1);
        if (run.status == 0) {
            for (const std::string& result : program.results) {
                EXPECT_TRUE(contains(left, " " + result)) << kilobytes << " kB\n" << run.output;
            }
            continue;
        }
        EXPECT_EQ(run.status, 255) << kilobytes << " kB\n" << run.output;
        EXPECT_TRUE(contains(run.output, "\nError: No space left on device"))
            << kilobytes << " kB\n"
            << run.output;
        EXPECT_TRUE(contains(run.output, "\nleft: " + inputs + "\n")) << kilobytes << " kB\n"
                                                                      << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, FullDisk, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return info.param.name;
                         });

}  // namespace
