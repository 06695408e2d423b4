/* The -w switch of the engine programs that share their work out over
 * forked workers, and their workers' files: included by each of their
 * modules (the unnamed files by those that define _GNU_SOURCE). */
#ifndef ENGINE_MODULES_FORKED_WORKERS_H
#define ENGINE_MODULES_FORKED_WORKERS_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* The count that `text` gives, a whole number from 1 to `most`, into
 * *count, and 1; otherwise "<program>: -w takes a worker count of 1 or
 * more, not '<text>'" on the error output, and 0. */
static inline int read_worker_count(const char* program, const char* text, long most, int* count) {
    char* end = NULL;
    long value;
    errno = 0;
    value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > most) {
        fprintf(stderr, "%s: -w takes a worker count of 1 or more, not '%s'\n", program, text);
        return 0;
    }
    *count = (int)value;
    return 1;
}

/* Closes the open descriptors (-1 for none) and marks them closed. */
static inline void close_descriptors(int* descriptors, int count) {
    int d;
    for (d = 0; d < count; d++) {
        if (descriptors[d] >= 0)
            close(descriptors[d]);
        descriptors[d] = -1;
    }
}

/* For benches, where the environment variable names a file: appends the
 * count of processes that shared the work, their CPU summed and the
 * busiest one's. */
static inline void append_worker_stats(const char* variable, int processes, double cpu,
                                       double busiest) {
    const char* const name = getenv(variable);
    FILE* const stats = name != NULL ? fopen(name, "a") : NULL;
    if (stats == NULL)
        return;
    fprintf(stats, "processes %d evaluations 1 cpu %.6f busiest %.6f\n", processes, cpu, busiest);
    fclose(stats);
}

/* Opens `count` of the `room` descriptors as unnamed files in the working
 * folder (on the disk of the results, and gone with the run whichever way
 * it ends), the others -1, and returns 1; 0, with none left open, when the
 * system refuses one. */
#ifdef O_TMPFILE
static inline int open_unnamed_files(int* descriptors, int count, int room) {
    int d;
    for (d = 0; d < room; d++)
        descriptors[d] = -1;
    for (d = 0; d < count; d++) {
        descriptors[d] = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptors[d] < 0) {
            close_descriptors(descriptors, room);
            return 0;
        }
    }
    return 1;
}
#endif

#endif
