/* The pedigrees of each likelihood evaluation, spread over forked worker
 * processes (ilinkvant -w N).
 *
 * Given the parameters, every pedigree's likelihood is independent of the
 * others', and so is each pass of a looped pedigree over its loop breakers'
 * joint genotypes. The engine keeps its state in globals, so the workers are
 * forked copies of the engine, started once per run after the first
 * evaluation: that evaluation runs serially and is timed per pedigree, and
 * the pedigrees are then dealt longest first to the least loaded process
 * (the parent is one of them). A looped pedigree that would take more than
 * half a process's share is split into runs of consecutive passes, each run
 * a piece of its own. That one evaluation carries the run's one-time costs
 * and times a piece unlike the ones after it, so every process also times
 * its pieces, and the pieces are dealt again, as they are cut, from what
 * they took: after two parallel evaluations, then at doubling intervals.
 * On a 10-allele marker of a 263-pedigree study, the busiest of 8
 * processes went from about 45 ms of CPU per evaluation to about 28 ms.
 *
 * At each evaluation the parent sends the parameter vector and the owner of
 * each piece to every worker, evaluates its own pieces and gathers the rest:
 * one ln L per whole pedigree, and each pass's likelihood and scaling count
 * for a split one.
 * It sums them exactly as the serial engine does, in the same order (passes
 * in pass order, pedigrees in pedigree order), so that every result is the
 * same to the last bit at any worker count.
 *
 * A pass that opens a run recomputes what the passes before it would have
 * left for it, so its likelihood and scaling count are those of the serial
 * pass (engine/tests/looped_pedigree_test.cpp compares the results to the bit).
 *
 * A worker reads the loop file's block of each of its pedigrees directly,
 * from the offsets found in the timed evaluation. A worker that dies ends
 * the run with an error; workers die with the parent and end when its
 * socket closes. A fork that fails leaves the run with fewer processes.
 * Only the NLopt search (-n) evaluates through here; mutation models stay
 * serial. */
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "commondefs.h"
#include "gemdefs.h"
#include "ildefs.h"

#include "forked_workers.h"
#include "pedigree_workers.h"

extern void recombination(void);

/* What one process evaluates: a whole pedigree, or the passes first to
 * last - 1 of a looped one. */
typedef struct Piece {
    int pedigree; /* from 1 */
    int first, last;
    int split;
    double cost;
    int owner; /* 0 the parent, w + 1 worker w */
} Piece;

typedef struct PassRecord {
    int pass;
    int scalings;
    double value;
} PassRecord;

typedef struct PassList {
    PassRecord* records;
    int count, capacity;
} PassList;

typedef struct Worker {
    pid_t pid;
    int socket;
} Worker;

static int requested = 1;
static int dealt;         /* the timed evaluation has run */
static int processes = 1; /* the parent included */
static pid_t parent_pid;

static Piece* pieces;
static int piece_count;
static double* piece_values;   /* ln L of each whole piece */
static double* piece_cpu;      /* each piece's CPU seconds since the last deal */
static PassList* piece_passes; /* the passes of each split piece */
static long* loop_offsets;     /* where each pedigree's block of the loop file starts */
static Worker* workers;        /* processes - 1 of them */

/* The running pass filter of the likelihood routine. */
static int pass_first = 0, pass_last = INT_MAX;
static PassList* pass_sink;
static int passes_seen;

/* Over the parallel evaluations: every process's CPU summed, the busiest
 * process's, and the parent's own share (written with the parent's whole
 * CPU where ILINKVANT_WORKER_STATS names, for benches). */
static double cpu_all, cpu_busiest, cpu_parent_share;
static long parallel_evaluations;

/* The same evaluations in wall-clock seconds: the parallel evaluations, the
 * parent's own share, the wait for the workers after it, and the parent's
 * time between evaluations (the search); and the deals after the first. */
static double wall_evaluations, wall_parent_share, wall_waiting, wall_between;
static double last_evaluation_end;
static int redeals;

/* Parallel evaluations measured since the last deal, and the count at
 * which the pieces are dealt again from their measured cost: soon after
 * the first deal, whose single timed evaluation carries the run's one-time
 * costs, then at doubling intervals as the search moves on. */
static long evaluations_since_deal;
static long next_deal_at = 2;

static void fail(const char* what) {
    fprintf(stderr, "ilinkvant: %s\n", what);
    exit(EXIT_FAILURE);
}

