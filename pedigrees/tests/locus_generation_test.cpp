// The LINKAGE locus file the store builds from the disease model and the
// markers of the data.
#include <cmath>
#include <string>
#include <vector>

#include "locus_file.h"
#include "model.h"
#include "pedigrees.h"
#include "test_support.h"

using test_support::writeText;

namespace {

// Father 1 and mother 2 (founders) with child 3, typed at three markers of a
// Haldane map at 10, 20 and 35 cM. With childOnlyAllele the child carries an
// allele at the second marker that no founder has.
void makeFamily(Pedigrees& store, bool childOnlyAllele) {
    // The map puts the three markers on chromosome 1 at 10, 20 and 35 cM. The recombination
    // fractions tested below come from the gaps between those positions.
    writeText("test.map", "CHR HALDANE POS\n1 10 M1\n1 20 M2\n1 35 M3\n");
    // Reading the map and building the marker information print progress messages. This capture
    // keeps them out of the test's output, and the GetCapturedStdout at the end of the function
    // releases it.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.readMapFile("test.map"));
    // Per person: the two alleles at each of the three markers.
    const std::vector<std::vector<std::string>> genotypes = {
        {"1", "2", "1", "1", "1", "1"},
        {"1", "3", "2", "2", "1", "1"},
        {"2", "3", "1", childOnlyAllele ? "3" : "2", "1", "1"},
    };
    // Each row of persons holds the person id, father, mother and sex. Person 1 is a male founder,
    // person 2 a female founder, and person 3 a daughter of both.
    auto* pedigree = new Pedigree("1");
    const std::vector<std::vector<std::string>> persons = {
        {"1", "0", "0", "1"}, {"2", "0", "0", "2"}, {"3", "1", "2", "2"}};
    for (std::size_t p = 0; p < persons.size(); ++p) {
        // Each person gets markers "0", "1" and "2". The alleles of marker m are the pair at
        // positions 2m and 2m+1 of that person's genotype row.
        auto* person = new Person("1", persons[p][0], persons[p][1], persons[p][2], persons[p][3]);
        for (std::size_t m = 0; m < genotypes.size(); ++m) {
            person->addMarker(
                new Marker(std::to_string(m), genotypes[p][2 * m], genotypes[p][2 * m + 1], true));
        }
        pedigree->addPerson(person);
    }
    // The pedigree is put straight into the store instead of being read from a file. Setting
    // pedigreeFileRead by hand is what lets makeLinkageLocusFile go ahead, as
    // DataNotReadFailsAndKeepsTheDefaultModel shows.
    store.pedigreeTree->insert(pedigree);
    store.pedigreeFileRead = true;
    store.createMarkerInfo();
    testing::internal::GetCapturedStdout();
}

// Runs makeLinkageLocusFile with its printing captured and checks the return value against
// expected. It hands back the printed text so tests can compare the exact messages.
std::string generate(Pedigrees& store, bool expected = true) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(store.makeLinkageLocusFile(), expected);
    return testing::internal::GetCapturedStdout();
}

// Haldane's map function turns a distance in cM into a recombination fraction. For 10 cM it gives
// 0.5 * (1 - e^-0.2), about 0.0906.
double haldane(double cM) {
    return 0.5 * (1.0 - std::exp(-2.0 * cM / 100.0));
}

class LocusGenerationTest : public test_support::TempDirTest {};

