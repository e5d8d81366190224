// holdlog.h -- a quiet run: what the run writes to standard error (the plug-in's log, and in
// quiet mode the emulated host's echo of its messages too) goes to a temporary file instead,
// and comes out on standard error only when the run fails, however it ends: a failure the run
// reports and returns from, the plug-in's own exit with status 1 from inside the library
// (shown as hold_on_failure says), or a crash (shown whole).
#pragma once

#include <string>

// What the plug-in's exit with status 1 shows: fn's text made from the whole held log, in
// place of that log.
void hold_on_failure(std::string (*fn)(const std::string &held));

// Starts holding standard error back. False when it cannot (no temporary file): the run is
// then shown as it goes.
bool hold_begin();

// Ends holding: the held text is written to standard error when show is set, and dropped
// otherwise. Nothing when no log is held.
void hold_end(bool show);
