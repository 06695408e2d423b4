/* UNKNOWN's first pass over the pedigrees, spread over forked worker
 * processes (unknownorlex -w N).
 *
 * That pass (genotype elimination for speedfile.dat) is nearly all of
 * UNKNOWN's time, and each of its pedigrees stands on its own: what a
 * pedigree writes to the console and to the pass's files depends only on
 * the pedigree and on how many persons came before it, which reading the
 * earlier pedigrees counts without evaluating them. So the workers take the
 * pedigrees one at a time from a shared counter, the costly ones then
 * finishing beside many cheap ones; each reads the whole pedigree file on
 * its own, evaluates the pedigrees it took, reads past the others, and
 * writes everything into unnamed files of its own, noting where each of
 * its pedigrees starts and ends in them. This process evaluates nothing:
 * it waits for the workers and copies every pedigree's text, in pedigree
 * order, into the real console and files, so that they are the pass's own
 * byte for byte. The later passes run in this process as before.
 *
 * A pedigree whose worker failed ends the run there, as the pass itself
 * would have ended: the pedigrees before it, then its own text, then the
 * worker's status. A worker killed by a signal ends the run with an error
 * and a non-zero status. Workers die with this process. Where no worker
 * can be started, the pass runs here as it always did. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forked_workers.h"
#include "unknown_workers.h"

extern int P_eof(FILE* f);

/* A count beyond the pedigrees of any study the engine takes. */
#define MOST_WORKERS 4096

/* A worker's streams: its console, its error output, then the pass's files. */
enum { CONSOLE, ERRORS, FIRST_FILE, MOST_STREAMS = FIRST_FILE + 8 };

/* Where a pedigree stands. */
enum { UNCLAIMED, CLAIMED, STARTED, DONE };

typedef struct Record {
    int state;
    int owner;
    off_t start[MOST_STREAMS];
    off_t end[MOST_STREAMS];
} Record;

/* Shared by this process and every worker. */
typedef struct Shared {
    int next; /* the next pedigree to take */
    int capacity;
    Record records[];
} Shared;

typedef struct Worker {
    pid_t pid;
    int files[MOST_STREAMS];
    int ended;
    int status;
    double cpu;
} Worker;

static int requested = 1;
static Shared* shared = NULL;
static size_t shared_size = 0;
static Worker* workers = NULL;
static int worker_count = 0;
static int streams = 0;
static FILE** pass_files[MOST_STREAMS];
/* In a worker: its number and the pedigree it took. */
enum { SERIAL = -1, REPLAY = -2 };
static int me = SERIAL;
static int taken = 0;
/* While this process reads the pass over again: its console. */
static int saved_console[2] = {-1, -1};

int unknown_workers_option(const char* text) {
    return read_worker_count("unknown", text, MOST_WORKERS, &requested);
}

static Record* record(int ped) {
    return ped >= 1 && ped <= shared->capacity ? &shared->records[ped - 1] : NULL;
}

static void close_files(Worker* worker) {
    close_descriptors(worker->files, MOST_STREAMS);
}

/* ---- in a worker ---- */

static FILE* stream_of(int s) {
    if (s == CONSOLE)
        return stdout;
    if (s == ERRORS)
        return stderr;
    return *pass_files[s - FIRST_FILE];
}

/* Everything written so far into the worker's files, and where each ends. */
static void note_offsets(off_t* offsets) {
    int s;
    for (s = 0; s < streams; s++) {
        FILE* const stream = stream_of(s);
        if (stream != NULL && fflush(stream) != 0)
            _exit(EXIT_FAILURE);
        offsets[s] = lseek(workers[me].files[s], 0, SEEK_CUR);
    }
}

static void take_next(void) {
    Record* taken_record;
    taken = __atomic_fetch_add(&shared->next, 1, __ATOMIC_SEQ_CST);
    taken_record = record(taken);
    if (taken_record != NULL) {
        taken_record->owner = me;
        __atomic_store_n(&taken_record->state, CLAIMED, __ATOMIC_RELEASE);
    }
}

/* The pedigree file opened afresh at its first pedigree, since a file
 * offset shared with the other processes would move under every reader. */
static int reopen(FILE** pedfile, const char* pedfilename, long* newped) {
    FILE* const own = fopen(pedfilename, "r");
    if (own == NULL)
        return 0;
    *pedfile = own;
    return P_eof(own) || fscanf(own, "%ld", newped) == 1;
}

/* The worker's console and files become its own. */
static void become_worker(int w, pid_t parent, FILE** pedfile, const char* pedfilename,
                          long* newped) {
    Worker* const worker = &workers[w];
    int s;
    me = w;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(EXIT_FAILURE);
    if (dup2(worker->files[CONSOLE], STDOUT_FILENO) < 0 ||
        dup2(worker->files[ERRORS], STDERR_FILENO) < 0)
        _exit(EXIT_FAILURE);
    for (s = FIRST_FILE; s < streams; s++) {
        FILE** const file = pass_files[s - FIRST_FILE];
        if (*file != NULL && (*file = fdopen(worker->files[s], "w")) == NULL)
            _exit(EXIT_FAILURE);
    }
    if (!reopen(pedfile, pedfilename, newped))
        _exit(EXIT_FAILURE);
    take_next();
}

