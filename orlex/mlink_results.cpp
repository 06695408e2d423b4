// The result files of the two-point analyses: best LODs, LODs by family, the
// LOD table with its curves, and the heterogeneity grid with its charts.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "heterogeneity.h"
#include "mlink.h"
#include "orlex.h"
#include "pedigrees.h"
#include "postscript.h"
#include "utilities.h"

namespace {

// A row of the histogram charts: bars of markers in row order.
using Bars = std::vector<std::pair<std::string, double>>;

// Rows longer than this are split into pages of pageSlots slots.
constexpr size_t onePageBars = 100;
constexpr size_t pageSlots = 50;

// Worked case: 120 bars make three pages of 50 slots, the last holding bars 100 to 119 and 30
// fillers; exactly 100 bars stay on one page of 100 slots.
bool openResultFile(File& file, const std::string& name) {
    // Both the result of openFile and the later isOpen check must pass. Otherwise the caller gets
    // false before anything is written to the buffer.
    if (!file.openFile(name, "write") || !file.isOpen("write")) {
        std::cout << "Error: Unable to open " << name << " for writing" << std::endl;
        return false;
    }
    return true;
}

bool finishResultFile(File& file, const std::string& name) {
    // The text is only gathered in the output buffer until this call, so a failure here loses the
    // whole file. It gets its own Error line naming the file.
    if (!file.writeOutputBufferAndClose()) {
        std::cout << "Error: Unable to write " << name << std::endl;
        return false;
    }
    return true;
}

bool writeChart(PostScript& document, const std::string& name, bool curves) {
    // The "...failed" line continues the progress line the caller printed just before, which names
    // the chart file.
    const bool written = curves ? document.writeCurvePagesIntoPostScriptFile(name)
                                : document.writeHistogramPagesIntoPostScriptFile(name);
    if (!written) {
        std::cout << "...failed" << std::endl;
        std::cout << "Error: Unable to write " << name << std::endl;
    }
    return written;
}

std::string rowLabel(const std::vector<std::string>& phenotypes, size_t row) {
    // A row past the end of the phenotype list gets the label with an empty name rather than an
    // out-of-range read.
    return "Phenotype: " + (row < phenotypes.size() ? phenotypes[row] : std::string());
}

// An id in a column of ten, kept apart from its left neighbour when it fills the column.
void writeLabel(std::ostream& text, const std::string& id) {
    // Worked case: "1234" is right-aligned in ten columns, while a ten-character id is printed as
    // eleven characters with a leading space.
    text << std::setw(10) << (id.size() < 10 ? id : " " + id);
}

bool hasBlocks(const MLinkMarker* marker) {
    // A null marker, or one with no named likelihood blocks, is skipped by every writer below.
    return marker != nullptr && !marker->likelihoodsNames.empty();
}

// A marker with LOD scores to list: blocks, and a pedigree left in them.
bool hasLods(const MLinkMarker* marker) {
    return hasBlocks(marker) && marker->isAnalysed();
}

// The block keys of a marker in the order the files list them: from the
// second block on, then the engine's first block (theta 0.5) last.
std::vector<std::string> keysFirstBlockLast(const MLinkMarker& marker) {
    std::vector<std::string> keys = marker.getLikelihoodsNames();
    if (!keys.empty()) {
        // Names [k0, k1, k2] become [k1, k2, k0]; the empty check keeps begin() + 1 from passing
        // end().
        std::rotate(keys.begin(), keys.begin() + 1, keys.end());
    }
    return keys;
}

std::string chartTitle() {
    // The time is read anew at each call, and callers call it once per row or per page.
    return "Singlepoint Analysis       (" + current_time_and_date() + ")";
}

std::string chartInfoLine(const Pedigrees& store) {
    // The names are passed in a fixed order: map, pedigree, phenotype, model, then LINKAGE locus
    // file.
    return chartFileNames({store.mapFileName, store.pedigreeFileName, store.phenotypeFileName,
                           store.modelFileName, store.linkageLocusFileName});
}

// The value axis of the histograms from the scale value: whole LODs up to
// one above it, at least 3.
void setHistogramScale(PostScriptPage& page, double scale) {
    // Worked cases: scale 2.4 gives trunc 2 + 1 = 3 with ticks of 0.5; scale 4.7 gives 5 with
    // ticks of 1; a row of negative LODs with scale 0 still gets an axis up to 3.
    page.yMax = std::max(std::trunc(scale) + 1.0, 3.0);
    page.yTickStep = scale > 3.0 ? 1.0 : 0.5;
}

// Adds the pages of one row. The scale value takes in each page's bars
// before the page is made, so a caller that wants one scale for the row
// takes the row in first.
void addHistogramPages(PostScript& document, const Bars& bars, const std::string& subtitle,
                       const std::string& title, const std::string& infoLine, double& scale) {
    // A row of up to onePageBars bars fills one page exactly. An empty row makes no page at all,
    // because the loop below never runs.
    const size_t perPage =
        bars.size() <= onePageBars ? std::max<size_t>(bars.size(), 1) : pageSlots;
    for (size_t first = 0; first < bars.size(); first += perPage) {
        // The map takes the values by bar name and the vector keeps the row order. Two bars with
        // the same name keep only the later value in the map but appear twice in names.
        std::map<std::string, double> values;
        std::vector<std::string> names;
        for (size_t slot = first; slot < first + perPage; ++slot) {
            if (slot < bars.size()) {
                values[bars[slot].first] = bars[slot].second;
                names.push_back(bars[slot].first);
                scale = std::max(scale, bars[slot].second);
            } else if (bars.size() > onePageBars) {
                // Fills the last page so its bars keep the width of the others.
                const std::string filler = "@" + IntToString(static_cast<int>(slot));
                values[filler] = 0.0;
                names.push_back(filler);
            }
        }
        auto* page = new PostScriptPage();
        page->title = title;
        page->subtitle = subtitle;
        page->infoLine = infoLine;
        page->xAxisLabel = "Markers";
        page->yAxisLabel = "Lod Score";
        page->boxGap = 2;
        page->maxTicks = 100;
        page->yMin = 0.0;
        // This uses the scale after this page's bars have been taken in, so a page never cuts off
        // its own tallest bar.
        setHistogramScale(*page, scale);
        // The box count includes the fillers, so every page of a long row has pageSlots boxes.
        page->numberOfBoxes = static_cast<int>(names.size());
        page->setHistogramBoxNamesAndValues(values, names);
        document.addPostScriptPage(page);
    }
}

std::string subtitleSuffix(const std::string& kind, bool heterogeneity) {
    if (kind == "basic") {
        return heterogeneity ? "\t\t\t\tLinkage Analysis under heterogeneity"
                             : "\t\t\t\tLinkage Analysis";
    }
    if (kind == "nuclear") {
        return heterogeneity ? "\t\t\t\tLinkage Analysis for nuclear pedigrees under heterogeneity"
                             : "\t\t\t\tLinkage Analysis for nuclear pedigrees";
    }
    // Any other analysis kind gets a subtitle with no suffix.
    return "";
}

std::optional<double> pedigreeLod(const MLinkMarker& marker, const std::string& key,
                                  const std::string& pedigreeId) {
    const auto block = marker.likelihoods.find(key);
    if (block == marker.likelihoods.end()) {
        return std::nullopt;
    }
    const FastlinkLikelihood* record = block->second->getLikelihood(pedigreeId);
    return record != nullptr ? std::optional<double>(record->getLodScore()) : std::nullopt;
}

bool leftOutAt(const MLinkMarker& marker, const std::string& key, const std::string& pedigreeId) {
    // A missing block counts as not left out, so the caller goes on to pedigreeLod, which gives no
    // value for it.
    const auto block = marker.likelihoods.find(key);
    return block != marker.likelihoods.end() && block->second->isLeftOut(pedigreeId);
}

}  // namespace

