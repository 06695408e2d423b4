/*
 * Unit tests for the allele, genotype and marker classes, which tally counts per group and derive
 * frequencies, allele order, new allele names, genotype tables and chi-square sums from those
 * counts. Most tests build a MarkerInfo by hand, feed counts into it and into its alleles or
 * genotypes, then compare each derived value with a number worked out in the test. The marker and
 * each allele keep their own counts, so a test has to raise both before a frequency comes out
 * right. Unknown groups, indexes and names are expected to give fixed marks rather than fail.
 */
#include "marker_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rbtree.h"

namespace {

// The order matters: the first test gives the group at position g one count on each pass i >= g,
// so groups earlier in the list end with more counts.
const char* const kGroups[] = {"all", "founders", "males", "females"};

// Collects allele names in the marker's current vector order, so a sort can be checked by plain
// vector equality.
std::vector<std::string> namesOf(const MarkerInfo& info) {
    std::vector<std::string> names;
    for (const Allele* allele : info.getAlleles()) {
        names.push_back(allele->getAlleleName());
    }
    return names;
}

// Returns a heap marker that holds the given alleles in the given order; the caller deletes the
// marker, and the test code never deletes the alleles itself.
MarkerInfo* withAlleles(const std::vector<std::string>& names) {
    auto* info = new MarkerInfo("0");
    for (const auto& name : names) {
        info->addAllele(new Allele(name));
    }
    return info;
}

TEST(AlleleTest, CountsEachGroupAndNothingElse) {
    Allele allele("7");
    // Pass i reaches groups 0 to i, so all gets 4 counts, founders 3, males 2 and females 1.
    for (int i = 0; i < 4; ++i) {
        for (int g = 0; g <= i; ++g) {
            allele.addCount(kGroups[g]);
        }
    }
    // Group names must match exactly: neither "Males" nor the empty name is counted anywhere, and
    // asking for "Males" gives 0.
    allele.addCount("Males");
    allele.addCount("");
    EXPECT_EQ(allele.getAlleleCount("all"), 4);
    EXPECT_EQ(allele.getAlleleCount("founders"), 3);
    EXPECT_EQ(allele.getAlleleCount("males"), 2);
    EXPECT_EQ(allele.getAlleleCount("females"), 1);
    EXPECT_EQ(allele.getAlleleCount("Males"), 0);
    // An allele's new name stays empty until the marker renames its alleles.
    EXPECT_EQ(allele.getAlleleNewName(), "");
}

TEST(MarkerInfoTest, FrequenciesDivideByTheGroupTotal) {
    MarkerInfo info("3");
    EXPECT_EQ(info.key, "3");
    EXPECT_EQ(info.getMarkerIndex(), "3");
    auto* a = new Allele("1");
    auto* b = new Allele("2");
    ASSERT_TRUE(info.addAllele(a));
    ASSERT_TRUE(info.addAllele(b));
    // Four copies in all (a, a, a, b); founders hold a and b; males hold b.
    for (int i = 0; i < 4; ++i) {
        info.addCount("all");
    }
    for (int i = 0; i < 3; ++i) {
        a->addCount("all");
    }
    b->addCount("all");
    info.addCount("founders");
    info.addCount("founders");
    a->addCount("founders");
    b->addCount("founders");
    info.addCount("males");
    b->addCount("males");

    // Each frequency is the allele's group count divided by the marker's group count, so a in all
    // is 3/4 = 0.75 and b in males is 1/1. Females has no counts at all and gives 0.0 rather than
    // a mark. A bad index (-1 or 2) or an unknown group gives -1.0.
    const struct {
        int i;
        const char* group;
        double frequency;
    } cases[] = {
        {0, "all", 0.75},  {1, "all", 0.25},   {0, "founders", 0.5}, {1, "founders", 0.5},
        {0, "males", 0.0}, {1, "males", 1.0},  {0, "females", 0.0},  {-1, "all", -1.0},
        {2, "all", -1.0},  {0, "Males", -1.0}, {0, "", -1.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(info.getAlleleFreq(c.i, c.group), c.frequency) << c.i << " " << c.group;
    }
    // Lookup by name gives the same results, and an absent name or an unknown group gives -1.0.
    EXPECT_DOUBLE_EQ(info.getAlleleFreqWithName("1", "all"), 0.75);
    EXPECT_DOUBLE_EQ(info.getAlleleFreqWithName("2", "males"), 1.0);
    EXPECT_DOUBLE_EQ(info.getAlleleFreqWithName("3", "all"), -1.0);
    EXPECT_DOUBLE_EQ(info.getAlleleFreqWithName("1", "everyone"), -1.0);
}

TEST(MarkerInfoTest, AddsEachAlleleNameOnce) {
    MarkerInfo info("0");
    auto* first = new Allele("A");
    ASSERT_TRUE(info.addAllele(first));
    // Duplicates are refused by name, so second stays outside the marker; because it lives on the
    // stack, the rejected pointer must not be stored.
    Allele second("A");
    EXPECT_FALSE(info.addAllele(&second));
    EXPECT_FALSE(info.addAllele(nullptr));
    EXPECT_EQ(info.getAlleleCount(), 1);
    EXPECT_EQ(info.getAlleleWithName("A"), first);
    // Name lookup is case-sensitive.
    EXPECT_EQ(info.getAlleleWithName("a"), nullptr);
}

TEST(MarkerInfoTest, SortsNumericallyOnlyWhenEveryNameIsDigits) {
    // Numeric order applies only when every name is all digits. A single letter, minus sign or
    // other non-digit byte switches the whole vector to byte order, in which "10" precedes "9" and
    // uppercase precedes lowercase. The empty case must also pass.
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> sorted;
    } cases[] = {
        {{"10", "9", "2"}, {"2", "9", "10"}},
        {{"10", "9", "A"}, {"10", "9", "A"}},
        {{"9", "-1", "10"}, {"-1", "10", "9"}},
        {{"b", "B", "a", "ab"}, {"B", "a", "ab", "b"}},
        {{"1\xe9", "12", "2"}, {"12", "1\xe9", "2"}},
        {{"100", "20", "3", "0"}, {"0", "3", "20", "100"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        MarkerInfo* info = withAlleles(c.names);
        info->sortAllelesVector();
        EXPECT_EQ(namesOf(*info), c.sorted);
        delete info;
    }
}

TEST(MarkerInfoTest, NewNamesFollowTheLatestOrder) {
    MarkerInfo* info = withAlleles({"10", "9", "2"});
    // New names are 1, 2, 3 and so on, in the vector's order at the time of the call, so before
    // sorting "1" belongs to "10".
    info->addAllelesNewNames();
    EXPECT_EQ(info->getOldAlleleWithNewName("1"), "10");
    // Renaming after a sort replaces the earlier names: 2, 9 and 10 become 1, 2 and 3.
    info->sortAllelesVector();
    info->addAllelesNewNames();
    const std::vector<std::string> newNames = {"1", "2", "3"};
    const std::vector<std::string> oldNames = {"2", "9", "10"};
    for (std::size_t k = 0; k < newNames.size(); ++k) {
        EXPECT_EQ(info->getAlleles()[k]->getAlleleNewName(), newNames[k]);
        EXPECT_EQ(info->getOldAlleleWithNewName(newNames[k]), oldNames[k]);
    }
    // An unused new name, or any name asked of a marker without alleles, gives "E".
    EXPECT_EQ(info->getOldAlleleWithNewName("4"), "E");
    delete info;
    EXPECT_EQ(MarkerInfo("1").getOldAlleleWithNewName("1"), "E");
}

TEST(MarkerInfoTest, GenotypeTableHoldsEveryUnorderedPairOnce) {
    MarkerInfo* info = withAlleles({"K", "L", "M"});
    // Each allele is paired with itself and with every allele after it, so three alleles give 3 +
    // 2 + 1 = 6 genotypes, and position 4 is L/M.
    info->createMarkerGenotypes();
    std::vector<std::string> names;
    for (const Genotype* g : info->getGenotypes()) {
        names.push_back(g->getGenotypeName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"K/K", "K/L", "K/M", "L/L", "L/M", "M/M"}));
    EXPECT_EQ(info->getGenotypes()[4]->getAllele(0), "L");
    EXPECT_EQ(info->getGenotypes()[4]->getAllele(1), "M");
    delete info;
}

TEST(MarkerInfoTest, SumsGenotypeCountsAndChiSquareTerms) {
    MarkerInfo* info = withAlleles({"1", "2"});
    info->createMarkerGenotypes();
    const std::vector<Genotype*> g = info->getGenotypes();  // 1/1, 1/2, 2/2
    const int observed[] = {5, 2, 3};
    const double expected[] = {4.0, 4.0, 2.0};
    for (std::size_t i = 0; i < g.size(); ++i) {
        for (int n = 0; n < observed[i]; ++n) {
            g[i]->addGenotypeCount("all");
        }
        g[i]->setExpectedGenotypeCount(expected[i], "all");
    }
    // For founders only g[0] has an observed count, and g[2] is given no expected founders count.
    g[0]->addGenotypeCount("founders");
    g[0]->setExpectedGenotypeCount(0.5, "founders");
    g[1]->setExpectedGenotypeCount(0.5, "founders");
    // The totals add the observed 5 + 2 + 3 and the expected 4 + 4 + 2.
    EXPECT_DOUBLE_EQ(info->getGenotypeCount("all"), 10.0);
    EXPECT_DOUBLE_EQ(info->getExpectedGenotypeCount("all"), 10.0);
    // (5-4)^2/4 + (2-4)^2/4 + (3-2)^2/2
    EXPECT_DOUBLE_EQ(info->getChi2Count("all"), 0.25 + 1.0 + 0.5);
    // (1-0.5)^2/0.5 + (0-0.5)^2/0.5, and the third genotype's mark for no expectation
    EXPECT_DOUBLE_EQ(info->getChi2Count("founders"), 0.5 + 0.5 - 777.0);
    EXPECT_DOUBLE_EQ(info->getGenotypeCount("founders"), 1.0);
    delete info;
}

TEST(GenotypeTest, UnknownGroupsAndIndexesGiveTheirMarks) {
    Genotype g("1", "2");
    EXPECT_EQ(g.getGenotypeName(), "1/2");
    EXPECT_EQ(g.getAllele(2), "error");
    EXPECT_EQ(g.getAllele(-1), "error");
    // Counts stay only for all and founders: a count added for males is dropped, and reading it
    // gives -1.
    g.addGenotypeCount("males");
    EXPECT_EQ(g.getGenotypeCount("males"), -1);
    EXPECT_EQ(g.getGenotypeCount("all"), 0);
    g.setGenotypeFreq(0.3, "all");
    g.setGenotypeFreq(0.4, "founders");
    g.setGenotypeFreq(0.9, "males");
    EXPECT_DOUBLE_EQ(g.getGenotypeFreq("all"), 0.3);
    EXPECT_DOUBLE_EQ(g.getGenotypeFreq("founders"), 0.4);
    // A frequency set for males is ignored and reads back as negative zero. EXPECT_EQ treats -0.0
    // and 0.0 as equal, so the sign is checked on its own.
    EXPECT_EQ(g.getGenotypeFreq("males"), 0.0);
    EXPECT_TRUE(std::signbit(g.getGenotypeFreq("males")));
    EXPECT_DOUBLE_EQ(g.getExpectedGenotypeCount("females"), -11.111);
    // A chi-square with no expected count set gives a mark that differs by group.
    EXPECT_DOUBLE_EQ(g.getChi2("all"), -666.0);
    EXPECT_DOUBLE_EQ(g.getChi2("founders"), -777.0);
    EXPECT_DOUBLE_EQ(g.getChi2("males"), -11.11);
}

TEST(MarkerInfoTest, FoundersMustCarryEveryAllele) {
    MarkerInfo* info = withAlleles({"1", "2"});
    // This holds only when each allele has a founders count above zero, so a marker with no
    // alleles passes.
    EXPECT_FALSE(info->hasFoundersAllAlleles());
    info->getAlleles()[0]->addCount("founders");
    EXPECT_FALSE(info->hasFoundersAllAlleles());
    info->getAlleles()[1]->addCount("founders");
    EXPECT_TRUE(info->hasFoundersAllAlleles());
    delete info;
    EXPECT_TRUE(MarkerInfo("0").hasFoundersAllAlleles());
}

TEST(MarkerInfoTest, LivesInATreeKeyedByIndexThatOwnsIt) {
    RBTree<MarkerInfo> tree(new MarkerInfo(), "markers");
    for (const char* index : {"0", "1", "2", "10"}) {
        MarkerInfo* info = withAlleles({"1", "2"});
        // The key is set to the index, so that find("10") matches; "3" was never inserted.
        info->key = info->markerIndex = index;
        info->createMarkerGenotypes();
        // No marker is deleted here; the test relies on the tree releasing what it holds.
        ASSERT_TRUE(tree.insert(info));
    }
    ASSERT_NE(tree.find("10"), nullptr);
    EXPECT_EQ(tree.find("10")->getAlleleCount(), 2);
    EXPECT_EQ(tree.find("3"), nullptr);
}

TEST(CompareTest, OrdersByLeadingIntegerOrBytes) {
    // When either side has no leading integer, StringToIntCompare gives false both ways, so such
    // strings count as equal.
    EXPECT_FALSE(StringToIntCompare("x", "0"));
    EXPECT_FALSE(StringToIntCompare("0", "x"));
    // Only the leading integers are compared: "9" precedes "12a", and "12a" does not precede "12".
    EXPECT_TRUE(StringToIntCompare("9", "12a"));
    EXPECT_FALSE(StringToIntCompare("12a", "12"));
    EXPECT_TRUE(StringToIntCompare("-3", "2"));
    std::vector<std::string> ids = {"10", "2", "1"};
    // Used as a std::sort comparator here, it gives 1, 2, 10.
    std::sort(ids.begin(), ids.end(), StringToIntCompare);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "10"}));

    const Allele ab("ab"), a("a"), b("b"), nine("9"), ten("10");
    // AlleleCompare is plain byte order, so "10" comes before "9", while AlleleStringToIntCompare
    // compares the values.
    EXPECT_TRUE(AlleleCompare(&a, &ab));
    EXPECT_TRUE(AlleleCompare(&ab, &b));
    EXPECT_TRUE(AlleleCompare(&ten, &nine));
    EXPECT_TRUE(AlleleStringToIntCompare(&nine, &ten));
    EXPECT_FALSE(AlleleStringToIntCompare(&ten, &nine));
    // Equal values are ordered by their text, and values beyond the int
    // range by their digits: the order never depends on first sight.
    const Allele seven("7"), zeroSeven("07"), huge("99999999999"), huger("99999999998");
    EXPECT_TRUE(AlleleStringToIntCompare(&zeroSeven, &seven));
    EXPECT_FALSE(AlleleStringToIntCompare(&seven, &zeroSeven));
    EXPECT_TRUE(AlleleStringToIntCompare(&huger, &huge));
    EXPECT_FALSE(AlleleStringToIntCompare(&huge, &huger));
    EXPECT_TRUE(AlleleStringToIntCompare(&ten, &huger));
}

}  // namespace