int unknown_workers_mine(int ped) {
    Record* taken_record;
    if (me == SERIAL)
        return 1;
    if (me == REPLAY || ped != taken)
        return 0;
    taken_record = record(ped);
    if (taken_record == NULL) {
        fprintf(stderr, "unknown: more pedigrees than the %d counted\n", shared->capacity);
        _exit(EXIT_FAILURE);
    }
    note_offsets(taken_record->start);
    __atomic_store_n(&taken_record->state, STARTED, __ATOMIC_RELEASE);
    return 1;
}

void unknown_workers_done(int ped) {
    Record* done;
    if (me < 0 || ped != taken)
        return;
    done = record(ped);
    note_offsets(done->end);
    __atomic_store_n(&done->state, DONE, __ATOMIC_RELEASE);
    take_next();
}

void unknown_workers_end(void) {
    int s;
    if (me == SERIAL)
        return;
    if (me == REPLAY) {
        fflush(stdout);
        for (s = 0; s < 2; s++) {
            dup2(saved_console[s], s == 0 ? STDOUT_FILENO : STDERR_FILENO);
            close(saved_console[s]);
            saved_console[s] = -1;
        }
        me = SERIAL;
        return;
    }
    if (fflush(NULL) != 0)
        _exit(EXIT_FAILURE);
    _exit(EXIT_SUCCESS);
}

/* ---- in this process ---- */

static void free_workers(void) {
    int w;
    for (w = 0; w < worker_count; w++)
        close_files(&workers[w]);
    free(workers);
    workers = NULL;
    worker_count = 0;
    munmap(shared, shared_size);
    shared = NULL;
}

static void stop_workers(void) {
    int w;
    for (w = 0; w < worker_count; w++) {
        if (!workers[w].ended) {
            kill(workers[w].pid, SIGKILL);
            while (waitpid(workers[w].pid, NULL, 0) < 0 && errno == EINTR)
                ;
            workers[w].ended = 1;
        }
    }
}