std::string MLink::welcome() {
    return Orlex::welcome();
}

bool MLink::writeResultsFile(const std::string& baseName) {
    const std::string textName = baseName + ".out";
    const std::string chartName = baseName + ".ps";
    File file;
    if (!openResultFile(file, textName)) {
        return false;
    }
    std::cout << "The LOD Scores: " << textName << std::endl;
    if (results.empty()) {
        return false;
    }
    std::ostream& text = file.outputBuffer;
    text << welcome() << '\n' << pedigrees->getCommonHeader();
    PostScript document;
    bool chartsWritten = true;
    for (size_t p = 0; p < results.size(); ++p) {
        text << '\n' << rowLabel(selectedPhenotypes, p) << '\n';
        text << std::right << std::setw(20) << "Marker" << std::setw(13) << "LOD Score"
             << std::setw(13) << "Theta" << '\n';
        Bars bars;
        for (const MLinkMarker* marker : results[p]) {
            // A marker with no best block gets neither a table line nor a bar.
            const FastlinkLikelihoods* best =
                marker != nullptr ? marker->getLikelihoodWithMaxLodScore() : nullptr;
            if (best == nullptr) {
                continue;
            }
            text << std::setw(20) << marker->getIndex();
            // Neither a line of LOD 0 nor a bar of height 0.
            if (!marker->isAnalysed()) {
                text << "   " << noPedigreeLeftMark << '\n';
                continue;
            }
            // The width 13 matches the "LOD Score" and "Theta" header columns.
            writeCell(text, best->getLodScore(), 13, 6);
            writeCell(text, best->getRecombinationFraction(), 13, 6);
            text << '\n';
            bars.emplace_back(marker->getIndex(), best->getLodScore());
        }
        // One scale for the whole row.
        double scale = 0.0;
        for (const auto& bar : bars) {
            scale = std::max(scale, bar.second);
        }
        addHistogramPages(document, bars,
                          rowLabel(selectedPhenotypes, p) + subtitleSuffix(analysisType, false),
                          chartTitle(), chartInfoLine(*pedigrees), scale);
        std::cout << "The LOD Score histograms: " << chartName << std::endl;
        // The chart is written after each row with the pages of every row so far. writeChart sits
        // left of && so that it still runs after an earlier failure.
        chartsWritten = writeChart(document, chartName, false) && chartsWritten;
    }
    // finishResultFile comes first, so the text file is flushed even when a chart failed.
    return finishResultFile(file, textName) && chartsWritten;
}

