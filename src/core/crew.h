// crew.h -- worker threads of one call for work whose results must come out in order: the
// calling thread hands out jobs one after the other, the workers do them side by side, and
// the calling thread takes the results back in the order it handed them out. Workers only
// compute into memory; every message and every file write stays on the calling thread.
#pragma once

// The threads a call may use for such work: platform_thread_count() (RLLOAD_THREADS, by
// default the processors the process may run on, at most 8).
int crew_threads();

// work(arg, job, worker) does one job; worker (0 to n - 1) tells the worker's own scratch.
typedef void (*crew_work_fn)(void *arg, void *job, int worker);

struct crew;

// Starts n workers (n at least 2) for jobs of up to slots at once; a worker that cannot be
// started makes the crew smaller. Returns 0 when no worker could be started: the caller then
// does the jobs itself. While the crew runs, a fatal error
// first waits for every worker to finish its job, so that none runs on while the run ends.
crew *crew_start(int n, int slots, crew_work_fn work, void *arg);

// crew_start for work outside a run, which no fatal end can meet (the reading API's reads, which
// may go on beside a run on another thread): the crew stays off the fatal end's list, a global
// of the run.
crew *crew_start_apart(int n, int slots, crew_work_fn work, void *arg);

// Hands out the next job (at most slots not yet taken back).
void crew_submit(crew *c, void *job);

// Waits for the oldest job handed out and not yet taken back, and returns it.
void *crew_collect(crew *c);

// Jobs not taken back are dropped; waits for every worker to end and frees the crew.
void crew_stop(crew *c);

// Owns a crew: stops it when it goes away, a run ended by a fatal hook included.
struct crew_guard {
    crew *c = nullptr;
    ~crew_guard()
    {
        if (c)
            crew_stop(c);
    }
};
