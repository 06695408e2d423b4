// The maximisation of the likelihood of the hypothesis the engine's
// datafile asks for, staged over the hypotheses nested in it.
#pragma once

#include <vector>

#include "engine_exchange.h"
#include "local_search.h"

// The optimum of the datafile's hypothesis, each hypothesis nested in it
// maximised first or, where an earlier run found its optimum, taken from
// the seeds. Its evaluations and iterations are those of all the searches.
engine_search::Outcome maximiseNested(engine_search::EnginePoint start, std::vector<double> lower,
                                      std::vector<double> upper, std::vector<bool> varies,
                                      const std::vector<NestedOptimum>& seeds);