// Writes, for each phenotype row and marker, a table of each pedigree's LOD at every theta block,
// with the blocks ordered as in keysFirstBlockLast.
bool MLink::writeResultsByFamilyFile(const std::string& baseName) {
    const std::string textName = baseName + ".out";
    File file;
    if (!openResultFile(file, textName)) {
        return false;
    }
    std::cout << "The LOD Scores: " << textName << std::endl;
    if (results.empty()) {
        std::cout << "...failed" << std::endl;
        return false;
    }
    std::ostream& text = file.outputBuffer;
    text << welcome() << '\n' << pedigrees->getCommonHeader();
    // A nuclear analysis adds the nuclear pedigree counts to the header, and four label columns to
    // each row instead of one.
    const bool nuclear = analysisType == "nuclear";
    if (nuclear) {
        text << "Nuclear Pedigree statistics\n"
             << "========================\n"
             << "  # pedigrees          : " << pedigrees->getNuclearPedigreeCount() << '\n'
             << "  # persons            : " << pedigrees->getNuclearPersonCount() << '\n';
    }
    for (size_t p = 0; p < results.size(); ++p) {
        text << '\n' << rowLabel(selectedPhenotypes, p) << '\n';
        for (const MLinkMarker* marker : results[p]) {
            if (!hasBlocks(marker)) {
                continue;
            }
            const std::vector<std::string> keys = keysFirstBlockLast(*marker);
            // A nuclear pedigree's number alone says nothing to the user:
            // its row names the whole pedigree and the couple too.
            const std::vector<std::string> labels =
                nuclear ? std::vector<std::string>{"Nuclear", "Pedigree", "Father", "Mother"}
                        : std::vector<std::string>{"Pedigreeid"};
            // Ten columns per label: 40 for nuclear rows and 10 otherwise, so "Theta" and the
            // block keys start past the label columns.
            const std::string labelSpace(10 * labels.size(), ' ');
            text << "Marker: " << marker->getIndex() << '\n';
            if (!marker->isAnalysed()) {
                text << noPedigreeLeftMark << "\n\n\n";
                continue;
            }
            text << labelSpace << std::right << std::setw(10) << "Theta" << '\n';
            for (const std::string& label : labels) {
                text << std::setw(10) << label;
            }
            text << '\n' << labelSpace;
            for (const std::string& key : keys) {
                text << std::setw(15) << key;
            }
            text << '\n';
            const FastlinkLikelihoods& firstBlock =
                *marker->likelihoods.at(marker->likelihoodsNames.front());
            for (const std::string& id : pedigreeIdsInNumericOrder(firstBlock)) {
                if (nuclear) {
                    const Pedigrees::NuclearOrigin* origin = pedigrees->getNuclearOrigin(id);
                    // When a pedigree has no recorded nuclear origin, its three origin cells show
                    // "?".
                    for (const std::string& cell : {id, origin != nullptr ? origin->pedigree : "?",
                                                    origin != nullptr ? origin->father : "?",
                                                    origin != nullptr ? origin->mother : "?"}) {
                        writeLabel(text, cell);
                    }
                } else {
                    const std::string original = pedigrees->getOrigPedigreeID(id);
                    // When no original pedigree id is recorded, the internal id is printed.
                    text << std::setw(10) << (original.empty() ? id : original);
                }
                for (const std::string& key : keys) {
                    // A left-out mark takes precedence over any LOD stored for that pedigree at
                    // that theta.
                    if (leftOutAt(*marker, key, id)) {
                        text << std::setw(15) << leftOutMark;
                    } else {
                        writeCell(text, pedigreeLod(*marker, key, id), 15, 5);
                    }
                }
                text << '\n';
            }
            text << "\n\n";
        }
    }
    const bool written = finishResultFile(file, textName);
    std::cout << std::endl;
    return written;
}

