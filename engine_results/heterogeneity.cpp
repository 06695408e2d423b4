#include "heterogeneity.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fastlink_likelihoods.h"
#include "marker_info.h"
#include "utilities.h"

double admixtureProportion(int k) {
    return k / 100.0;
}

std::string admixtureProportionLabel(int k) {
    return doubleToString(admixtureProportion(k));
}

namespace {

// A family's LOD with its power of ten, which a row of the grid needs once.
struct FamilyLod {
    double lod;
    double power;
};

FamilyLod withPower(double lod) {
    return {lod, std::pow(10.0, lod)};
}

double termOf(const FamilyLod& family, double alpha) {
    if (alpha <= 0.0) {
        return 0.0;
    }
    if (alpha >= 1.0) {
        // The LOD itself, also where its power of ten vanishes or
        // overflows: -inf for a pedigree impossible at the point.
        return family.lod;
    }
    if (std::isfinite(family.power)) {
        // alpha + (1 - alpha) is exactly 1 for every grid proportion, so a
        // LOD of 0 adds exactly 0.
        return std::log10(alpha * family.power + (1.0 - alpha));
    }
    // 10^lod overflows: the unlinked share no longer counts.
    return family.lod + std::log10(alpha);
}

double sumOfTerms(const std::vector<FamilyLod>& families, double alpha) {
    return std::accumulate(
        families.begin(), families.end(), 0.0,
        [alpha](double sum, const FamilyLod& family) { return sum + termOf(family, alpha); });
}

// The families that have a LOD, in the order given.
std::vector<FamilyLod> familiesWithLods(const std::vector<std::optional<double>>& familyLods) {
    std::vector<FamilyLod> families;
    families.reserve(familyLods.size());
    for (const std::optional<double>& lod : familyLods) {
        if (lod) {
            families.push_back(withPower(*lod));
        }
    }
    return families;
}

}  // namespace

double heterogeneityTerm(double lod, double alpha) {
    return termOf(withPower(lod), alpha);
}

double heterogeneityLod(const std::vector<std::optional<double>>& familyLods, double alpha) {
    return sumOfTerms(familiesWithLods(familyLods), alpha);
}

std::vector<double> heterogeneityLodRow(const std::vector<std::optional<double>>& familyLods) {
    std::vector<FamilyLod> families = familiesWithLods(familyLods);
    // A LOD of 0 adds exactly 0 at every proportion, and a sum that starts
    // at +0 is never -0, so leaving such families out (often most of a
    // study at a marker) changes no bit of the row.
    families.erase(std::remove_if(families.begin(), families.end(),
                                  [](const FamilyLod& family) { return family.lod == 0.0; }),
                   families.end());
    std::vector<double> row(admixtureProportionCount);
    for (int k = 0; k < admixtureProportionCount; ++k) {
        row[static_cast<std::size_t>(k)] = sumOfTerms(families, admixtureProportion(k));
    }
    return row;
}

std::vector<std::string> pedigreeIdsInNumericOrder(const FastlinkLikelihoods& point) {
    std::vector<std::string> ids = point.getPedigreeNames();
    std::stable_sort(ids.begin(), ids.end(), StringToIntCompare);
    return ids;
}
