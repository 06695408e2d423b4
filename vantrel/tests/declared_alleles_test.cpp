// A LINKAGE locus file (-d) that declares more marker alleles than the data
// carry, against the model file (-k) with the same trait, end to end with
// the real engine: the engine gets the same marker locus, so the
// likelihoods, the p-values and their degrees of freedom agree.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ilink_likelihoods.h"
#include "known_answer_data.h"
#include "run_files.h"
#include "test_support.h"
#include "vantrel.h"
#include "vt_results.h"

namespace {

using test_support::writeText;

class DeclaredAlleles : public test_support::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        writeText("fam.ped", known_answer::families());
        writeText("fam.map", known_answer::map);
        writeText("cases.gt", known_answer::cases());
        writeText("controls.gt", known_answer::controls());
        writeText("dominant.model", "0 0.001 1\n0 1 1\n");
        // The same trait; M1 and M2 each declare two alleles nobody carries,
        // with frequencies that do not follow the data's.
        writeText("declared.dat",
                  "3 0 0 5\n0 0.0 0.0 0\n1 2 3\n1 2\n0.999 0.001\n1\n0 1 1\n"
                  "3 4\n0.1 0.2 0.3 0.4\n3 4\n0.4 0.3 0.2 0.1\n0 0\n0.5 0.5\n1 0.1 0.45\n");
    }

    // The model-based run of M1 with the given trait source, in this process.
    static bool analyse(Vantrel& vantrel, const std::string& traitSource, std::string& output) {
        std::vector<std::string> words{"vantrel",     "-p",          "fam.ped",      "--post",
                                       "-m",          "fam.map",     "--casemap",    "fam.map",
                                       "--casegt",    "cases.gt",    "--controlmap", "fam.map",
                                       "--controlgt", "controls.gt", "--model",      "--marker",
                                       "M1"};
        std::istringstream in(traitSource);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        test_support::Arguments arguments(words);
        testing::internal::CaptureStdout();
        const bool ok = vantrel.parse_cmdline_arguments(arguments.argc(), arguments.argv()) &&
                        vantrel.read_input_files() && vantrel.run();
        output = testing::internal::GetCapturedStdout();
        return ok;
    }
};

// The upper tails of the chi-square distribution with one and two degrees
// of freedom.
double chiSquareTail1(double x) {
    return x > 0 ? std::erfc(std::sqrt(x / 2)) : 1.0;
}
double chiSquareTail2(double x) {
    return x > 0 ? std::exp(-x / 2) : 1.0;
}

TEST_F(DeclaredAlleles, LocusFileAndModelFileGiveTheSameTestsOnTheCarriedAlleles) {
    Vantrel fromModel;
    std::string modelOutput;
    ASSERT_TRUE(analyse(fromModel, "-k dominant.model", modelOutput)) << modelOutput;
    // As the program does when it ends.
    delete_intermediate_files();
    Vantrel fromLocusFile;
    std::string locusOutput;
    ASSERT_TRUE(analyse(fromLocusFile, "-d declared.dat", locusOutput)) << locusOutput;
    ASSERT_EQ(fromModel.results.size(), 1u);
    ASSERT_EQ(fromLocusFile.results.size(), 1u);
    const VTResults& model = *fromModel.results.front();
    const VTResults& locus = *fromLocusFile.results.front();

    EXPECT_EQ(locus.getLikelihoodsInString(), model.getLikelihoodsInString());
    EXPECT_EQ(locus.getPValuesInString(), model.getPValuesInString());
    EXPECT_EQ(locus.get2lnLikelihoodsDifferencesInString(),
              model.get2lnLikelihoodsDifferencesInString());

    // M1 carries alleles 1 and 2 only: k = 2, so the LD tests have one
    // degree of freedom (and the combined test half of one, half of two).
    const VTResults::Statistics s = locus.statistics("M1");
    EXPECT_EQ(s.alleles, 2);
    // The program's tails are approximations good to a few per cent here;
    // three degrees of freedom would give tails many times larger.
    const auto expectTail = [](double shown, double exact) {
        EXPECT_NEAR(shown, exact, 0.05 * exact) << shown << " for " << exact;
    };
    expectTail(s.ldGivenLinkage, chiSquareTail1(s.l1 - s.l3));
    expectTail(s.ldNoLinkage, chiSquareTail1(s.l0 - s.l2));
    expectTail(s.ldPlusLinkage,
               0.5 * chiSquareTail1(s.l0 - s.l3) + 0.5 * chiSquareTail2(s.l0 - s.l3));
    EXPECT_TRUE(test_support::contains(locus.get2lnLikelihoodsDifferencesInString(), " (1)"))
        << locus.get2lnLikelihoodsDifferencesInString();
    // Every allele of the frequency tables is one of the data.
    const std::string frequencies = locus.getAlleleandHaplotypeFrequenciesInString();
    EXPECT_TRUE(test_support::contains(frequencies, "\n1         2         Alleles\n"))
        << frequencies;
    EXPECT_FALSE(test_support::contains(frequencies, "E ")) << frequencies;
}

}  // namespace