static void* allocate(size_t bytes) {
    void* block = calloc(1, bytes ? bytes : 1);
    if (block == NULL)
        fail("out of memory for the engine workers");
    return block;
}

static double seconds_of(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}

static double cpu_seconds(void) {
    return seconds_of(CLOCK_PROCESS_CPUTIME_ID);
}

static double wall_seconds(void) {
    return seconds_of(CLOCK_MONOTONIC);
}

int pedigree_workers_option(const char* text) {
    return read_worker_count("ilinkvant", text, INT_MAX, &requested);
}

int loop_pass_wanted(int pass) {
    if (pass >= passes_seen)
        passes_seen = pass + 1;
    return pass >= pass_first && pass < pass_last;
}

static void reserve_passes(PassList* list, int count) {
    if (count <= list->capacity)
        return;
    list->capacity = count > 2 * list->capacity ? count : 2 * list->capacity;
    list->records = realloc(list->records, (size_t)list->capacity * sizeof(PassRecord));
    if (list->records == NULL)
        fail("out of memory for the engine workers");
}

static void append_pass(PassList* list, PassRecord record) {
    reserve_passes(list, list->count + 1);
    list->records[list->count++] = record;
}

void loop_pass_done(int pass, double value, int scalings) {
    if (pass_sink != NULL) {
        PassRecord record;
        record.pass = pass;
        record.scalings = scalings;
        record.value = value;
        append_pass(pass_sink, record);
    }
}

/* --- one process's pieces ---------------------------------------------- */

static void evaluate_piece(int k) {
    const Piece* piece = &pieces[k];
    const double start = cpu_seconds();
    if (fseek(loopfile, loop_offsets[piece->pedigree - 1], SEEK_SET) != 0)
        fail("cannot seek in loopfile.dat");
    i = piece->pedigree;
    read_loop_file(piece->pedigree);
    if (piece->split) {
        pass_first = piece->first;
        pass_last = piece->last;
        pass_sink = &piece_passes[k];
        pass_sink->count = 0;
    }
    likelihood(piece->pedigree, proband[piece->pedigree - 1]);
    pass_first = 0;
    pass_last = INT_MAX;
    pass_sink = NULL;
    piece_values[k] = like;
    piece_cpu[k] += cpu_seconds() - start;
}

/* Evaluates the pieces of one process; returns the CPU seconds taken. */
static double evaluate_share(int owner) {
    const double start = cpu_seconds();
    int k;
    open_loop_file();
    for (k = 0; k < piece_count; k++)
        if (pieces[k].owner == owner)
            evaluate_piece(k);
    close_loop_file();
    return cpu_seconds() - start;
}

/* A split pedigree's ln L from its passes, in pass order, as the
 * likelihood routine sums them. */
static double sum_passes(int first_piece, int pedigree) {
    double total = 0.0;
    int first_scalings = -1, k, r;
    for (k = first_piece; k < piece_count && pieces[k].pedigree == pedigree; k++) {
        const PassList* list = &piece_passes[k];
        for (r = 0; r < list->count; r++) {
            double value = list->records[r].value;
            if (first_scalings < 0)
                first_scalings = list->records[r].scalings;
            else if (list->records[r].scalings != first_scalings)
                value *= pow(segscale, (double)(first_scalings - list->records[r].scalings));
            total += value;
        }
    }
    if (first_scalings >= 0)
        ped_nuscales[pedigree - 1] = first_scalings;
    if (total == 0.0)
        return zerolike;
    return log(total) - first_scalings * log(segscale);
}

static double sum_pedigrees(void) {
    double total = 0.0;
    int k = 0;
    while (k < piece_count) {
        const int pedigree = pieces[k].pedigree;
        like = pieces[k].split ? sum_passes(k, pedigree) : piece_values[k];
        likebyped[pedigree - 1] = like;
        total += like;
        while (k < piece_count && pieces[k].pedigree == pedigree)
            k++;
    }
    return total;
}

/* --- messages between the processes -------------------------------------- */

typedef struct Buffer {
    char* bytes;
    size_t size, capacity;
} Buffer;

static void put(Buffer* buffer, const void* data, size_t size) {
    if (buffer->size + size > buffer->capacity) {
        buffer->capacity = 2 * (buffer->size + size);
        buffer->bytes = realloc(buffer->bytes, buffer->capacity);
        if (buffer->bytes == NULL)
            fail("out of memory for the engine workers");
    }
    memcpy(buffer->bytes + buffer->size, data, size);
    buffer->size += size;
}

