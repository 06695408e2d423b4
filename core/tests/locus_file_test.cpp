/*
 * Checks that LinkageLocusFile reads LINKAGE locus files into loci, header fields and
 * recombination settings, and writes them back in a form that reads to the same values. The small
 * helpers wrap readLocusFile and writeLocusFile in stdout capture, so a test can compare both the
 * returned flag and every message printed. Some tests build a file from fixtures or text fragments
 * and check the exact error or warning for each fault. Others fill a LinkageLocusFile through its
 * setters and compare the written text byte for byte. The last test feeds a written file to the
 * engine programs and checks the LOD scores against a closed formula.
 */
#include "locus_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using test_support::readText;
using test_support::sourcePath;
using test_support::writeText;

// Adds no members, so each test gets its setup and teardown from test_support::TempDirTest alone.
class LocusFileTest : public test_support::TempDirTest {};

// Reads a file and returns what the reader printed.
static std::string readPrinting(LinkageLocusFile& file, const std::string& name, bool& read) {
    // Capture starts before the call because the reader prints its progress and errors to stdout.
    // The flag goes out through the reference because the return value is the captured text.
    testing::internal::CaptureStdout();
    read = file.readLocusFile(name);
    return testing::internal::GetCapturedStdout();
}

// Same capture pattern for writing; every test here passes a default-constructed second argument.
static std::string writePrinting(const LinkageLocusFile& file, const std::string& name,
                                 bool& written) {
    testing::internal::CaptureStdout();
    written = file.writeLocusFile(name, {});
    return testing::internal::GetCapturedStdout();
}

// Fixture files live under core/tests/data and are named through sourcePath, while files the tests
// write themselves are named bare.
static std::string fixture(const std::string& name) {
    return sourcePath("core/tests/data/" + name).string();
}

// Allele frequencies may have been divided by their sum while reading, so they are compared within
// EXPECT_DOUBLE_EQ's few units of rounding. The size is asserted first so the loop never indexes
// past either vector.
static void expectSameDoubles(const std::vector<double>& actual,
                              const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "value " << i;
    }
}

// Every field is compared exactly except the allele frequencies, which are the only values the
// reader may rescale.
static void expectSameLocus(const Locus& actual, const Locus& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.numberOfAlleles, expected.numberOfAlleles);
    expectSameDoubles(actual.alleleFrequencies, expected.alleleFrequencies);
    EXPECT_EQ(actual.numberOfLiabClasses, expected.numberOfLiabClasses);
    EXPECT_EQ(actual.femalePenetrances, expected.femalePenetrances);
    EXPECT_EQ(actual.malePenetrances, expected.malePenetrances);
    EXPECT_EQ(actual.genotypeMeans, expected.genotypeMeans);
    EXPECT_EQ(actual.variances, expected.variances);
    EXPECT_EQ(actual.multiplier, expected.multiplier);
}

// The loci are dereferenced, so each index must hold a non-null locus in both files. An ASSERT
// failure on the sizes returns only from this helper, and SCOPED_TRACE labels each failure with
// its locus index.
static void expectSameFile(const LinkageLocusFile& actual, const LinkageLocusFile& expected) {
    EXPECT_EQ(actual.numberOfLoci, expected.numberOfLoci);
    EXPECT_EQ(actual.riskLocus, expected.riskLocus);
    EXPECT_EQ(actual.sexLink, expected.sexLink);
    EXPECT_EQ(actual.programNumber, expected.programNumber);
    EXPECT_EQ(actual.mutLocus, expected.mutLocus);
    EXPECT_EQ(actual.mutRateMale, expected.mutRateMale);
    EXPECT_EQ(actual.mutRateFemale, expected.mutRateFemale);
    EXPECT_EQ(actual.hapFreq, expected.hapFreq);
    EXPECT_EQ(actual.locusOrder, expected.locusOrder);
    ASSERT_EQ(actual.loci.size(), expected.loci.size());
    for (size_t i = 0; i < actual.loci.size(); ++i) {
        SCOPED_TRACE("locus " + std::to_string(i));
        expectSameLocus(*actual.loci[i], *expected.loci[i]);
    }
    EXPECT_EQ(actual.sexDifference, expected.sexDifference);
    EXPECT_EQ(actual.interference, expected.interference);
    EXPECT_EQ(actual.recombinationFractions, expected.recombinationFractions);
    EXPECT_EQ(actual.recombinationVaried, expected.recombinationVaried);
    EXPECT_EQ(actual.increment, expected.increment);
    EXPECT_EQ(actual.finishingValue, expected.finishingValue);
}

