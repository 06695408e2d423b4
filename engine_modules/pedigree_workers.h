/* The pedigrees of each likelihood evaluation spread over forked worker
 * processes (ilinkvant -w N). Compiled into the engine from
 * pedigree_workers.c against the engine's own headers; this header is what
 * the C++ modules and the engine's likelihood routine see of it. */
#ifndef ENGINE_MODULES_PEDIGREE_WORKERS_H
#define ENGINE_MODULES_PEDIGREE_WORKERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The -w switch's value: 1 when it is a whole number of at least 1 (the
 * count is then kept), 0 otherwise. */
int pedigree_workers_option(const char* text);

/* Evaluates every pedigree at the engine's current parameters, filling
 * likebyped and returning their sum in pedigree order, when workers were
 * asked for; returns 0 and touches nothing otherwise, so the caller runs
 * its own serial loop. */
int pedigree_workers_evaluate(double* total);

/* Asked by the likelihood routine before each pass over a looped
 * pedigree's loop-breaker genotypes (numbered from 0): 0 when the pass
 * belongs to another process. */
int loop_pass_wanted(int pass);

/* Told by the likelihood routine of each pass it summed: the pass's
 * likelihood and its count of scalings. */
void loop_pass_done(int pass, double value, int scalings);

#ifdef __cplusplus
}
#endif

#endif
