// The engine entry point that maximises the ILINK likelihood through the
// optimiser bridge, each hypothesis after those nested in it; the searches
// it runs are in local_search.h.
#pragma once

#include "local_search.h"

extern "C" {
// Set by the engine's option parser when the -n switch asks for this search
// instead of the engine's own optimiser.
extern int nomad_requested;

// Maximises the likelihood over the iterated parameters, stores the best
// point as the engine's solution and leaves the engine's state there. Ends
// the process with status 1 when no admissible point is found.
void nomad_maximise(void);
}