// The trait has one row of three penetrances per liability class, and no male penetrances because
// the data are not X-linked. The markers keep the ids "1" and "2" from the file.
TEST_F(LocusFileTest, ReadsAffectionLocusWithSeveralLiabilityClasses) {
    LinkageLocusFile file;
    bool read = false;
    const std::string name = fixture("liability_classes.dat");
    EXPECT_EQ(readPrinting(file, name, read),
              "Reading LINKAGE locus file " + name + "\n (Number of loci: 3)...done.\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(file.getNumberOfLoci(), 3);
    EXPECT_EQ(file.getXlinked(), 0);
    EXPECT_EQ(file.programNumber, 5);
    EXPECT_EQ(file.locusOrder, (std::vector<int>{1, 2, 3}));
    const Locus* trait = file.getLocus(0);
    ASSERT_NE(trait, nullptr);
    EXPECT_EQ(trait->id, "DISEASE_LOCUS_0");
    EXPECT_EQ(trait->type, Locus::affectionType);
    expectSameDoubles(trait->alleleFrequencies, {0.999, 0.001});
    EXPECT_EQ(trait->numberOfLiabClasses, 3);
    EXPECT_EQ(trait->femalePenetrances, (std::vector<std::vector<double>>{
                                            {0.0, 0.3, 0.3}, {0.01, 0.6, 0.6}, {0.02, 0.9, 0.9}}));
    EXPECT_TRUE(trait->malePenetrances.empty());
    const Locus* marker = file.getLocus(2);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(file.getLocus(1)->id, "1");
    EXPECT_EQ(marker->id, "2");
    EXPECT_EQ(marker->type, Locus::numberedAllelesType);
    expectSameDoubles(marker->alleleFrequencies, {0.2, 0.3, 0.5});
    EXPECT_EQ(file.recombinationFractions, (std::vector<double>{0.1, 0.05}));
    EXPECT_EQ(file.recombinationVaried, 1);
    EXPECT_EQ(file.increment, 0.1);
    EXPECT_EQ(file.finishingValue, 0.45);
    // An index below 0 or at the locus count gives nullptr rather than failing.
    EXPECT_EQ(file.getLocus(-1), nullptr);
    EXPECT_EQ(file.getLocus(file.getNumberOfLoci()), nullptr);
}

// With X-linked data, each liability class has two male penetrances beside the three female ones.
TEST_F(LocusFileTest, ReadsMalePenetrancesOfXLinkedData) {
    LinkageLocusFile file;
    bool read = false;
    readPrinting(file, fixture("xlinked.dat"), read);
    ASSERT_TRUE(read);
    EXPECT_EQ(file.getXlinked(), 1);
    const Locus* trait = file.getLocus(0);
    EXPECT_EQ(trait->femalePenetrances,
              (std::vector<std::vector<double>>{{0.0, 0.0, 0.95}, {0.01, 0.01, 0.8}}));
    EXPECT_EQ(trait->malePenetrances, (std::vector<std::vector<double>>{{0.0, 0.95}, {0.01, 0.8}}));
    EXPECT_EQ(trait->numberOfLiabClasses, 2);
    expectSameDoubles(file.getLocus(1)->alleleFrequencies, {0.1, 0.2, 0.3, 0.15, 0.25});
}

// A quantitative trait keeps three genotype means, one variance and the multiplier.
TEST_F(LocusFileTest, ReadsQuantitativeLocus) {
    LinkageLocusFile file;
    bool read = false;
    readPrinting(file, fixture("quantitative.dat"), read);
    ASSERT_TRUE(read);
    const Locus* trait = file.getLocus(0);
    EXPECT_EQ(trait->type, Locus::quantitativeType);
    EXPECT_EQ(trait->numberOfLiabClasses, 1);
    EXPECT_EQ(trait->genotypeMeans, (std::vector<double>{1.25, 2.5, 3.75}));
    EXPECT_EQ(trait->variances, std::vector<double>{1.5});
    EXPECT_EQ(trait->multiplier, 2.0);
}

// The second write must match the first byte for byte. Together with the field-by-field
// comparison, this shows that reading what was written and writing it again changes nothing.
TEST_F(LocusFileTest, WrittenFilesReadBackToTheSameValues) {
    for (const char* name : {"liability_classes.dat", "xlinked.dat", "quantitative.dat"}) {
        SCOPED_TRACE(name);
        LinkageLocusFile original;
        bool done = false;
        readPrinting(original, fixture(name), done);
        ASSERT_TRUE(done);
        writePrinting(original, "datafile.dat", done);
        ASSERT_TRUE(done);
        const std::string written = readText("datafile.dat");

        LinkageLocusFile again;
        readPrinting(again, "datafile.dat", done);
        ASSERT_TRUE(done);
        expectSameFile(again, original);
        writePrinting(again, "datafile.dat", done);
        EXPECT_EQ(readText("datafile.dat"), written);
    }
}

// Doubles are written with up to 17 significant digits and trailing zeros dropped, so 0.99 comes
// out as 0.98999999999999999 while 0.5 and 0.01 stay short. Each locus line ends in a space after
// its last value.
TEST_F(LocusFileTest, WritesTheMlinkFileByteForByte) {
    LinkageLocusFile file;
    file.setNumberOfLoci(2);
    file.setProgramNumber(LinkageLocusFile::mlinkProgram);
    file.setLocusOrder({1, 2});
    auto* trait = new Locus("DISEASE_LOCUS_1", Locus::affectionType, 2);
    trait->addAlleleFrequencies({0.99, 0.01});
    trait->setFemalePenetrances({0.01, 0.9, 0.9});
    file.addLocus(trait);
    auto* marker = new Locus("1", Locus::numberedAllelesType, 2);
    marker->addAlleleFrequencies({0.5, 0.5});
    file.addLocus(marker);
    // A null locus adds nothing to the text: only two locus blocks appear below.
    file.addLocus(nullptr);
    file.setRecombinationFraction(0.0);
    file.setRecombinationVaried(1);
    file.setIncrement(0.02);
    file.setFinishingValue(0.49);
    bool written = false;
    // A successful write prints nothing.
    EXPECT_EQ(writePrinting(file, "datafile.dat", written), "");
    EXPECT_TRUE(written);
    EXPECT_EQ(readText("datafile.dat"),
              "2 0 0 5\n"
              "0 0 0 0\n"
              "1 2 \n"
              "1 2\n"
              "0.98999999999999999 0.01 \n"
              "1\n"
              "0.01 0.90000000000000002 0.90000000000000002 \n"
              "3 2\n"
              "0.5 0.5 \n"
              "0 0\n"
              "0  \n"
              "1 0.02 0.48999999999999999\n");
}

// With no loci, the writer still produces both header lines (the male mutation rate is the second
// value of the second line), an empty order line, the sex-difference line, an empty fraction line
// and a closing line of three zeros.
TEST_F(LocusFileTest, EmptyObjectWritesHeaderSexDifferenceAndClosingLines) {
    LinkageLocusFile file;
    file.setMutRateMale(1e-05);
    bool written = false;
    writePrinting(file, "datafile.dat", written);
    EXPECT_TRUE(written);
    EXPECT_EQ(readText("datafile.dat"), "0 0 0 0\n0 1.0000000000000001e-05 0 0\n\n0 0\n\n0 0 0\n");
}

// For ILINK, the closing lines are the iterated locus and then a flag line. The theta flag comes
// first, then all but the last allele flag. With conditional haplotype frequencies, all but the
// last haplotype flag take the place of the allele flags.
TEST_F(LocusFileTest, ClosingLinesFollowTheProgram) {
    struct Case {
        int iteratedLocus;
        bool estimateTheta;
        bool conditional;
        std::vector<bool> alleleFlags;
        std::vector<bool> haplotypeFlags;
        std::string closing;
    };
    // Example: the second case writes 0 for the theta flag, then its haplotype flags without the
    // last, 1 0 1. Its allele flags are dropped, which gives "0 1 0 1". With iterated locus 0,
    // only the theta flag is written.
    const std::vector<Case> cases = {
        {2, true, false, {true, true, true}, {}, "2\n1 1 1 \n"},
        {2, false, true, {true, true}, {true, false, true, true}, "2\n0 1 0 1 \n"},
        {0, true, false, {true, true, true}, {}, "0\n1 \n"},
        // The last flag is never written, and fewer than two write none.
        {2, true, false, {}, {}, "2\n1 \n"},
        {2, true, true, {true}, {true}, "2\n1 \n"},
    };
    // Each case starts from a fresh file with one fraction, 0.05, written as 0.050000000000000003.
    // The ILINK program writes 3 as the fourth header value.
    for (const Case& c : cases) {
        LinkageLocusFile file;
        file.setProgramNumber(LinkageLocusFile::ilinkProgram);
        file.setIteratedLocus(c.iteratedLocus);
        file.setEstimateTheta(c.estimateTheta);
        file.setCondHaplotypeFrequencies(c.conditional);
        file.setEstimateAlleleFrequencies(c.alleleFlags);
        file.setEstimateHaplotypeFrequencies(c.haplotypeFlags);
        file.addRecombinationFraction(0.05);
        bool written = false;
        writePrinting(file, "datafile.dat", written);
        EXPECT_EQ(readText("datafile.dat"),
                  "0 0 0 3\n0 0 0 0\n\n0 0\n0.050000000000000003  \n" + c.closing);
    }

    // LINKMAP writes 4 in the header and closes with the varied locus, the finishing value and the
    // number of evaluations. These public fields are set directly.
    LinkageLocusFile linkmap;
    linkmap.setProgramNumber(LinkageLocusFile::linkmapProgram);
    linkmap.linkmapLocusVaried = 2;
    linkmap.linkmapFinishingValue = 0.45;
    linkmap.linkmapNumberOfEvaluations = 10;
    bool written = false;
    writePrinting(linkmap, "datafile.dat", written);
    EXPECT_EQ(readText("datafile.dat"), "0 0 0 4\n0 0 0 0\n\n0 0\n\n2 0.45000000000000001 10\n");
}

// setNumberOfLoci fills the order with 0..n-1, while a read file keeps its own 1-based order. A
// negative count leaves the order empty, and setRecombinationFraction replaces every fraction
// added before.
TEST_F(LocusFileTest, SettersOfLociCountAndFractions) {
    LinkageLocusFile file;
    file.setNumberOfLoci(3);
    EXPECT_EQ(file.locusOrder, (std::vector<int>{0, 1, 2}));
    file.setNumberOfLoci(-2);
    EXPECT_TRUE(file.locusOrder.empty());
    file.addRecombinationFraction(0.1);
    file.addRecombinationFraction(0.2);
    file.setRecombinationFraction(0.5);
    EXPECT_EQ(file.recombinationFractions, std::vector<double>{0.5});
}

static const std::string header = "2 0 0 5\n0 0 0 0\n1 2\n";
static const std::string affection = "1 2\n0.99 0.01\n1\n0.01 0.9 0.9\n";
static const std::string marker = "3 2\n0.5 0.5\n";
static const std::string tail = "0 0\n0.1\n1 0.02 0.49\n";

// Every faulty case is written to bad.dat, so the file name in the message is fixed.
static std::string atLine(int line, const std::string& problem) {
    return "Error: LINKAGE locus file bad.dat, line " + std::to_string(line) + ": " + problem;
}

TEST_F(LocusFileTest, FaultyFilesFailWithTheirReason) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // Sums: 0.998 + 0.0008 = 0.9988 and 0.5 + 0.5012 = 1.0012 both miss 1 by 0.0012, beyond the
    // allowed 0.001. A locus with no alleles sums to 0.
    const std::vector<Case> cases = {
        {"", atLine(1, "expected the number of loci, found the end of the file")},
        {header + affection, atLine(7, "expected the type of locus 2, found the end of the file")},
        {header + "1 2\n0.99 abc\n",
         atLine(5, "expected an allele frequency of locus 1, found \"abc\"")},
        {header + "1 2\nnan 0.01\n",
         atLine(5, "expected an allele frequency of locus 1, found \"nan\"")},
        {"2.5 0 0 5\n", atLine(1, "expected the number of loci, found \"2.5\"")},
        {"2x 0 0 5\n", atLine(1, "expected the number of loci, found \"2x\"")},
        {"-1 0 0 5\n", atLine(1, "the number of loci cannot be negative (-1)")},
        {header + "3 -2\n", atLine(4, "the number of alleles of locus 1 cannot be negative (-2)")},
        {header + "1 2\n0.99 0.01\n-1\n",
         atLine(6, "the number of liability classes of locus 1 cannot be negative (-1)")},
        {header + affection + marker + "0 0\n0.1\n",
         atLine(11, "expected the varied recombination fraction, found the end of the file")},
        // Beyond 0.001 from 1 a sum is no rounding of the figures.
        {header + "1 2\n0.998 0.0008\n1\n0.01 0.9 0.9\n" + marker + tail,
         "Error: The allele frequencies of locus 1 (line 5 of LINKAGE locus file bad.dat) sum to "
         "0.9988, "
         "not 1 (within 0.001)"},
        {header + affection + "3 2\n0.5 0.5012\n" + tail,
         "Error: The allele frequencies of locus 2 (line 9 of LINKAGE locus file bad.dat) sum to "
         "1.0012, "
         "not 1 (within 0.001)"},
        {header + "1 0\n1\n0.01 0.9 0.9\n" + marker + tail,
         "Error: The allele frequencies of locus 1 (line 5 of LINKAGE locus file bad.dat) sum to "
         "0, "
         "not 1 (within 0.001)"},
        {header + affection + "3 2\n-0.1 1.1\n" + tail,
         atLine(9, "an allele frequency of locus 2 cannot be negative (-0.1)")},
        {header + "1 2\n-0.1 1.1\n1\n0.01 0.9 0.9\n" + marker + tail,
         atLine(5, "an allele frequency of locus 1 cannot be negative (-0.1)")},
        // Beyond [0, 1] the engine's LOD scores are no numbers.
        {header + "1 2\n0.99 0.01\n1\n0.01 1e20 0.9\n" + marker + tail,
         atLine(7,
                "a penetrance of liability class 1 of locus 1 must lie between 0 and 1, not "
                "1e+20")},
        {header + "1 2\n0.99 0.01\n1\n-0.01 0.9 0.9\n" + marker + tail,
         atLine(7,
                "a penetrance of liability class 1 of locus 1 must lie between 0 and 1, not "
                "-0.01")},
        {"2 0 1 5\n0 0 0 0\n1 2\n1 2\n0.99 0.01\n1\n0.01 0.9 0.9\n0.01 1.5\n" + marker + tail,
         atLine(8,
                "a male penetrance of liability class 1 of locus 1 must lie between 0 and 1, "
                "not 1.5")},
        {header + affection + "3 2\n1.5 0.5\n" + tail,
         atLine(9, "an allele frequency of locus 2 must lie between 0 and 1, not 1.5")},
        {header + "1 3\n0.3 0.3 0.4\n",
         atLine(4, "locus 1 is a disease locus with 3 alleles; it can have at most 2")},
        {header + "2 2\n",
         atLine(4, "locus 1 has binary factors (type 2), which are not supported")},
        {header + "7 2\n",
         atLine(4,
                "locus 1 has the unknown locus type 7 (0 quantitative, 1 affection status, 3 "
                "numbered alleles)")},
        {header + affection + marker + "0 1\n0.1\n1 0.02 0.49\n",
         atLine(10, "sex difference and interference are not supported: both must be 0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeText("bad.dat", c.text);
        LinkageLocusFile file;
        // The flag starts true so a reader that never sets it would fail EXPECT_FALSE.
        bool read = true;
        EXPECT_EQ(readPrinting(file, "bad.dat", read),
                  "Reading LINKAGE locus file bad.dat\n...failed\n" + c.reason + "\n");
        EXPECT_FALSE(read);
    }
}

TEST_F(LocusFileTest, MissingFileCannotBeOpened) {
    LinkageLocusFile file;
    bool read = true;
    EXPECT_EQ(readPrinting(file, "absent.dat", read),
              "Reading LINKAGE locus file absent.dat\n...failed\n"
              "Error: Unable to open locus file absent.dat for reading.\n");
    EXPECT_FALSE(read);
}

// The second locus sums to 1.1 and fails. The count and order from the header stay, the first
// locus stays, and the failed locus is not kept.
TEST_F(LocusFileTest, LociReadBeforeAFailureStay) {
    writeText("bad.dat", header + affection + "3 2\n0.5 0.6\n" + tail);
    LinkageLocusFile file;
    bool read = true;
    readPrinting(file, "bad.dat", read);
    EXPECT_FALSE(read);
    EXPECT_EQ(file.getNumberOfLoci(), 2);
    EXPECT_EQ(file.locusOrder, (std::vector<int>{1, 2}));
    ASSERT_NE(file.getLocus(0), nullptr);
    EXPECT_EQ(file.getLocus(1), nullptr);
}

TEST_F(LocusFileTest, AcceptsTheFilesTheTestsAllow) {
    struct Case {
        std::string text;
        std::vector<double> markerFrequencies;
        std::string sumShown;  // in the rescaling warning; empty for none
    };
    // The comment holds numbers, 0.9 and 9, that would break the read if anything after a line's
    // values were parsed.
    const std::string longComment = " << " + std::string(20000, 'c') + " 0.9 9\n";
    const std::vector<Case> cases = {
        {header + affection + "3 2\n0.49995 0.5\n" + tail,
         {0.49995 / 0.99995, 0.5 / 0.99995},
         "0.99995"},
        {header + affection + "3 2\n0.50005 0.5\n" + tail,
         {0.50005 / 1.00005, 0.5 / 1.00005},
         "1.00005"},
        // Published frequencies rounded to four decimals, and to eight: a
        // sum off by no more than rounding to the places printed explains
        // is rescaled without a word.
        {header + affection + "3 3\n0.3333 0.3333 0.3333\n" + tail,
         std::vector<double>(3, 0.3333 / (0.3333 + 0.3333 + 0.3333)), ""},
        {header + affection + "3 2\n0.12345679 0.87654322\n" + tail,
         {0.12345679 / 1.00000001, 0.87654322 / 1.00000001},
         ""},
        {header + affection + "3 2\n0.5 5.0001e-1\n" + tail,
         {0.5 / 1.00001, 0.50001 / 1.00001},
         ""},
        {header + affection + "3 2\n0.5002 0.5\n" + tail,
         {0.5002 / 1.0002, 0.5 / 1.0002},
         "1.0002"},
        {header + affection + "3 2\n0.4991 0.5\n" + tail,
         {0.4991 / 0.9991, 0.5 / 0.9991},
         "0.9991"},
        {header + affection + "3 3\n0.1 0.2 0.7\n" + tail, {0.1, 0.2, 0.7}, ""},
        {header + affection + "3 2\n0 1\n" + tail, {0.0, 1.0}, ""},
        // Skipping a line discards all of it, however long its comment.
        {"2 0 0 5\n0 0 0 0\n1 2" + longComment + "1 2\n0.99 0.01" + longComment +
             "1\n0.01 0.9 0.9\n3 2\n0.5 0.5" + longComment + tail,
         {0.5, 0.5},
         ""},
        {"2 0 0 5\r\n0 0 0 0\r\n1 2\r\n1 2\r\n0.99 0.01\r\n1\r\n0.01 0.9 0.9\r\n3 2\r\n"
         "0.25 0.75<<freq\r\n0 0\r\n0.1\r\n1 0.02 0.49\r\n",
         {0.25, 0.75},
         ""},
        // An ILINK file may end after the iterated locus and the theta flag.
        {"2 0 0 3\n0 0 0 0\n1 2\n" + affection + marker + "0 0\n0.1\n0\n1 \n", {0.5, 0.5}, ""},
    };
    // A warning must appear exactly when the case names a sum. The affection locus, which sums to
    // 1 exactly, must stay unscaled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        writeText("good.dat", c.text);
        LinkageLocusFile file;
        bool read = false;
        const std::string printed = readPrinting(file, "good.dat", read);
        ASSERT_TRUE(read);
        EXPECT_EQ(test_support::contains(printed, "Warning: "), !c.sumShown.empty()) << printed;
        if (!c.sumShown.empty()) {
            EXPECT_TRUE(
                test_support::contains(printed,
                                       "Warning: The allele frequencies of locus 2 (line 9 of "
                                       "LINKAGE locus file good.dat) sum to " +
                                           c.sumShown + ": they are rescaled to sum to 1\n"))
                << printed;
        }
        ASSERT_NE(file.getLocus(1), nullptr);
        expectSameDoubles(file.getLocus(1)->alleleFrequencies, c.markerFrequencies);
        expectSameDoubles(file.getLocus(0)->alleleFrequencies, {0.99, 0.01});
        EXPECT_EQ(file.recombinationFractions, std::vector<double>{0.1});
    }

    // With one locus there is no interval, so the fraction line is empty and no fraction is read.
    // A single allele has frequency 1.
    writeText("one.dat", "1 0 0 5\n0 0 0 0\n1\n1 1\n1\n1\n0 1 1\n0 0\n\n1 0.1 0.5\n");
    LinkageLocusFile single;
    bool read = false;
    readPrinting(single, "one.dat", read);
    ASSERT_TRUE(read);
    EXPECT_EQ(single.getLocus(0)->alleleFrequencies, std::vector<double>{1.0});
    EXPECT_TRUE(single.recombinationFractions.empty());
}

// The existing datafile.dat must survive a refused write. The trait is changed after addLocus and
// the file sees those changes, as the second message shows. Two liability classes with penetrances
// for only one are refused, and one class succeeds.
TEST_F(LocusFileTest, XLinkedFileRefusesADiseaseLocusWithoutMalePenetrances) {
    writeText("datafile.dat", "previous run\n");
    LinkageLocusFile file;
    file.setNumberOfLoci(1);
    file.setSexLink(1);
    auto* trait = new Locus("DISEASE_LOCUS_1", Locus::affectionType, 2);
    trait->addAlleleFrequencies({0.99, 0.01});
    trait->setFemalePenetrances({0.01, 0.9, 0.9});
    file.addLocus(trait);
    bool written = true;
    EXPECT_EQ(writePrinting(file, "datafile.dat", written),
              "Error: Disease model DISEASE_LOCUS_1 has no male penetrances for liability "
              "class 1, which X-linked data need; datafile.dat not written!\n");
    EXPECT_FALSE(written);
    EXPECT_EQ(readText("datafile.dat"), "previous run\n");

    trait->setMalePenetrances({0.01, 0.9});
    trait->setNumberOfLiabClasses(2);
    EXPECT_EQ(writePrinting(file, "datafile.dat", written),
              "Error: Disease model DISEASE_LOCUS_1 has no penetrances for liability class 2; "
              "datafile.dat not written!\n");
    EXPECT_FALSE(written);

    trait->setNumberOfLiabClasses(1);
    EXPECT_EQ(writePrinting(file, "datafile.dat", written), "");
    EXPECT_TRUE(written);
}

// An unopenable path fails before anything is written.
TEST_F(LocusFileTest, FailedWritesAreReported) {
    LinkageLocusFile file;
    bool written = true;
    EXPECT_EQ(writePrinting(file, "no/such/folder/datafile.dat", written),
              "Error: Unable to open no/such/folder/datafile.dat for writing!\n");
    EXPECT_FALSE(written);
    // A full disk shows only at the close; the engine never reads a part of
    // the file, and the earlier one stays as it was.
    bool read = false;
    readPrinting(file, fixture("quantitative.dat"), read);
    ASSERT_TRUE(read);
    writeText("datafile.dat", "previous run\n");
    // Room for the message, not for the file.
    constexpr unsigned long room = 100;
    {
        // The limit lasts only for the braces, so the checks below run without it. The old file
        // must still read "previous run".
        const test_support::FileSizeLimit full(room);
        EXPECT_EQ(writePrinting(file, "datafile.dat", written),
                  "Error: File too large while writing datafile.dat\n"
                  "Error: Unable to write datafile.dat!\n");
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readText("datafile.dat"), "previous run\n");
}

// Per recombination fraction, the total LOD of an MLINK outfile.dat.
static std::map<double, double> mlinkLods(const std::string& outfile) {
    // A THETAS line sets the current theta from the text after its six-letter label. Each later
    // "LOD SCORE =" line records its value under that theta, and a repeated theta overwrites. The
    // map is keyed by the parsed double, so "0.500" parses to exactly 0.5 and lods.at(0.5) can
    // find it.
    std::map<double, double> lods;
    std::istringstream lines(outfile);
    std::string line;
    double theta = -1.0;
    const std::string lodLabel = "LOD SCORE =";
    while (std::getline(lines, line)) {
        if (line.rfind("THETAS", 0) == 0) {
            theta = std::stod(line.substr(6));
        } else if (const size_t at = line.find(lodLabel); at != std::string::npos) {
            lods[theta] = std::stod(line.substr(at + lodLabel.size()));
        }
    }
    return lods;
}

// A nuclear family under a fully penetrant dominant trait: the affected
// father is D+ (he has unaffected children) and heterozygous 1/2 at a marker,
// the mother is ++ and 3/3, so every child shows which trait and marker
// alleles it got from the father. Of six children, five agree with one phase
// and one with the other: LOD(theta) = log10(2^6 * (theta (1 - theta)^5 +
// theta^5 (1 - theta)) / 2).
TEST_F(LocusFileTest, EngineProgramsAcceptTheWrittenFileAndGiveTheAnalyticLod) {
    // Both engine programs must be built before the test can run.
    for (const char* program : {"unknownorlex", "mlinkorlex"}) {
        ASSERT_TRUE(std::filesystem::exists(test_support::enginePath(program)))
            << "engine program " << test_support::enginePath(program)
            << " is missing: build it with engine/build.sh";
    }
    // A dominant, fully penetrant trait: genotype ++ has penetrance 0, and D+ and DD have 1. Three
    // equally frequent marker alleles make the father's 1/2 genotype probability 2/9. Fractions
    // run from 0 in steps of 0.02 up to 0.49.
    LinkageLocusFile file;
    file.setNumberOfLoci(2);
    file.setProgramNumber(LinkageLocusFile::mlinkProgram);
    file.setLocusOrder({1, 2});
    auto* trait = new Locus("DISEASE_LOCUS_1", Locus::affectionType, 2);
    trait->addAlleleFrequencies({0.99, 0.01});
    trait->setFemalePenetrances({0.0, 1.0, 1.0});
    file.addLocus(trait);
    auto* marker = new Locus("1", Locus::numberedAllelesType, 3);
    marker->addAlleleFrequencies({1.0 / 3, 1.0 / 3, 1.0 / 3});
    file.addLocus(marker);
    file.setRecombinationFraction(0.0);
    file.setRecombinationVaried(1);
    file.setIncrement(0.02);
    file.setFinishingValue(0.49);
    bool written = false;
    writePrinting(file, "datafile.dat", written);
    ASSERT_TRUE(written);

    // Pedigree, person, father, mother, first offspring, next paternal and
    // maternal sib, sex, proband; affection status; marker alleles.
    writeText("pedfile.dat",
              "1\t1\t0\t0\t3\t0\t0\t1\t1\t2 1 2 \n"
              "1\t2\t0\t0\t3\t0\t0\t2\t0\t1 3 3 \n"
              "1\t3\t1\t2\t0\t4\t4\t1\t0\t2 1 3 \n"
              "1\t4\t1\t2\t0\t5\t5\t2\t0\t2 1 3 \n"
              "1\t5\t1\t2\t0\t6\t6\t1\t0\t2 1 3 \n"
              "1\t6\t1\t2\t0\t7\t7\t2\t0\t2 2 3 \n"
              "1\t7\t1\t2\t0\t8\t8\t1\t0\t1 2 3 \n"
              "1\t8\t1\t2\t0\t0\t0\t2\t0\t1 2 3 \n");
    // The programs run in this order, each reading from /dev/null so any prompt gets end of file
    // at once. A nonzero status fails with the program's output.
    for (const char* program : {"unknownorlex", "mlinkorlex"}) {
        const test_support::CommandResult run =
            test_support::runCommand(std::string(program) + " < /dev/null");
        ASSERT_EQ(run.status, 0) << program << ":\n" << run.output;
    }

    const std::string outfile = readText("outfile.dat");
    // Unlinked, the likelihood is the founders' genotype probabilities (the
    // father D+ and 1/2 in either phase, the mother ++ and 3/3) times 1/4 for
    // each child's paternal pair of alleles.
    const size_t totals = outfile.find("TOTALS");
    ASSERT_NE(totals, std::string::npos) << outfile;
    const double p = 0.99;
    const double q = 0.01;
    // Worked: 2·0.99·0.01·(2/9)·(0.99²/9)·0.25⁶ ≈ 1.17e-7, whose natural log is about -15.96.
    EXPECT_NEAR(std::stod(outfile.substr(totals + 6)),
                std::log(2 * p * q * 2.0 / 9 * p * p / 9 * std::pow(0.25, 6)), 2e-6);

    const std::map<double, double> lods = mlinkLods(outfile);
    // The test expects 26 scores, one of them at 0.5, where the LOD is exactly 0.
    ASSERT_EQ(lods.size(), 26u) << outfile;
    EXPECT_EQ(lods.at(0.5), 0.0);
    // At theta 0 the one recombinant child has probability 0, so the formula gives minus infinity.
    // Only a very negative score is required, and the loop skips theta 0.
    EXPECT_LT(lods.at(0.0), -100.0);
    for (const auto& [theta, lod] : lods) {
        if (theta == 0.0 || theta == 0.5) {
            continue;
        }
        // 32 is 2⁶ / 2. Example: at theta 0.1, 0.1·0.9⁵ + 0.1⁵·0.9 = 0.059058, times 32 is
        // 1.88986, and its log10 is about 0.2764.
        const double expected =
            std::log10(32.0 * (theta * std::pow(1 - theta, 5) + std::pow(theta, 5) * (1 - theta)));
        EXPECT_NEAR(lod, expected, 2e-6) << "theta " << theta;
    }
}
