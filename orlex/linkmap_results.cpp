/*
 * Turns the stored LINKMAP runs into four outputs: the LOD table, the PostScript LOD curves, the
 * heterogeneity LOD table and the per-pedigree LOD table. Each writer goes through phenotypes in
 * order, then that phenotype's windowKeys, then the window's runs in trait-position order and each
 * run's evaluations, so column and row numbers match across the files. countHLods must run before
 * writeHLodResults, which reads hlods by the same phenotype and window indices. A window in which
 * every pedigree is left out gets noPedigreeLeftMark in the text files and no page in the curve
 * file.
 */
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "heterogeneity.h"
#include "linkmap.h"
#include "marker_map.h"
#include "orlex.h"
#include "pedigrees.h"
#include "postscript.h"
#include "text_files.h"
#include "utilities.h"

// Natural log of 10; dividing a ln-likelihood difference by it gives a base-10 LOD.
static constexpr double ln10 = 2.302585092994046;

std::string Linkmap::welcome() {
    return Orlex::welcome();
}

// The evaluation that a pedigree's per-family LOD at a position is measured
// from: the window's first (unlinked) evaluation, or for the trait-last
// position its own last one (unlinked as well).
static const FastlinkLikelihoods& familyReference(const std::vector<LinkmapLikelihoods*>& window,
                                                  const LinkmapLikelihoods& position) {
    // The trait stands after every marker when its position equals the marker count, e.g. position
    // 3 in a three-marker window.
    const bool traitLast = position.traitPosition == static_cast<int>(position.markerNames.size());
    // Any other position, including trait-first (0), is measured against the first run's first
    // evaluation.
    return traitLast ? *position.evaluations.back() : *window.front()->evaluations.front();
}

// The pedigree's LOD at the evaluation; none when either evaluation holds no
// record of it, or when it is left out of the evaluation.
static std::optional<double> familyLod(const std::string& id, const FastlinkLikelihoods& evaluation,
                                       const FastlinkLikelihoods& reference) {
    // A missing record on either side gives no LOD; only the evaluation is checked for being left
    // out, not the reference.
    const FastlinkLikelihood* record = evaluation.getLikelihood(id);
    const FastlinkLikelihood* base = reference.getLikelihood(id);
    if (record == nullptr || base == nullptr || evaluation.isLeftOut(id)) {
        return std::nullopt;
    }
    // A ln-likelihood gain of 2.302585 over the reference gives a LOD of 1.0.
    return (record->getLnLike() - base->getLnLike()) / ln10;
}

bool isWindowAnalysed(const std::vector<LinkmapLikelihoods*>& window) {
    // An empty window, or a first run with no evaluations, counts as analysed.
    if (window.empty() || window.front()->evaluations.empty()) {
        return true;
    }
    const FastlinkLikelihoods& first = *window.front()->evaluations.front();
    // Only the first run's first evaluation decides; with no pedigree names at all, 0 < 0 makes
    // the window unanalysed.
    return first.getLeftOutPedigrees().size() < first.getPedigreeNames().size();
}

void Linkmap::countHLods() {
    // Rebuilt from scratch on each call, so repeated calls do not stack rows.
    hlods.clear();
    alphaLabels.clear();
    for (int k = 0; k < admixtureProportionCount; ++k) {
        alphaLabels.push_back(admixtureProportionLabel(k));
    }
    for (const std::string& phenotype : phenotypes) {
        auto& phenotypeRows = hlods.emplace_back();
        for (const std::string& key : windowKeys.at(phenotype)) {
            // Pushed before the analysed check so that window w of hlods stays aligned with
            // windowKeys even when it is left empty.
            auto& windowRows = phenotypeRows.emplace_back();
            const std::vector<LinkmapLikelihoods*>& window = results.at(phenotype).at(key);
            // No rows: a row of zeros would read as "no linkage".
            if (!isWindowAnalysed(window)) {
                continue;
            }
            for (const LinkmapLikelihoods* position : window) {
                const FastlinkLikelihoods& reference = familyReference(window, *position);
                // Restarts at each trait position and counts across its evaluations and alphas:
                // with 2 evaluations and 3 proportions the points are numbered 1 to 6.
                int index = 0;
                for (const auto& evaluation : position->evaluations) {
                    std::vector<std::optional<double>> lods;
                    // One entry per pedigree in numeric id order; missing or left-out pedigrees
                    // stay as empty optionals for heterogeneityLod.
                    for (const std::string& id : pedigreeIdsInNumericOrder(*evaluation)) {
                        lods.push_back(familyLod(id, *evaluation, reference));
                    }
                    auto& row = windowRows.emplace_back();
                    for (int k = 0; k < admixtureProportionCount; ++k) {
                        const double alpha = admixtureProportion(k);
                        row.push_back({++index, alpha, heterogeneityLod(lods, alpha)});
                    }
                }
            }
        }
    }
}

