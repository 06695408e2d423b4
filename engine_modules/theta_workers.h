/* The recombination fractions of an MLINK run spread over forked worker
 * processes (mlinkorlex -w N). Compiled into the MLINK builds from
 * theta_workers.c against the engine's own headers. */
#ifndef ENGINE_MODULES_THETA_WORKERS_H
#define ENGINE_MODULES_THETA_WORKERS_H

/* The -w switch's value: 1 when it is a whole number of at least 1 (the
 * count is then kept), 0 otherwise. */
int theta_workers_option(const char* text);

/* Evaluates every recombination fraction of the datafile line in work,
 * from the current one up to the finishing value, leaving the files, the
 * console and the theta as the engine's own loop would, and returns 1,
 * when workers were asked for and the line has work for them; returns 0
 * and touches nothing otherwise, so the caller runs its own loop. */
int theta_workers_loop(void);

#endif
