// The summary file: per phenotype, the best two-point LOD score of every
// marker (whole and component nuclear pedigrees) and the haplotype-relative-
// risk p-values of every marker.
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <optional>

#include "file.h"
#include "marker_map.h"
#include "orlex.h"

// The position of the named marker's record in a row of two-point results.
static std::optional<std::size_t> positionOf(const std::vector<MLinkMarker*>& row,
                                             const std::string& name) {
    // A linear search that skips null records. With duplicate names the first match wins, and an
    // absent name gives nullopt rather than an index past the end of the row.
    const auto found = std::find_if(row.begin(), row.end(), [&name](const MLinkMarker* record) {
        return record != nullptr && record->getIndex() == name;
    });
    return found == row.end() ? std::nullopt : std::optional<std::size_t>(found - row.begin());
}

static const MLinkMarker* markerNamed(const std::vector<MLinkMarker*>& row,
                                      const std::string& name) {
    const std::optional<std::size_t> position = positionOf(row, name);
    // The position never points at a null record, because positionOf skips those. A null result
    // therefore means only that the name is absent from the row.
    return position ? row[*position] : nullptr;
}

// Under a table that lists markers not analysed: how many there are.
static void writeNotAnalysedCount(std::ostream& out, int count,
                                  const char* label = "Markers not analysed: ") {
    // A zero count writes nothing, so a table in which every marker was analysed ends without a
    // count line.
    if (count > 0) {
        out << label << count << "\n";
    }
}

// The LOD and theta columns of a marker's best point; a marker with no
// pedigree left has none, and says so across both.
static void writeBestPoint(std::ostream& out, const MLinkMarker& record) {
    if (!record.isAnalysed()) {
        // The cell is 23 wide, the LOD column's 13 plus theta's 10, so the text spans both
        // columns.
        out << std::setw(23) << notAnalysedCell;
        return;
    }
    // Callers check that the best likelihood exists before calling, so this dereference depends on
    // that check having been made.
    const FastlinkLikelihoods& best = *record.getLikelihoodWithMaxLodScore();
    out << std::setw(13) << std::setprecision(6) << best.getLodScore() << std::setw(10)
        << std::setprecision(2) << best.getRecombinationFraction();
}

static const char* const noPedigreeLeftCount =
    "Markers not analysed (no pedigree left: the likelihood of every pedigree is zero): ";
static const char* const noNuclearPedigreeLeftCount =
    "Markers not analysed in the nuclear pedigrees (no nuclear pedigree left): ";

static void writeLodHomTable(std::ostream& out, const std::vector<MLinkMarker*>& row,
                             const std::vector<MLinkMarker*>* nuclearRow, bool nuclear) {
    out << std::setw(20) << "Marker" << std::setw(13) << "LodHom" << std::setw(10) << "Theta";
    if (nuclear) {
        out << std::setw(13) << "NucLodHom" << std::setw(10) << "Theta";
    }
    out << "\n";
    int notAnalysed = 0;
    int nuclearNotAnalysed = 0;
    for (const MLinkMarker* record : row) {
        // A record with no best point is left out of the table altogether. It is also not counted
        // among the markers not analysed.
        if (record == nullptr || record->getLikelihoodWithMaxLodScore() == nullptr) {
            continue;
        }
        out << std::setw(20) << record->getIndex();
        writeBestPoint(out, *record);
        notAnalysed += record->isAnalysed() ? 0 : 1;
        // The nuclear result of the same marker, wherever it stands in its row.
        const MLinkMarker* nuclearRecord =
            nuclearRow != nullptr ? markerNamed(*nuclearRow, record->getIndex()) : nullptr;
        // When the nuclear record is absent or has no best point, the line ends after the theta
        // column and leaves the nuclear columns blank.
        if (nuclearRecord != nullptr && nuclearRecord->getLikelihoodWithMaxLodScore() != nullptr) {
            writeBestPoint(out, *nuclearRecord);
            nuclearNotAnalysed += nuclearRecord->isAnalysed() ? 0 : 1;
        }
        out << "\n";
    }
    writeNotAnalysedCount(out, notAnalysed, noPedigreeLeftCount);
    writeNotAnalysedCount(out, nuclearNotAnalysed, noNuclearPedigreeLeftCount);
    out << "\n\n";
}

static void writeHLod(std::ostream& out, const MLinkHLod& best, const MLinkMarker& record) {
    if (!record.isAnalysed()) {
        // The cell is 33 wide, covering the three columns of 13, 10 and 10.
        out << std::setw(33) << notAnalysedCell;
        return;
    }
    out << std::setw(13) << std::setprecision(6) << best.hlod << std::setprecision(2)
        << std::setw(10) << best.theta << std::setw(10) << best.alpha;
}