// Writes the whole text into the file at once and ends the console line
// that names it; false, with an "Error: " line, when it cannot be opened or
// written.
static bool writeWhole(const std::string& fileName, const std::string& text) {
    // Ends the console line that the caller opened with the file name, without its own newline;
    // std::endl also flushes it before the write.
    std::cout << std::endl;
    return writeTextFile(fileName, text);
}

bool Linkmap::writeResults(std::string fileName) {
    // Left without a line end; writeWhole finishes this console line.
    std::cout << "The LOD Scores: " << fileName;
    std::ostringstream text;
    text << welcome() << '\n'
         << pedigrees->getCommonHeader() << '\n'
         << "\nLinkmap results\n\n"
         << std::fixed << std::setprecision(6) << std::right;
    for (const std::string& phenotype : phenotypes) {
        text << "Phenotype: " << phenotype << '\n';
        for (const std::string& key : windowKeys.at(phenotype)) {
            text << "Markers: " << key << '\n';
            if (!isWindowAnalysed(results.at(phenotype).at(key))) {
                text << noPedigreeLeftMark << '\n';
                continue;
            }
            // The header has windowSize cells of width 10, so it lines up with the theta cells
            // when an evaluation carries that many thetas.
            text << std::setw(10) << "Thetas";
            for (int k = 1; k < windowSize; ++k) {
                text << std::setw(10) << "";
            }
            text << std::setw(13) << "-2ln(like)" << std::setw(13) << "LOD Score" << '\n';
            // Rows run in trait-position order, then in evaluation order, each with its -2ln(like)
            // and the LOD that its run computes.
            for (const LinkmapLikelihoods* position : results.at(phenotype).at(key)) {
                for (const auto& evaluation : position->evaluations) {
                    for (const double theta : evaluation->thetas) {
                        writeCell(text, theta, 10, 6);
                    }
                    writeCell(text, evaluation->getMinus2LnLike(), 13, 6);
                    writeCell(text, position->lodScoreOf(*evaluation), 13, 6);
                    text << '\n';
                }
            }
        }
    }
    return writeWhole(fileName, text.str());
}

