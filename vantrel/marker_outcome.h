// What one marker's hypothesis runs leave in the results of a phenotype and
// model: written by a job that ran them side by side, in a process of its
// own, and taken into the run's results in marker order.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ilink_likelihoods.h"

struct MarkerOutcome {
    // The runs added to the results, each with its hypothesis (0 for H0 to
    // 3 for H3), in the order added.
    std::vector<std::pair<int, const Likelihoods*>> added;
    // The list of unanalysed markers the marker joined: "mendel",
    // "impossible" or "" for none.
    std::string listedAs;
    // Whether the marker got all four runs and its allele statistics.
    bool complete = false;
};

// The outcome as text, every number exactly as held.
std::string outcomeText(const MarkerOutcome& outcome);

// The same outcome read back from outcomeText: the runs, made anew, in
// `runs` (hypothesis and run, in the order added), the rest in `outcome`
// (whose `added` stays empty). False when the text is not such a text.
bool readOutcomeText(const std::string& text, MarkerOutcome& outcome,
                     std::vector<std::pair<int, std::unique_ptr<Likelihoods>>>& runs);