// The best heterogeneity point of every marker of row i, and of the same
// marker in the nuclear analysis.
static void writeLodHetTable(std::ostream& out, const MLink& basic, const MLink* nuclear,
                             std::size_t i, bool nuclearAnalysis) {
    out << std::setw(20) << "Marker" << std::setw(13) << "LodHet" << std::setw(10) << "Theta"
        << std::setw(10) << "Alpha";
    if (nuclearAnalysis) {
        out << std::setw(13) << "NucLodHet" << std::setw(10) << "Theta" << std::setw(10) << "Alpha";
    }
    out << "\n";
    // With no heterogeneity results for row i, only the header is written and the table is left
    // without marker lines.
    if (i >= basic.bestHlods.size()) {
        return;
    }
    const std::vector<MLinkMarker*>& row = basic.results[i];
    // The bestHlods row and the results row are read in step by the same index k. The loop stops
    // at the shorter of the two.
    for (std::size_t k = 0; k < basic.bestHlods[i].size() && k < row.size(); ++k) {
        if (row[k] == nullptr) {
            continue;
        }
        out << std::setw(20) << row[k]->getIndex();
        writeHLod(out, basic.bestHlods[i][k], *row[k]);
        if (nuclear != nullptr && i < nuclear->results.size() && i < nuclear->bestHlods.size()) {
            const std::optional<std::size_t> position =
                positionOf(nuclear->results[i], row[k]->getIndex());
            // The position is found in the nuclear results row but indexes the nuclear bestHlods
            // row. The bound check covers a bestHlods row that is shorter than its results row.
            if (position && *position < nuclear->bestHlods[i].size()) {
                writeHLod(out, nuclear->bestHlods[i][*position], *nuclear->results[i][*position]);
            }
        }
        out << "\n";
    }
}

static void writeLinkagePart(std::ostream& out, const MLink& basic, const MLink* nuclear,
                             bool nuclearAnalysis, bool hlodAnalysis) {
    out << "Parametric Linkage analysis summary - All on Lod Score Scale\n\n";
    // Phenotype headings are written only when there is exactly one result row per selected
    // phenotype. Otherwise the tables follow one another unnamed, because no row can be matched to
    // a phenotype.
    const bool phenotypeRows = basic.results.size() == basic.selectedPhenotypes.size();
    for (std::size_t i = 0; i < basic.results.size(); ++i) {
        if (phenotypeRows) {
            out << "Phenotype: " << basic.selectedPhenotypes[i] << "\n\n";
        }
        const std::vector<MLinkMarker*>* nuclearRow =
            nuclear != nullptr && i < nuclear->results.size() ? &nuclear->results[i] : nullptr;
        writeLodHomTable(out, basic.results[i], nuclearRow, nuclearAnalysis);
        if (hlodAnalysis) {
            writeLodHetTable(out, basic, nuclear, i, nuclearAnalysis);
        }
    }
}

static void writeAssociationPart(std::ostream& out, const Hrr& hrr, const MarkerMap& map) {
    out << "\n\nAssociation analysis summary - results are p-values\n\n";
    for (const std::string& phenotype : hrr.phenotypeNames) {
        out << "Phenotype: " << phenotype << "\n\n"
            << "Halplotype Relative Risk\n";
        out << std::setw(20) << "Marker" << std::setw(15) << "Allele-based" << std::setw(15)
            << "Allele-based" << std::setw(15) << "Genotype-based" << std::setw(15)
            << "Genotype-based"
            << "\n"
            << std::setw(20) << "" << std::setw(15) << "randomized" << std::setw(15)
            << "theoretical" << std::setw(15) << "randomized" << std::setw(15) << "theoretical"
            << "\n";
        const auto found = hrr.phenotypes.find(phenotype);
        // A phenotype named in phenotypeNames but missing from the phenotypes map still gets its
        // heading and column headers, with no marker lines under them.
        if (found != hrr.phenotypes.end()) {
            const HrrPhenotype& results = *found->second;
            int notAnalysed = 0;
            for (const std::string& index : results.getHrrMarkerNames()) {
                const HrrMarker& record = *results.getHrrMarker(index);
                // The printed name comes from the marker map through markerIndex, not from the key
                // that found the record.
                out << std::setw(20) << map.getMarkerName(record.markerIndex);
                if (!record.analysed()) {
                    // An unanalysed marker gets the explanation text in place of its four p-values
                    // and still counts toward the line under the table.
                    out << "   " << hrrNotAnalysedText << "\n";
                    ++notAnalysed;
                    continue;
                }
                out << hrrPValueField(record.alleleRandomizedPValue)
                    << hrrPValueField(record.alleleTheoreticalPValue)
                    << hrrPValueField(record.genotypeRandomizedPValue)
                    << hrrPValueField(record.genotypeTheoreticalPValue) << "\n";
            }
            writeNotAnalysedCount(out, notAnalysed);
        }
        out << "\n\n";
    }
}

bool Orlex::writeSummaryFile(const std::string& name) {
    // For example, the name "orlex_summary" gives the file "orlex_summary.out".
    const std::string fileName = name + ".out";
    File file;
    if (!file.openFile(fileName, "write")) {
        std::cout << "\nError: Unable to open " << fileName << " for writing" << std::endl;
        return false;
    }
    // Whole lines around the writing, which may add a line naming a full disk.
    std::cout << "\nSummary file: " << fileName << std::endl;
    std::ostream& out = file.outputBuffer;
    // std::right and std::fixed are set once and hold for every table below. Each field then sets
    // only its width and precision, so fixed precision 6 prints LODs with six decimals and
    // precision 2 prints theta and alpha with two.
    out << std::right << std::fixed << welcome() << "\n" << pedigrees->getCommonHeader();
    // Each part is written only when its analysis object exists. An association-only run therefore
    // gets the banner, the common header and the association part alone.
    if (basicMLink != nullptr) {
        writeLinkagePart(out, *basicMLink, nuclearMLink.get(), nuclearAnalysis, hlodAnalysis);
    }
    if (hrr != nullptr) {
        writeAssociationPart(out, *hrr, *pedigrees->getMarkerMap());
    }
    // The text is buffered until this call, so a failure to write the file's contents shows up
    // here rather than at the open.
    if (!file.writeOutputBufferAndClose()) {
        std::cout << "Error: Unable to write " << fileName << std::endl;
        return false;
    }
    return true;
}