PostScriptPage* multipointCurvePage(const std::vector<LinkmapLikelihoods*>& window, bool haldane) {
    // Allocated with new; the caller takes ownership.
    auto* page = new PostScriptPage();
    // The window's markers at their map positions: the left marker of each
    // interval at its start, and the right one of the last at its end.
    std::vector<std::string> names;
    std::map<std::string, double> marks;
    // A name is recorded only the first time, so a marker shared by two neighbouring intervals
    // keeps its first position, and names keep first-seen order.
    const auto mark = [&names, &marks](const std::string& name, double x) {
        if (marks.emplace(name, x).second) {
            names.push_back(name);
        }
    };
    double offset = 0.0;
    const LinkmapLikelihoods* lastInterval = nullptr;
    for (const LinkmapLikelihoods* position : window) {
        const int trait = position->traitPosition;
        // Only runs with the trait between two markers (1 to size-1) draw; trait-first and
        // trait-last runs are skipped, so the curve covers only interior intervals.
        if (trait < 1 || trait >= static_cast<int>(position->markerNames.size())) {
            continue;
        }
        const auto centiMorgan = [haldane](double theta) {
            return haldane ? RecombinationFractionToHaldaneCentiMorgan(theta)
                           : RecombinationFractionToKosambiCentiMorgan(theta);
        };
        mark(position->markerNames.at(static_cast<size_t>(trait - 1)), offset);
        for (const auto& evaluation : position->evaluations) {
            // Each point sits at the interval's start plus the map distance of the trait's
            // fraction to its left marker.
            const double theta = evaluation->thetas.at(static_cast<size_t>(trait - 1));
            page->curveXValues.push_back(offset + centiMorgan(theta));
            page->curveYValues.push_back(position->lodScoreOf(*evaluation));
        }
        // The next interval starts at the right neighbour of this one, the
        // markers' own fraction, whether or not the engine's last step
        // reached it.
        if (!position->evaluations.empty()) {
            const std::vector<double>& thetas = position->evaluations.front()->thetas;
            const double left = thetas.at(static_cast<size_t>(trait - 1));
            const double right = thetas.at(static_cast<size_t>(trait));
            // Joins the two fractions as a + b - 2ab (no interference): 0.1 and 0.1 give 0.18,
            // which is then converted to cM by the map function chosen above.
            offset += centiMorgan(left + right - 2.0 * left * right);
        }
        lastInterval = position;
    }
    if (lastInterval != nullptr) {
        // markerNames[traitPosition] is the right neighbour of the last drawn interval, placed at
        // the final offset.
        mark(lastInterval->markerNames.at(static_cast<size_t>(lastInterval->traitPosition)),
             offset);
    }
    page->setMarkerNamesAndPositions(names, marks);

    // Impossible points (LOD -inf) are left out of the curve, and the axis
    // spans the possible ones.
    std::vector<double> possible;
    std::copy_if(page->curveYValues.begin(), page->curveYValues.end(), std::back_inserter(possible),
                 [](double y) { return std::isfinite(y); });
    // Non-finite LODs are left out of the extremes; when none remain, both extremes fall back to
    // 0.
    const auto [lowestAt, highestAt] = std::minmax_element(possible.begin(), possible.end());
    const double highest = possible.empty() ? 0.0 : *highestAt;
    const double lowest = possible.empty() ? 0.0 : *lowestAt;
    // The top is at least 3, otherwise the truncated highest plus one (4.7 gives 5); the bottom is
    // -2 when every LOD is positive, otherwise the truncated lowest minus one (-3.4 gives -4, 0
    // gives -1).
    page->yMax = highest < 3.0 ? 3.0 : std::trunc(highest) + 1;
    page->yMin = lowest > 0.0 ? -2.0 : std::trunc(lowest) - 1;
    if (page->curveXValues.empty()) {
        page->xTickStep = 0.1;
        page->xMax = 1.0;
    } else {
        const double last = page->curveXValues.back();
        // Ticks follow the last point's x: above 10 cM a step of 1, above 2 cM 0.5, otherwise 0.1;
        // xMax is kept above zero even when that x is 0.
        page->xTickStep = last > 10.0 ? 1.0 : last > 2.0 ? 0.5 : 0.1;
        page->xMax = std::max(last, 1e-9);
    }
    return page;
}

bool Linkmap::writeResultsPostScript(std::string baseName) {
    const std::string fileName = baseName + ".ps";
    // A whole line before the writing, which may add a line naming a full disk.
    std::cout << "The LOD Score Curves: " << fileName << std::endl;
    const std::string date = current_time_and_date();
    const std::string infoLine = chartFileNames(
        {pedigrees->mapFileName, pedigrees->pedigreeFileName, pedigrees->phenotypeFileName,
         pedigrees->modelFileName, pedigrees->linkageLocusFileName});
    const bool haldane = pedigrees->getMarkerMap()->isHaldane();
    PostScript document;
    document.showCentiMorganLabel = false;
    // Pages are added in phenotype and window order, matching the text files.
    for (const std::string& phenotype : phenotypes) {
        for (const std::string& key : windowKeys.at(phenotype)) {
            // A window without a LOD score has no curve to draw.
            if (!isWindowAnalysed(results.at(phenotype).at(key))) {
                continue;
            }
            PostScriptPage* page = multipointCurvePage(results.at(phenotype).at(key), haldane);
            page->title = "Multipoint Analysis       (" + date + ")";
            page->subtitle = "Phenotype: " + phenotype + "   Marker order: " + key;
            page->infoLine = infoLine;
            page->xAxisLabel = "cM";
            page->yAxisLabel = "Lod Score";
            page->xMin = 0.0;
            page->yTickStep = 1.0;
            document.addPostScriptPage(page);
        }
    }
    const bool written = document.writeCurvePagesIntoPostScriptFileCorrectly(fileName);
    if (!written) {
        std::cout << "Error: Unable to write " << fileName << "!" << std::endl;
    }
    return written;
}

