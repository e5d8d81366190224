// interrupt.h -- Ctrl-C and termination requests. A single run removes the temporary files of
// the outputs it is writing and ends as the signal ends a program, so no output is left half
// written; a batch only notes the request and stops cleanly (see batch.h).
#pragma once

#include <csignal>

// For a single run: SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on Windows), and SIGPIPE
// unless it is ignored.
void catch_run_interrupts();

// For a batch: the request is noted here (the signal number) instead of ending the process.
extern volatile sig_atomic_t batch_interrupt;
void catch_batch_interrupts();

// Ends the process as signal sig would have ended it, had it not been caught.
[[noreturn]] void end_by_signal(int sig);
