/* UNKNOWN's first pass over the pedigrees shared out over forked worker
 * processes (unknownorlex -w N). Compiled into the orlex UNKNOWN build from
 * unknown_workers.c against the engine's own headers. */
#ifndef ENGINE_MODULES_UNKNOWN_WORKERS_H
#define ENGINE_MODULES_UNKNOWN_WORKERS_H

#include <stdio.h>

/* The -w switch's value: 1 when it is a whole number of at least 1 (the
 * count is then kept), 0 otherwise. */
int unknown_workers_option(const char* text);

/* Called where the pass is about to read its first pedigree, with the
 * pedigree file open and its first pedigree number in *newped, the pass's
 * output files (any of them may be NULL) and the count of pedigrees the
 * file holds. With workers asked for, the workers evaluate the pedigrees,
 * and this process takes their files and console text back in pedigree
 * order into its own, exactly as the pass itself writes them; it then runs
 * the loop once more without evaluating (unknown_workers_mine says 0 to
 * every pedigree), its console text discarded, so that it leaves the
 * pass's state behind. A worker runs the loop on a pedigree file of its
 * own. Without workers nothing changes. A failed worker ends the run as the
 * pass would have ended at its pedigree: the pedigrees before it, then its
 * own text, then the worker's status. */
void unknown_workers_share(FILE** pedfile, const char* pedfilename, long* newped, int pedigrees,
                           FILE** files[], int file_count);

/* Whether this process evaluates and writes pedigree `ped` (1 for the
 * first); one that does not only reads it. Always 1 without workers. */
int unknown_workers_mine(int ped);

/* After pedigree `ped` has been evaluated: the worker's record of it, and
 * its next pedigree. */
void unknown_workers_done(int ped);

/* After the loop: a worker ends; this process has its console back. */
void unknown_workers_end(void);

#endif
