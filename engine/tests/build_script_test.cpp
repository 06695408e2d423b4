// The engine build script's own refusals, which stop it before it fetches or
// builds anything.

#include <filesystem>
#include <string>

#include "test_support.h"

using test_support::runCommand;
using test_support::sourcePath;

class BuildScriptTest : public test_support::TempDirTest {};

// A misspelt step must not build the normal engine under the name of one
// without that step: a comparison of the two would then show no change.
TEST_F(BuildScriptTest, RefusesAStepItDoesNotKnow) {
    for (const std::string steps : {"walk_pedigree_alone", "walk_pedigrees_alone,nosuchstep"}) {
        const auto result = runCommand("ORLEX_ENGINE_SKIP_STEPS='" + steps + "' bash " +
                                       sourcePath("engine/build.sh").string() + " out");
        EXPECT_NE(result.status, 0) << steps;
        EXPECT_NE(result.output.find("ORLEX_ENGINE_SKIP_STEPS names an unknown step"),
                  std::string::npos)
            << result.output;
        EXPECT_FALSE(std::filesystem::exists("out/bin")) << steps;
        EXPECT_FALSE(std::filesystem::exists("out/work")) << steps;
    }
}

// A source that has drifted from the one a step was made for must stop the
// build with the step's name, and keep the file as it was rather than half
// edited.
TEST_F(BuildScriptTest, AStepThatDoesNotApplyStopsTheBuildNamingIt) {
    const std::string drifted = "int likelihood(void) { return 0; }\n";
    std::filesystem::create_directory("src");
    test_support::writeText("src/comlike.c", drifted);
    const auto result = runCommand("bash -c 'die() { echo \"error: $*\" >&2; exit 1; }; source " +
                                   sourcePath("engine/build_common.sh").string() +
                                   "; apply_step check_sibship_before_storing src'");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("the engine step check_sibship_before_storing does not apply"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(test_support::readText("src/comlike.c"), drifted);
}