TEST_F(LocusGenerationTest, DiseaseLocusFirstThenOneLocusPerMarkerWithMapFractions) {
    Pedigrees store;
    makeFamily(store, false);
    EXPECT_EQ(generate(store), "Generating model...done\nGenerating LINKAGE locus file ...done\n");
    const LinkageLocusFile& file = *store.linkageLocusFile;
    EXPECT_EQ(file.getNumberOfLoci(), 4);
    ASSERT_EQ(file.loci.size(), 4u);
    std::vector<std::string> ids;
    for (const Locus* locus : file.loci) {
        ids.push_back(locus->id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"DISEASE_LOCUS_1", "1", "2", "3"}));
    EXPECT_EQ(file.locusOrder, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(file.recombinationFractions.size(), 3u);
    // The disease locus comes first and sits at the unlinked fraction 0.5 from M1. The next two
    // fractions come from the map gaps 20 - 10 = 10 cM and 35 - 20 = 15 cM.
    EXPECT_EQ(file.recombinationFractions[0], 0.5);
    EXPECT_NEAR(file.recombinationFractions[1], haldane(10), 1e-12);
    EXPECT_NEAR(file.recombinationFractions[2], haldane(15), 1e-12);

    // No model file was read, so the disease locus gets the default model's allele frequencies.
    EXPECT_EQ(file.loci[0]->alleleFrequencies, (std::vector<double>{0.99, 0.01}));
    // Marker M1: alleles 1, 2 and 3 in 2 of 6 copies each.
    const Locus& m1 = *file.loci[1];
    EXPECT_EQ(m1.type, 3);
    EXPECT_EQ(m1.numberOfAlleles, 3);
    EXPECT_EQ(m1.name, "M1");
    EXPECT_EQ(m1.alleleFrequencies, (std::vector<double>{2.0 / 6, 2.0 / 6, 2.0 / 6}));
    // At M2 the persons carry 1 1, 2 2 and 1 2, so each allele makes up 3 of the 6 copies.
    EXPECT_EQ(file.loci[2]->alleleFrequencies, (std::vector<double>{0.5, 0.5}));
    // At M3 every copy is allele 1, which leaves a single allele with frequency 1.
    EXPECT_EQ(file.loci[3]->alleleFrequencies, std::vector<double>{1.0});

    // These settings of the generated file come out at the same values whenever no locus file has
    // been read.
    EXPECT_EQ(file.sexLink, 0);
    EXPECT_EQ(file.programNumber, 5);
    EXPECT_EQ(file.recombinationVaried, 0);
    EXPECT_EQ(file.increment, 0.1);
    EXPECT_EQ(file.finishingValue, 0.45);
    EXPECT_EQ(file.markerMap, store.getMarkerMap());
}

TEST_F(LocusGenerationTest, FounderFrequenciesFallBackToAllWhenAnAlleleLacksAFounder) {
    Pedigrees complete;
    makeFamily(complete, false);
    // Code "f" counts allele frequencies among the founders only.
    complete.frequencyType = "f";
    generate(complete);
    // The founders carry M1's alleles 1, 2, 1 and 3.
    EXPECT_EQ(complete.linkageLocusFile->loci[1]->alleleFrequencies,
              (std::vector<double>{0.5, 0.25, 0.25}));

    // In this family the child carries allele 3 at M2, while the founders carry only 1, 1, 2 and
    // 2. Founder counting therefore cannot cover M2.
    Pedigrees incomplete;
    makeFamily(incomplete, true);
    incomplete.frequencyType = "f";
    const std::string output = generate(incomplete);
    EXPECT_EQ(output,
              "Generating model...done\nGenerating LINKAGE locus file \n"
              "Warning: All alleles are not found from founders\n"
              "...using allele frequencies from all\n"
              "(1 marker has alleles that no typed founder carries: M2)\n...done\n");
    // Every marker now uses all persons, M1 as well as M2 whose allele 3
    // only the child carries.
    EXPECT_EQ(incomplete.linkageLocusFile->loci[1]->alleleFrequencies,
              (std::vector<double>{2.0 / 6, 2.0 / 6, 2.0 / 6}));
    // At M2 the persons carry 1 1, 2 2 and 1 3. That gives allele 1 three copies, allele 2 two
    // copies and allele 3 one copy out of 6.
    EXPECT_EQ(incomplete.linkageLocusFile->loci[2]->alleleFrequencies,
              (std::vector<double>{3.0 / 6, 2.0 / 6, 1.0 / 6}));
}