bool Linkmap::writeHLodResults(std::string baseName) {
    const std::string fileName = baseName + ".out";
    std::cout << "The LOD Scores under heterogeneity: " << fileName;
    std::ostringstream text;
    text << welcome() << '\n' << pedigrees->getCommonHeader() << std::right;
    for (size_t p = 0; p < phenotypes.size(); ++p) {
        text << "Phenotype: " << phenotypes[p] << '\n';
        const std::vector<std::string>& keys = windowKeys.at(phenotypes[p]);
        for (size_t w = 0; w < keys.size(); ++w) {
            // Uses .at on hlods, so it throws unless countHLods has already built the rows for
            // this phenotype and window.
            const auto& rows = hlods.at(p).at(w);
            text << "\tMarkers: " << keys[w] << '\n';
            if (!isWindowAnalysed(results.at(phenotypes[p]).at(keys[w]))) {
                text << '\t' << noPedigreeLeftMark << '\n';
                continue;
            }
            // The layout is an "Index" header line, an "Alpha" line, the numbered columns, then
            // one line per admixture proportion.
            text << std::string(10, ' ') << std::setw(10) << "Index" << '\n'
                 << std::setw(10) << "Alpha" << '\n'
                 << std::string(10, ' ');
            // One numbered column per evaluation, counted across all trait positions of the
            // window.
            for (size_t row = 1; row <= rows.size(); ++row) {
                text << std::setw(10) << row;
            }
            text << '\n' << std::fixed << std::setprecision(5);
            for (size_t k = 0; k < alphaLabels.size(); ++k) {
                text << std::setw(10) << alphaLabels[k];
                for (const auto& row : rows) {
                    // Column order is row order, and k picks the point of this proportion, since
                    // each row holds one point per alpha in alphaLabels order.
                    writeCell(text, row.at(k).hlod, 10, 5);
                }
                text << '\n';
            }
        }
    }
    return writeWhole(fileName, text.str());
}

bool Linkmap::writeHLodResultsByFamily(std::string baseName) {
    const std::string fileName = baseName + ".out";
    std::cout << "The LOD Scores: " << fileName;
    std::ostringstream text;
    text << welcome() << '\n'
         << pedigrees->getCommonHeader() << std::right << std::fixed << std::setprecision(5);
    for (const std::string& phenotype : phenotypes) {
        text << "Phenotype: " << phenotype << '\n';
        for (const std::string& key : windowKeys.at(phenotype)) {
            const std::vector<LinkmapLikelihoods*>& window = results.at(phenotype).at(key);
            // Counts every evaluation of the window so the number row matches the LOD cells
            // written below it.
            size_t rows = 0;
            for (const LinkmapLikelihoods* position : window) {
                rows += position->evaluations.size();
            }
            text << "\tMarkers: " << key << '\n';
            if (!isWindowAnalysed(window)) {
                text << '\t' << noPedigreeLeftMark << "\n\n";
                continue;
            }
            text << std::string(10, ' ') << std::setw(10) << "Index" << '\n'
                 << std::setw(10) << "Pedigreeid" << '\n'
                 << std::string(10, ' ');
            for (size_t row = 1; row <= rows; ++row) {
                text << std::setw(15) << row;
            }
            text << '\n';
            // The pedigree list comes from the first run's first evaluation; each line then gives
            // that pedigree's LOD at every evaluation of the window.
            for (const std::string& id :
                 pedigreeIdsInNumericOrder(*window.front()->evaluations.front())) {
                // Shows the pedigree id as given in the input rather than the internal one.
                text << std::setw(10) << pedigrees->getInputPedigreeId(id);
                for (const LinkmapLikelihoods* position : window) {
                    const FastlinkLikelihoods& reference = familyReference(window, *position);
                    for (const auto& evaluation : position->evaluations) {
                        // A left-out pedigree prints leftOutMark; any other missing LOD is passed
                        // to writeCell as an empty optional.
                        if (evaluation->isLeftOut(id)) {
                            text << std::setw(15) << leftOutMark;
                        } else {
                            writeCell(text, familyLod(id, *evaluation, reference), 15, 5);
                        }
                    }
                }
                text << '\n';
            }
            text << '\n';
        }
    }
    return writeWhole(fileName, text.str());
}