// Writes one theta's line of the curves table: a 20-wide cell per marker that passes hasLods, the
// same filter as the header row. A marker without this key gets 20 blanks so that later columns
// stay under their headers.
void MLink::writeEveryMarkersGivenLODScore(File* file, const std::vector<MLinkMarker*>& row,
                                           const std::string& thetaText) {
    std::ostream& text = file->outputBuffer;
    for (const MLinkMarker* marker : row) {
        if (!hasLods(marker)) {
            continue;
        }
        const auto block = marker->likelihoods.find(thetaText);
        if (block == marker->likelihoods.end()) {
            text << std::string(20, ' ');
            continue;
        }
        const double lod = block->second->getLodScore();
        // Zero and negative LODs in exponent form.
        if (lod < 1e-06) {
            text << std::scientific;
        } else {
            text << std::fixed;
        }
        text << std::setprecision(6) << std::setw(20) << lod;
    }
    // Restores fixed notation so the next line's theta is not printed in scientific form.
    text << std::fixed << '\n';
}

// Writes the curves table (theta rows by marker columns) for each phenotype row. With
// singlepointCurves it also writes one curve page per marker into a single .ps document.
bool MLink::writeAllLODScoresFile(const std::string& baseName) {
    const std::string textName = baseName + ".out";
    const std::string chartName = baseName + ".ps";
    File file;
    if (!openResultFile(file, textName)) {
        return false;
    }
    // The line is left open here and ended after every row is done.
    std::cout << "The LOD Scores for singlepoint curves: " << textName;
    PostScript document;
    document.showCentiMorganLabel = false;
    std::ostream& text = file.outputBuffer;
    text << welcome() << '\n' << pedigrees->getCommonHeader();
    for (size_t p = 0; p < results.size(); ++p) {
        const std::vector<MLinkMarker*>& row = results[p];
        text << rowLabel(selectedPhenotypes, p) << '\n';
        text << std::right << std::setw(20) << "Theta";
        // The highest best LOD of the row becomes the top of every curve page of that row.
        double scale = 0.0;
        const MLinkMarker* first = nullptr;
        for (const MLinkMarker* marker : row) {
            if (!hasLods(marker)) {
                continue;
            }
            // The first marker with LODs supplies the theta rows. Other markers are looked up by
            // the same key names and show blanks where a key is missing.
            first = first != nullptr ? first : marker;
            text << std::setw(20) << marker->getIndex();
            scale = std::max(scale, marker->getLikelihoodWithMaxLodScore()->getLodScore());
        }
        text << '\n';
        if (first != nullptr) {
            const std::vector<std::string> keys = keysFirstBlockLast(*first);
            for (const std::string& key : keys) {
                const double theta = first->likelihoods.at(key)->getRecombinationFraction();
                text << std::fixed << std::setprecision(2) << std::setw(20)
                     << changeValueLengthToTwo(theta);
                writeEveryMarkersGivenLODScore(&file, row, key);
            }
            text << '\n';
        }
        // The table has no column for them: a column of zeros would read as
        // "no linkage".
        for (const MLinkMarker* marker : row) {
            // These markers have blocks but no pedigree left, so they are absent from the columns
            // above.
            if (hasBlocks(marker) && !marker->isAnalysed()) {
                text << "Marker " << marker->getIndex() << ": " << noPedigreeLeftMark << '\n';
            }
        }
        if (!pedigrees->singlepointCurves) {
            continue;
        }
        for (const MLinkMarker* marker : row) {
            if (!hasLods(marker)) {
                continue;
            }
            auto* page = new PostScriptPage();
            page->xAxisLabel = "Theta";
            page->yAxisLabel = "Lod Score";
            page->title = chartTitle();
            page->subtitle = rowLabel(selectedPhenotypes, p) + "   Marker: " + marker->getIndex();
            page->infoLine = chartInfoLine(*pedigrees);
            page->xMin = 0.0;
            page->xMax = 0.5;
            page->yMin = -3.0;
            // Unlike the histograms, the top is not rounded and has no floor of 3.
            page->yMax = scale;
            for (const std::string& key : keysFirstBlockLast(*marker)) {
                const FastlinkLikelihoods& block = *marker->likelihoods.at(key);
                // The curve's floor: lower LODs would leave the chart.
                if (block.getLodScore() >= -3.0) {
                    page->curveXValues.push_back(
                        changeValueLengthToTwo(block.getRecombinationFraction()));
                    page->curveYValues.push_back(block.getLodScore());
                }
            }
            document.addPostScriptPage(page);
        }
    }
    std::cout << std::endl;
    bool chartWritten = true;
    // Without curves no chart is written and chartWritten stays true.
    if (pedigrees->singlepointCurves) {
        std::cout << "The LOD Score curves: " << chartName;
        chartWritten = writeChart(document, chartName, true);
        if (chartWritten) {
            std::cout << std::endl;
        }
    }
    // finishResultFile is evaluated first, so the text is written even when the chart failed.
    return finishResultFile(file, textName) && chartWritten;
}