TEST_F(LocusGenerationTest, FounderFallbackNamesTheFirstFiveMarkersAndCountsTheRest) {
    // A typed father, an untyped mother and a child who alone carries
    // allele 3 at each of seven markers.
    std::string map = "CHR HALDANE POS\n";
    std::string ped;
    for (int m = 1; m <= 7; ++m) {
        // The seven markers lie at 1 to 7 cM, one cM apart.
        map += "1 " + std::to_string(m) + " M" + std::to_string(m) + "\n";
    }
    for (const char* person : {"1 1 0 0 1 1", "1 2 0 0 2 1", "1 3 1 2 1 1"}) {
        ped += person;
        for (int m = 1; m <= 7; ++m) {
            // person[2] is the person id in each line. The father is typed 1 2, the mother is
            // untyped 0 0, and the child is typed 1 3 at every marker.
            ped += person[2] == '1' ? "  1 2" : person[2] == '2' ? "  0 0" : "  1 3";
        }
        ped += "\n";
    }
    writeText("seven.map", map);
    writeText("seven.pre", ped);
    Pedigrees store;
    // Each line written above has a sixth word after the sex. This flag makes the reader take that
    // word as affection status, not as the first allele.
    store.affectionStatusColumn = true;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.readMapFile("seven.map"));
    ASSERT_TRUE(store.readPedigreeFile("seven.pre"));
    testing::internal::GetCapturedStdout();
    store.frequencyType = "f";
    // All seven markers fail founder counting. The message names the first five and sums up the
    // other two as "2 more".
    EXPECT_TRUE(test_support::contains(
        generate(store),
        "...using allele frequencies from all\n"
        "(7 markers have alleles that no typed founder carries: M1, M2, M3, M4, M5 and 2 "
        "more)\n"));
}

TEST_F(LocusGenerationTest, ReadLocusFileGetsTheAllelesAndFrequenciesOfTheData) {
    // M1 declares four alleles in its own order; the data hold 1, 2 and 3.
    writeText("given.dat",
              "4 0 0 5\n0 0.0 0.0 0\n1 2 3 4\n1 2\n0.99 0.01\n1\n0.01 0.9 0.9\n"
              "3 4\n0.1 0.2 0.3 0.4\n3 2\n0.5 0.5\n3 1\n1\n0 0\n0.1 0.1 0.1\n1 0.1 0.45\n");
    // The locus file declares four alleles with its own frequencies for M1. After reading it, the
    // store replaces each marker locus with alleles and frequencies counted from the data, while
    // the disease locus is kept as read.
    Pedigrees store;
    makeFamily(store, false);
    store.linkageLocusFileName = "given.dat";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.linkageLocusFile->readLocusFile("given.dat"));
    const Locus trait(store.linkageLocusFile->getLocus(0));
    EXPECT_TRUE(store.useCountedMarkerFrequencies());
    EXPECT_TRUE(test_support::contains(
        testing::internal::GetCapturedStdout(),
        "(Marker allele frequencies counted among all typed persons, not taken from the LINKAGE "
        "locus file given.dat)\n"));
    const LinkageLocusFile& file = *store.linkageLocusFile;
    EXPECT_EQ(file.getLocus(0)->toString(0), trait.toString(0));
    // M1 ends up with the three alleles that occur in the data, not the four the file declares.
    EXPECT_EQ(file.getLocus(1)->numberOfAlleles, 3);
    EXPECT_EQ(file.getLocus(1)->alleleFrequencies,
              (std::vector<double>{2.0 / 6, 2.0 / 6, 2.0 / 6}));
    EXPECT_EQ(file.getLocus(1)->name, "M1");
    EXPECT_EQ(file.getLocus(2)->alleleFrequencies, (std::vector<double>{3.0 / 6, 3.0 / 6}));
    EXPECT_EQ(file.getLocus(3)->alleleFrequencies, (std::vector<double>{1.0}));
    // The recombination fractions are the file's own 0.1 values; they are not recomputed from the
    // map.
    EXPECT_EQ(file.recombinationFractions, (std::vector<double>{0.1, 0.1, 0.1}));

    // An unknown frequency code makes useCountedMarkerFrequencies return false and print an error
    // naming the accepted codes a, f and u.
    store.frequencyType = "m";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.useCountedMarkerFrequencies());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Unknown allele frequency code m (use a, f or u)\n");
}