static int send_all(int socket, const void* data, size_t size) {
    const char* next = data;
    while (size > 0) {
        const ssize_t sent = send(socket, next, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return 0;
        next += sent;
        size -= (size_t)sent;
    }
    return 1;
}

static int receive_all(int socket, void* data, size_t size) {
    char* next = data;
    while (size > 0) {
        const ssize_t got = recv(socket, next, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        next += got;
        size -= (size_t)got;
    }
    return 1;
}

/* --- the workers ------------------------------------------------------------ */

static void reset_persons(void) {
    int p;
    for (p = 1; p <= totperson; p++) {
        person[p]->done = false;
        person[p]->firstpass = true;
    }
}

/* A worker's life: one parameter vector and the owner of every piece in,
 * its pieces' results out, until the parent closes the socket. */
static void serve(int owner, int socket) {
    Buffer reply = {NULL, 0, 0};
    int k;
    for (;;) {
        double cpu;
        int count;
        if (!receive_all(socket, &count, sizeof count) || count != nall ||
            !receive_all(socket, xall, (size_t)nall * sizeof(double)))
            _exit(0);
        for (k = 0; k < piece_count; k++)
            if (!receive_all(socket, &pieces[k].owner, sizeof(int)))
                _exit(0);
        setparam();
        recombination();
        reset_persons();
        thisc = minint;
        cpu = evaluate_share(owner);
        reply.size = 0;
        put(&reply, &cpu, sizeof cpu);
        for (k = 0; k < piece_count; k++) {
            if (pieces[k].owner != owner)
                continue;
            put(&reply, &piece_cpu[k], sizeof(double));
            piece_cpu[k] = 0.0;
            if (pieces[k].split) {
                put(&reply, &piece_passes[k].count, sizeof(int));
                put(&reply, piece_passes[k].records,
                    (size_t)piece_passes[k].count * sizeof(PassRecord));
            } else {
                put(&reply, &piece_values[k], sizeof(double));
            }
        }
        if (!send_all(socket, reply.bytes, reply.size))
            _exit(0);
    }
}

static void stop_workers(int count, int kill_them) {
    int w;
    for (w = 0; w < count; w++) {
        close(workers[w].socket);
        if (kill_them)
            kill(workers[w].pid, SIGKILL);
    }
    for (w = 0; w < count; w++)
        while (waitpid(workers[w].pid, NULL, 0) < 0 && errno == EINTR)
            ;
}

static void write_stats(void) {
    const char* name = getenv("ILINKVANT_WORKER_STATS");
    FILE* stats;
    if (name == NULL || parallel_evaluations == 0)
        return;
    stats = fopen(name, "a");
    if (stats == NULL)
        return;
    fprintf(stats,
            "processes %d evaluations %ld cpu %.6f busiest %.6f parent %.6f share %.6f "
            "wall %.6f sharewall %.6f waiting %.6f between %.6f redeals %d\n",
            processes, parallel_evaluations, cpu_all, cpu_busiest, cpu_seconds(), cpu_parent_share,
            wall_evaluations, wall_parent_share, wall_waiting, wall_between, redeals);
    fclose(stats);
}

static void stop_at_exit(void) {
    if (getpid() != parent_pid || processes < 2)
        return;
    write_stats();
    stop_workers(processes - 1, 0);
    processes = 1;
}

/* Starts worker w (owner w + 1); 0 when the system refuses. */
static int start_worker(int w) {
    int ends[2], other;
    pid_t pid;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    if (pid == 0) {
        /* Never outlive the parent, even when it is killed. */
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent_pid)
            _exit(1);
        for (other = 0; other < w; other++)
            close(workers[other].socket);
        close(ends[0]);
        serve(w + 1, ends[1]);
        _exit(0);
    }
    close(ends[1]);
    workers[w].pid = pid;
    workers[w].socket = ends[0];
    return 1;
}

/* --- dealing the pieces ----------------------------------------------------- */

static const Piece* sorting;

/* Longest first; pieces of equal cost in pedigree order. */
static int by_cost(const void* a, const void* b) {
    const int left = *(const int*)a, right = *(const int*)b;
    if (sorting[left].cost != sorting[right].cost)
        return sorting[left].cost > sorting[right].cost ? -1 : 1;
    return left - right;
}

static void add_piece(int pedigree, int first, int last, int split, double cost) {
    Piece* piece = &pieces[piece_count++];
    piece->pedigree = pedigree;
    piece->first = first;
    piece->last = last;
    piece->split = split;
    piece->cost = cost;
    piece->owner = 0;
}

/* Deals the pieces, longest first, each to the least loaded of the
 * processes. */
static void assign_owners(void) {
    double* loads = allocate((size_t)processes * sizeof(double));
    int* order = allocate((size_t)piece_count * sizeof(int));
    int k;
    for (k = 0; k < piece_count; k++)
        order[k] = k;
    sorting = pieces;
    qsort(order, (size_t)piece_count, sizeof(int), by_cost);
    for (k = 0; k < piece_count; k++) {
        int least = 0, q;
        for (q = 1; q < processes; q++)
            if (loads[q] < loads[least])
                least = q;
        pieces[order[k]].owner = least;
        loads[least] += pieces[order[k]].cost;
    }
    free(order);
    free(loads);
}

/* Cuts the pedigrees into pieces for `wanted` processes and deals them;
 * sets processes to the count that gets any work. */
static void deal(int wanted, const double* costs, const int* passes) {
    double total = 0.0;
    int p;
    for (p = 0; p < nuped; p++)
        total += costs[p];
    piece_count = 0;
    for (p = 0; p < nuped; p++) {
        int parts = 1, part;
        if (passes[p] > 1 && total > 0.0) {
            const double half_share = total / (2.0 * wanted);
            parts = (int)ceil(costs[p] / half_share);
            if (parts > wanted)
                parts = wanted;
            if (parts > passes[p])
                parts = passes[p];
            if (parts < 1)
                parts = 1;
        }
        if (parts == 1) {
            add_piece(p + 1, 0, INT_MAX, 0, costs[p]);
            continue;
        }
        for (part = 0; part < parts; part++)
            add_piece(p + 1, (int)((long)part * passes[p] / parts),
                      part + 1 == parts ? INT_MAX : (int)((long)(part + 1) * passes[p] / parts), 1,
                      costs[p] / parts);
    }
    processes = wanted < piece_count ? wanted : piece_count;
    assign_owners();
}

/* Deals the pieces again from the CPU each took over the evaluations since
 * the last deal: the pieces stay as they are cut, so only who computes
 * them changes, never a result. */
static void deal_again(void) {
    int k;
    for (k = 0; k < piece_count; k++) {
        pieces[k].cost = piece_cpu[k] / (double)evaluations_since_deal;
        piece_cpu[k] = 0.0;
    }
    assign_owners();
    evaluations_since_deal = 0;
    next_deal_at *= 2;
    redeals++;
}

/* The first evaluation: serial as without workers, timing each pedigree and
 * counting its passes, and finding its block of the loop file. */
static double timed_evaluation(double* costs, int* passes) {
    double total = 0.0;
    int p;
    open_loop_file();
    for (p = 1; p <= nuped; p++) {
        const double start = cpu_seconds();
        loop_offsets[p - 1] = ftell(loopfile);
        i = p;
        read_loop_file(p);
        passes_seen = 0;
        likelihood(p, proband[p - 1]);
        passes[p - 1] = passes_seen;
        costs[p - 1] = cpu_seconds() - start;
        likebyped[p - 1] = like;
        total += like;
    }
    close_loop_file();
    return total;
}

/* Starts the workers of the deal: 1 when all of them started; otherwise
 * stops those that did, says so and sets processes to the count there
 * was. */
static int start_workers(void) {
    int started, refusal;
    for (started = 0; started < processes - 1; started++)
        if (!start_worker(started))
            break;
    if (started == processes - 1)
        return 1;
    refusal = errno;
    stop_workers(started, 1);
    fprintf(stderr, "ilinkvant: only %d of %d engine processes could be started (%s)\n",
            started + 1, processes, strerror(refusal));
    processes = started + 1;
    return 0;
}

static void first_evaluation(double* total) {
    double* costs = allocate((size_t)nuped * sizeof(double));
    int* passes = allocate((size_t)nuped * sizeof(int));
    int p, most_pieces = 0;
    loop_offsets = allocate((size_t)nuped * sizeof(long));
    *total = timed_evaluation(costs, passes);
    /* A looped pedigree is cut into at most one piece per process. */
    for (p = 0; p < nuped; p++) {
        if (passes[p] < 2)
            most_pieces += 1;
        else
            most_pieces += passes[p] < requested ? passes[p] : requested;
    }
    pieces = allocate((size_t)most_pieces * sizeof(Piece));
    piece_values = allocate((size_t)most_pieces * sizeof(double));
    piece_cpu = allocate((size_t)most_pieces * sizeof(double));
    piece_passes = allocate((size_t)most_pieces * sizeof(PassList));
    /* Mutation models keep a censoring table indexed by a count that runs
     * over all pedigrees of an evaluation in order: they stay serial. */
    if (mutsys == 0) {
        deal(requested, costs, passes);
        workers = allocate((size_t)processes * sizeof(Worker));
        parent_pid = getpid();
        /* The workers must not write out what the parent had buffered. */
        fflush(NULL);
        while (processes > 1 && !start_workers())
            deal(processes, costs, passes);
        if (processes > 1)
            atexit(stop_at_exit);
    }
    free(costs);
    free(passes);
    dealt = 1;
}

/* The worker of owner `owner` stopped: say how, stop the rest, end the run. */
static void worker_lost(int owner) {
    char message[200];
    int status = 0;
    const Worker* worker = &workers[owner - 1];
    /* A dead worker keeps its status; one that broke the exchange alive
     * must not be waited for. */
    kill(worker->pid, SIGKILL);
    while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR)
        ;
    if (WIFSIGNALED(status))
        snprintf(message, sizeof message,
                 "engine worker %d (process %ld) was killed by signal %d during a likelihood "
                 "evaluation; no result is written",
                 owner, (long)worker->pid, WTERMSIG(status));
    else
        snprintf(message, sizeof message,
                 "engine worker %d (process %ld) stopped with status %d during a likelihood "
                 "evaluation; no result is written",
                 owner, (long)worker->pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    stop_workers(processes - 1, 1);
    processes = 1;
    fail(message);
}

static void receive_share(int owner, double* cpu) {
    const int socket = workers[owner - 1].socket;
    int k;
    if (!receive_all(socket, cpu, sizeof *cpu))
        worker_lost(owner);
    for (k = 0; k < piece_count; k++) {
        double piece_seconds;
        if (pieces[k].owner != owner)
            continue;
        if (!receive_all(socket, &piece_seconds, sizeof piece_seconds))
            worker_lost(owner);
        piece_cpu[k] += piece_seconds;
        if (pieces[k].split) {
            PassList* list = &piece_passes[k];
            int count;
            if (!receive_all(socket, &count, sizeof count) || count < 0)
                worker_lost(owner);
            reserve_passes(list, count);
            if (!receive_all(socket, list->records, (size_t)count * sizeof(PassRecord)))
                worker_lost(owner);
            list->count = count;
        } else if (!receive_all(socket, &piece_values[k], sizeof(double))) {
            worker_lost(owner);
        }
    }
}

/* Sends every worker the parameters and the owner of each piece, in one
 * message. */
static void send_evaluation(void) {
    static Buffer request = {NULL, 0, 0};
    int owner, k;
    request.size = 0;
    put(&request, &nall, sizeof nall);
    put(&request, xall, (size_t)nall * sizeof(double));
    for (k = 0; k < piece_count; k++)
        put(&request, &pieces[k].owner, sizeof(int));
    for (owner = 1; owner < processes; owner++)
        if (!send_all(workers[owner - 1].socket, request.bytes, request.size))
            worker_lost(owner);
}

int pedigree_workers_evaluate(double* total) {
    double busiest, all, start, share_end;
    int owner;
    if (requested <= 1)
        return 0;
    if (!dealt) {
        first_evaluation(total);
        last_evaluation_end = wall_seconds();
        return 1;
    }
    if (processes < 2)
        return 0;
    start = wall_seconds();
    wall_between += start - last_evaluation_end;
    if (evaluations_since_deal == next_deal_at)
        deal_again();
    send_evaluation();
    busiest = all = evaluate_share(0);
    share_end = wall_seconds();
    cpu_parent_share += all;
    for (owner = 1; owner < processes; owner++) {
        double cpu;
        receive_share(owner, &cpu);
        all += cpu;
        if (cpu > busiest)
            busiest = cpu;
    }
    cpu_all += all;
    cpu_busiest += busiest;
    parallel_evaluations++;
    evaluations_since_deal++;
    *total = sum_pedigrees();
    last_evaluation_end = wall_seconds();
    wall_parent_share += share_end - start;
    wall_waiting += last_evaluation_end - share_end;
    wall_evaluations += last_evaluation_end - start;
    return 1;
}