// Writes one grid per phenotype and marker: thetaLabels rows by alphaLabels columns, with each
// cell taken from hlodGrid at that theta and admixture proportion.
bool MLink::writeHLodFile(const std::string& baseName) {
    const std::string textName = baseName + ".out";
    File file;
    if (!openResultFile(file, textName)) {
        return false;
    }
    std::cout << (analysisType == "nuclear"
                      ? "Component nuclear pedigree LOD Scores under heterogeneity: "
                      : "The LOD Scores under heterogeneity: ")
              << textName << std::endl;
    std::ostream& text = file.outputBuffer;
    text << welcome() << '\n' << pedigrees->getCommonHeader();
    // Stops at the shortest of the three parallel lists, so a phenotype missing from any of them
    // is not written.
    for (size_t p = 0; p < hlodPhenotypes.size() && p < hlodGrid.size() && p < results.size();
         ++p) {
        text << "Phenotype: " << hlodPhenotypes[p] << '\n';
        for (size_t m = 0; m < hlodGrid[p].size(); ++m) {
            const std::vector<std::vector<MLinkHLod>>& grid = hlodGrid[p][m];
            // A marker without a grid, or one beyond its results row, is skipped without a line.
            if (grid.empty() || m >= results[p].size()) {
                continue;
            }
            text << "\tMarker: " << results[p][m]->getIndex() << '\n';
            if (!results[p][m]->isAnalysed()) {
                text << '\t' << noPedigreeLeftMark << "\n\n";
                continue;
            }
            // The columns are the admixture proportions, the rows the thetas.
            text << std::string(10, ' ') << std::right << std::setw(10) << "Alpha" << '\n';
            text << std::setw(10) << "Theta" << '\n';
            text << std::string(10, ' ');
            for (const std::string& label : alphaLabels) {
                text << std::setw(10) << label;
            }
            text << '\n';
            for (size_t t = 0; t < thetaLabels.size(); ++t) {
                text << std::setw(10) << thetaLabels[t];
                for (int k = 0; k < admixtureProportionCount; ++k) {
                    // Cells outside the grid are written from an empty optional rather than read
                    // out of range.
                    const bool present = t < grid.size() && static_cast<size_t>(k) < grid[t].size();
                    writeCell(text, present ? std::optional<double>(grid[t][k].hlod) : std::nullopt,
                              10, 5);
                }
                text << '\n';
            }
            text << '\n';
        }
        text << '\n';
    }
    std::cout << std::endl;
    return finishResultFile(file, textName);
}

