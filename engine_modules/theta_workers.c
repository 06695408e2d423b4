/* The recombination fractions of an MLINK run, spread over forked worker
 * processes (mlinkorlex -w N).
 *
 * Each pass of MLINK's loop over a datafile line's recombination fractions
 * is one likelihood evaluation whose block of outfile.dat, stream.dat and
 * console text stands on its own: every LOD in it is measured from the
 * unlinked evaluation that ran before the loop, and nothing else that a
 * pass computes is read by the passes after it. Only which routines a pass
 * takes depends on the passes before it (a pass at theta 0 makes the next
 * pass redo the zero checks), and that bookkeeping costs nothing to replay
 * without evaluating. So the loop's passes are cut into consecutive shares,
 * one per process, the parent's first: every worker is forked after the
 * unlinked evaluation, replays the bookkeeping of the passes before its
 * share, stepping the theta exactly as the loop does (so every theta is
 * the serial run's to the last bit), and writes its blocks into anonymous
 * files of its own. The parent evaluates its share into the real files,
 * then appends each worker's files in turn, so that the files and the
 * console are the serial run's byte for byte.
 *
 * A worker that cannot be forked leaves the run with fewer processes, down
 * to the engine's own loop. A worker that dies ends the run with an error
 * and a non-zero status; workers die with the parent. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "commondefs.h"
#include "gemdefs.h"
#include "mldefs.h"
#ifndef LESSMEMORY
#include "moddefs.h"
#endif

#include "forked_workers.h"
#include "theta_workers.h"

extern void iterpeds();
extern void checkzero();
extern void recombination();
extern boolean zerotest(double);

/* A datafile line with more passes than this is left to the engine's own
 * loop: one with a zero or backward increment never ends there either. */
#define MOST_PASSES 100000

enum { OUTFILE_COPY, STREAM_COPY, CONSOLE_COPY, COPIES };

typedef struct Worker {
    pid_t pid;
    int files[COPIES];
    int first, count; /* its share of the loop's passes */
    double cpu;
} Worker;

static int requested = 1;

int theta_workers_option(const char* text) {
    return read_worker_count("mlink", text, MOST_PASSES, &requested);
}

static double* theta(void) {
    return &maletheta->theta[which - 1];
}

/* The loop's step from one pass to the next. */
static void next_theta(void) {
    *theta() += inc;
    if (zerotest(*theta()))
        *theta() = 0.0;
}

/* The passes of the line in work, or 0 where the loop is left to the
 * engine: a pass at theta 0.5 resets the reference that the later passes'
 * LODs are measured from, so its line runs in one process. */
static int pass_count(void) {
    const double start = *theta();
    int count = 0, shareable = inc > 0.0;
    while (shareable && *theta() <= finish) {
        shareable = *theta() != 0.5 && ++count < MOST_PASSES;
        next_theta();
    }
    *theta() = start;
    return shareable ? count : 0;
}

/* A pass as the engine's loop makes it. */
static void evaluate(void) {
    iterpeds();
    ensureWrite(outfile);
    ensureWrite(stream);
    next_theta();
}

/* A pass made by another process: its bookkeeping without its evaluation. */
static void pass_over(void) {
    recombination();
    checkzero();
    firsttime = false;
    next_theta();
}

static double cpu_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}

static void close_files(Worker* worker) {
    close_descriptors(worker->files, COPIES);
}

/* In the worker: its share, into its own files. */
static void serve(const Worker* worker) {
    FILE* const out = fdopen(worker->files[OUTFILE_COPY], "w");
    FILE* const copy = fdopen(worker->files[STREAM_COPY], "w");
    int k;
    if (out == NULL || copy == NULL || dup2(worker->files[CONSOLE_COPY], STDOUT_FILENO) < 0)
        _exit(EXIT_FAILURE);
    outfile = out;
    if (stream != NULL)
        stream = copy;
    for (k = 0; k < worker->first; k++)
        pass_over();
    for (k = 0; k < worker->count; k++)
        evaluate();
    if (fflush(stdout) != 0 || ferror(stdout) || fclose(out) != 0 || fclose(copy) != 0)
        _exit(EXIT_FAILURE);
    _exit(EXIT_SUCCESS);
}

/* Starts the worker; 0 when the system refuses a file or the process. */
static int start_worker(Worker* worker, pid_t parent) {
    if (!open_unnamed_files(worker->files, COPIES, COPIES))
        return 0;
    worker->pid = fork();
    if (worker->pid < 0) {
        close_files(worker);
        return 0;
    }
    if (worker->pid == 0) {
        /* Never outlive the parent, even when it is killed. */
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(EXIT_FAILURE);
        serve(worker);
    }
    return 1;
}