/* Waits for any worker to end; 0 when none is left. */
static int wait_for_worker(void) {
    struct rusage usage;
    int status = 0, w;
    pid_t pid;
    do {
        pid = wait4(-1, &status, 0, &usage);
    } while (pid < 0 && errno == EINTR);
    if (pid < 0)
        return 0;
    for (w = 0; w < worker_count; w++) {
        if (workers[w].pid == pid && !workers[w].ended) {
            workers[w].ended = 1;
            workers[w].status = status;
            workers[w].cpu = (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec +
                             (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
        }
    }
    return 1;
}

static int all_ended(void) {
    int w;
    for (w = 0; w < worker_count; w++) {
        if (!workers[w].ended)
            return 0;
    }
    return 1;
}

static void fail(const char* what) {
    stop_workers();
    fflush(NULL);
    fprintf(stderr, "unknown: %s\n", what);
    exit(EXIT_FAILURE);
}

static void fail_for(int w) {
    char message[200];
    const int status = workers[w].status;
    if (WIFSIGNALED(status))
        snprintf(message, sizeof message,
                 "engine worker %d (process %ld) was killed by signal %d; no result is written",
                 w + 1, (long)workers[w].pid, WTERMSIG(status));
    else
        snprintf(message, sizeof message,
                 "engine worker %d (process %ld) stopped with status %d; no result is written",
                 w + 1, (long)workers[w].pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    fail(message);
}

/* Copies one worker's text between two offsets (to its end for -1). */
static void copy_span(int from, off_t at, off_t end, FILE* to) {
    char buffer[1 << 16];
    struct stat file;
    if (end < 0)
        end = fstat(from, &file) == 0 ? file.st_size : 0;
    while (at < end) {
        const size_t want = end - at < (off_t)sizeof buffer ? (size_t)(end - at) : sizeof buffer;
        const ssize_t got = pread(from, buffer, want, at);
        if (got <= 0 || fwrite(buffer, 1, (size_t)got, to) != (size_t)got)
            fail("cannot take an engine worker's text into the run's files");
        at += got;
    }
}

static void copy_pedigree(const Record* done, int to_end) {
    const Worker* const worker = &workers[done->owner];
    int s;
    for (s = 0; s < streams; s++) {
        FILE* const to = s == CONSOLE ? stdout : s == ERRORS ? stderr : *pass_files[s - FIRST_FILE];
        if (to != NULL)
            copy_span(worker->files[s], done->start[s], to_end ? -1 : done->end[s], to);
    }
}

/* The pedigree at the front stopped its worker: the run ends as the pass
 * would have ended there. */
static void end_at(const Record* front) {
    const Worker* const worker = &workers[front->owner];
    if (front->state == STARTED && WIFEXITED(worker->status)) {
        const int status = WEXITSTATUS(worker->status);
        copy_pedigree(front, 1);
        stop_workers();
        fflush(NULL);
        exit(status);
    }
    fail_for(front->owner);
}

/* For benches, where UNKNOWN_WORKER_STATS names a file: the CPU of every
 * worker summed, and the busiest one's. */
static void write_stats(void) {
    double all = 0.0, busiest = 0.0;
    int w;
    for (w = 0; w < worker_count; w++) {
        all += workers[w].cpu;
        if (workers[w].cpu > busiest)
            busiest = workers[w].cpu;
    }
    append_worker_stats("UNKNOWN_WORKER_STATS", worker_count, all, busiest);
}

/* Takes the pedigrees into the run's console and files as they are done,
 * in pedigree order, until every worker has ended. */
static void gather(void) {
    int front = 1, w;
    for (;;) {
        const Record* current = record(front);
        while (current != NULL && __atomic_load_n(&current->state, __ATOMIC_ACQUIRE) == DONE) {
            copy_pedigree(current, 0);
            current = record(++front);
        }
        if (current != NULL && current->state != UNCLAIMED && workers[current->owner].ended) {
            /* A worker that ended well took this pedigree beyond the file. */
            if (current->state != CLAIMED || workers[current->owner].status != 0)
                end_at(current);
        }
        if (all_ended() || !wait_for_worker())
            break;
    }
    for (w = 0; w < worker_count; w++) {
        if (!workers[w].ended || workers[w].status != 0)
            fail_for(w);
    }
}

static int start_worker(int w, pid_t parent, FILE** pedfile, const char* pedfilename,
                        long* newped) {
    Worker* const worker = &workers[w];
    if (!open_unnamed_files(worker->files, streams, MOST_STREAMS))
        return 0;
    worker->pid = fork();
    if (worker->pid < 0) {
        close_files(worker);
        return 0;
    }
    if (worker->pid == 0)
        become_worker(w, parent, pedfile, pedfilename, newped);
    return 1;
}

/* The pass read over again in this process without evaluating or writing
 * anything, its console text discarded: the state it leaves for the later
 * passes (the loop statistics that they print, the count of persons) is
 * then the pass's own. */
static void replay(FILE** pedfile, const char* pedfilename, long* newped) {
    const int nowhere = open("/dev/null", O_WRONLY);
    int s;
    fflush(NULL);
    for (s = 0; s < 2; s++)
        saved_console[s] = dup(s == 0 ? STDOUT_FILENO : STDERR_FILENO);
    if (nowhere < 0 || saved_console[0] < 0 || saved_console[1] < 0 ||
        dup2(nowhere, STDOUT_FILENO) < 0 || dup2(nowhere, STDERR_FILENO) < 0 ||
        !reopen(pedfile, pedfilename, newped)) {
        for (s = 0; s < 2; s++) {
            if (saved_console[s] >= 0)
                dup2(saved_console[s], s == 0 ? STDOUT_FILENO : STDERR_FILENO);
        }
        fprintf(stderr, "unknown: cannot read %s over again\n", pedfilename);
        exit(EXIT_FAILURE);
    }
    close(nowhere);
    me = REPLAY;
}

void unknown_workers_share(FILE** pedfile, const char* pedfilename, long* newped, int pedigrees,
                           FILE** files[], int file_count) {
    const int wanted = requested < pedigrees ? requested : pedigrees;
    const pid_t parent = getpid();
    int s, w;
    if (wanted < 2 || file_count > MOST_STREAMS - FIRST_FILE)
        return;
    streams = FIRST_FILE + file_count;
    for (s = 0; s < file_count; s++)
        pass_files[s] = files[s];
    shared_size = sizeof(Shared) + (size_t)pedigrees * sizeof(Record);
    shared = mmap(NULL, shared_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    workers = calloc((size_t)wanted, sizeof *workers);
    if (shared == MAP_FAILED || workers == NULL) {
        if (shared != MAP_FAILED)
            munmap(shared, shared_size);
        shared = NULL;
        free(workers);
        workers = NULL;
        return;
    }
    shared->next = 1;
    shared->capacity = pedigrees;
    /* Whatever waits in a buffer would be written by every worker too. */
    fflush(NULL);
    for (w = 0; w < wanted; w++) {
        if (!start_worker(w, parent, pedfile, pedfilename, newped))
            break;
        ++worker_count;
        if (me >= 0)
            return;
    }
    if (worker_count == 0) {
        free_workers();
        return;
    }
    gather();
    write_stats();
    free_workers();
    replay(pedfile, pedfilename, newped);
}