// Draws one histogram row per phenotype from each marker's best HLOD, for markers that pass
// hasLods.
bool MLink::writeHLodPostscript(const std::string& baseName) {
    const std::string chartName = baseName + ".ps";
    PostScript document;
    // One scale for the whole document, growing with the rows.
    double scale = 0.0;
    // Because scale is passed by reference and only grows, a later row's pages never have a lower
    // axis than earlier ones.
    for (size_t p = 0; p < bestHlods.size() && p < results.size(); ++p) {
        Bars bars;
        for (size_t m = 0; m < bestHlods[p].size() && m < results[p].size(); ++m) {
            // bestHlods and results are read with the same indices, so bestHlods[p][m] belongs to
            // marker results[p][m].
            if (hasLods(results[p][m])) {
                bars.emplace_back(results[p][m]->getIndex(), bestHlods[p][m].hlod);
            }
        }
        const std::string label = p < hlodPhenotypes.size() ? hlodPhenotypes[p] : "";
        addHistogramPages(document, bars,
                          "Phenotype: " + label + subtitleSuffix(analysisType, true), chartTitle(),
                          chartInfoLine(*pedigrees), scale);
    }
    if (analysisType == "basic") {
        std::cout << "The LOD Scores under heterogeneity histograms: ";
    } else if (analysisType == "nuclear") {
        std::cout << "Component nuclear pedigree LOD Scores under heterogeneity histograms: ";
    } else {
        std::cout << "Writing Linkage Analysis histograms into ";
    }
    std::cout << chartName << std::endl;
    return writeChart(document, chartName, false);
}