static void stop_workers(Worker* workers, int count) {
    int w;
    for (w = 0; w < count; w++) {
        kill(workers[w].pid, SIGKILL);
        while (waitpid(workers[w].pid, NULL, 0) < 0 && errno == EINTR)
            ;
        close_files(&workers[w]);
    }
}

/* Deals the passes in consecutive shares, the parent's (`parent`) first,
 * and starts a worker for every other share; the count of processes that
 * run, 1 when not even one worker could start. */
static int start_workers(Worker* workers, int processes, int passes, int* parent_share) {
    const pid_t parent = getpid();
    int p, first = 0;
    for (p = 0; p < processes; p++) {
        const int share = passes / processes + (p < passes % processes);
        if (p == 0) {
            *parent_share = share;
        } else {
            Worker* const worker = &workers[p - 1];
            worker->first = first;
            worker->count = share;
            if (!start_worker(worker, parent)) {
                stop_workers(workers, p - 1);
                return p;
            }
        }
        first += share;
    }
    return processes;
}

static int copy_into(int from, FILE* to) {
    char buffer[1 << 16];
    off_t at = 0;
    ssize_t got;
    while ((got = pread(from, buffer, sizeof buffer, at)) > 0) {
        if (fwrite(buffer, 1, (size_t)got, to) != (size_t)got)
            return 0;
        at += got;
    }
    return got == 0;
}

static void fail(const char* what) {
    fprintf(stderr, "mlink: %s\n", what);
    exit(EXIT_FAILURE);
}

/* Waits for the worker's share and takes its blocks into the run's files
 * and console; a worker that failed ends the run. */
static void gather(Worker* workers, int count, int w) {
    Worker* const worker = &workers[w];
    char message[200];
    struct rusage usage;
    int status = 0;
    while (wait4(worker->pid, &status, 0, &usage) < 0 && errno == EINTR)
        ;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFSIGNALED(status))
            snprintf(message, sizeof message,
                     "engine worker %d (process %ld) was killed by signal %d; no result is written",
                     w + 1, (long)worker->pid, WTERMSIG(status));
        else
            snprintf(message, sizeof message,
                     "engine worker %d (process %ld) stopped with status %d; no result is written",
                     w + 1, (long)worker->pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        close_files(worker);
        stop_workers(workers + w + 1, count - w - 1);
        fail(message);
    }
    worker->cpu = (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec +
                  (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
    fflush(stdout);
    if (!copy_into(worker->files[OUTFILE_COPY], outfile) ||
        (stream != NULL && !copy_into(worker->files[STREAM_COPY], stream)) ||
        !copy_into(worker->files[CONSOLE_COPY], stdout)) {
        close_files(worker);
        stop_workers(workers + w + 1, count - w - 1);
        fail("cannot take an engine worker's results into the run's files");
    }
    close_files(worker);
    ensureWrite(outfile);
    ensureWrite(stream);
}

/* For benches, where MLINK_WORKER_STATS names a file: the CPU of every
 * process of the loop summed, and the busiest process's. */
static void write_stats(int processes, double parent_cpu, const Worker* workers) {
    double all = parent_cpu, busiest = parent_cpu;
    int w;
    for (w = 0; w < processes - 1; w++) {
        all += workers[w].cpu;
        if (workers[w].cpu > busiest)
            busiest = workers[w].cpu;
    }
    append_worker_stats("MLINK_WORKER_STATS", processes, all, busiest);
}

int theta_workers_loop(void) {
    const int passes = pass_count();
    int processes = requested < passes ? requested : passes;
    int parent_share = 0, k, w;
    Worker* workers;
    double cpu;
    if (processes < 2)
        return 0;
    workers = calloc((size_t)processes - 1, sizeof *workers);
    if (workers == NULL)
        return 0;
    /* Whatever waits in a buffer would be written by every worker too. */
    fflush(NULL);
    while (processes >= 2) {
        const int started = start_workers(workers, processes, passes, &parent_share);
        if (started == processes)
            break;
        processes = started;
    }
    if (processes < 2) {
        free(workers);
        return 0;
    }
    cpu = cpu_seconds();
    for (k = 0; k < parent_share; k++)
        evaluate();
    cpu = cpu_seconds() - cpu;
    for (w = 0; w < processes - 1; w++) {
        gather(workers, processes - 1, w);
        for (k = 0; k < workers[w].count; k++)
            pass_over();
    }
    write_stats(processes, cpu, workers);
    free(workers);
    return 1;
}
