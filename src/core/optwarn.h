// optwarn.h -- the options that the plug-in takes without a word and that then change nothing,
// or give an output other than their words say: each such case as one sentence, which the
// driver shows as a warning and the reading API hands to its caller. The plug-in itself says
// nothing of them, so that its log and files stay as they always were. Needs nothing else of
// the plug-in, so that a host program can build it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/options.h"

// What a command line asks for, read as the plug-in reads it.
struct asked_options {
    const char *value[N_VALUE_OPTS] = {}; // the value that counts (the last one given), or none
    int times[N_VALUE_OPTS] = {};         // how often each was given (the input file as the first word counts as -file)
    int flag[N_FLAG_OPTS] = {};
    bool origin = false;                  // host mode: the text -origin anywhere in the line
};

// What is known of the recording a command line reads. Without the header (it could not be
// read, or there is no reading API, as in the Win32 host program) only the cases that the
// command line decides alone are found.
struct recording_facts {
    bool header = false;  // nsd is known
    int32_t nsd = -1;     // status-data items; below 0: status data switched off in the file
    bool col1 = true;     // file column 1 is among the columns loaded, so marker rows are looked for
    int32_t nsweeps = -1; // the sweeps a load finds (the cases ask only: none, or some); -1: not counted
};

// Whether a case of the options depends on the recording's header at all: when none does, a
// host program need not open the file before the run.
bool warnings_need_header(const asked_options &a);

// Whether a case of the options depends on the recording's sweeps, which take a read of its
// first column to count, when the header alone does not settle them.
bool warnings_need_sweeps(const asked_options &a, const recording_facts &f);

// The cases of a, in the order of the option table, each a sentence without a line end that
// names the option as the command line spells it ("-sditem 5 is above ...").
std::vector<std::string> option_warnings(const asked_options &a, const recording_facts &f);