TEST_F(LocusGenerationTest, CodeUGivesNoFrequencies) {
    Pedigrees store;
    makeFamily(store, false);
    store.frequencyType = "u";
    generate(store);
    // Index 0 is the disease locus, which keeps its model frequencies. Only the three marker loci
    // are checked for empty frequency lists.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(store.linkageLocusFile->loci[i]->alleleFrequencies.empty());
    }
}

TEST_F(LocusGenerationTest, UnknownFrequencyCodeFailsAndAddsNothing) {
    Pedigrees store;
    makeFamily(store, false);
    store.frequencyType = "m";
    // With an unknown code the generation reports failure, and no locus is added to the file.
    EXPECT_EQ(generate(store, false),
              "Generating model...done\nGenerating LINKAGE locus file ...failed\n"
              "Unknown allele frequency code m (use a, f or u)\n");
    EXPECT_TRUE(store.linkageLocusFile->loci.empty());
}

TEST_F(LocusGenerationTest, ModelFileBecomesTheDiseaseLocusWithItsSexLink) {
    // The locus built from this model file is checked for its sex-link value, its disease allele
    // frequencies 0.8 and 0.2, and its male penetrances.
    writeText("test.model", "1 0.2 1\n0.1 0.8 0.9\n0.05 0.85\n");
    Pedigrees store;
    makeFamily(store, false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.readModelFile("test.model"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(store.modelFileName, "test.model");
    // A model has already been read, so no "Generating model" message is printed this time.
    EXPECT_EQ(generate(store), "Generating LINKAGE locus file ...done\n");
    EXPECT_EQ(store.linkageLocusFile->sexLink, 1);
    EXPECT_EQ(store.linkageLocusFile->loci[0]->alleleFrequencies, (std::vector<double>{0.8, 0.2}));
    EXPECT_EQ(store.linkageLocusFile->loci[0]->malePenetrances,
              (std::vector<std::vector<double>>{{0.05, 0.85}}));
}

TEST_F(LocusGenerationTest, UnreadableModelFileLeavesNoModel) {
    Pedigrees store;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.readModelFile("none.model"));
    testing::internal::GetCapturedStdout();
    // A model file that cannot be read leaves the store without any model.
    EXPECT_EQ(store.model, nullptr);
}

TEST_F(LocusGenerationTest, DataNotReadFailsAndKeepsTheDefaultModel) {
    Pedigrees store;
    // Without pedigree data the default model is still generated, but the locus file fails and
    // stays empty.
    EXPECT_EQ(generate(store, false),
              "Generating model...done\nGenerating LINKAGE locus file ...failed\n");
    EXPECT_NE(store.model, nullptr);
    EXPECT_TRUE(store.linkageLocusFile->loci.empty());
}

TEST_F(LocusGenerationTest, GenerationAfterAFailedLocusFileReadStartsFromNothing) {
    // A complete disease locus, then a marker block that breaks off.
    writeText("broken.dat",
              "2 0 0 5\n0 0.0 0.0 0\n1 2\n1 2\n0.99 0.01\n1\n0.01 0.9 0.9\n3 2\n0.5\n");
    Pedigrees store;
    makeFamily(store, false);
    testing::internal::CaptureStdout();
    // The broken file leaves the loci it did read in the locus file. This check confirms that
    // partial content is there before generation runs.
    ASSERT_FALSE(store.linkageLocusFile->readLocusFile("broken.dat"));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(store.linkageLocusFile->loci.empty());
    generate(store);
    // Generation clears the leftover loci first, so the file holds exactly the disease locus and
    // three markers. Their order and fractions are the same as in the first test.
    EXPECT_EQ(store.linkageLocusFile->loci.size(), 4u);
    EXPECT_EQ(store.linkageLocusFile->locusOrder, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(store.linkageLocusFile->recombinationFractions.size(), 3u);
}

}  // namespace
