// warnings.h -- the driver's warnings: the options of the plug-in's command line that the run
// takes without a word and that then change nothing, or give an output other than their words
// say, each named on standard error after a run that returned, in a quiet run too, as
// "rlload: warning: ...". The plug-in's own log and files stay as they are.
#pragma once

#include <string>

#include "core/optwarn.h"

// What a host program can learn of the recording a command line reads before the run; a host
// program without a reading API has none to give.
typedef recording_facts (*facts_fn)(const asked_options &a);

// Reads line as the plug-in will (capitals made small, in -origin mode line feeds made spaces,
// its tokens, the first token the input file unless it is -file or -comfile, a value option
// taking the next token whatever it is) and returns its warnings, each a line
// "rlload: warning: ...\n"; facts (0: none) is asked only when a case needs the recording. A
// line the plug-in refuses (it shows its usage instead) gives none.
std::string run_warnings(const std::string &line, facts_fn facts);

// The warning lines of a run's log, in order: what a batch shows of a run that converted.
std::string warning_lines(const std::string &log);
