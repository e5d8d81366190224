// genopts.h -- the command line of rlload-gen: what recording to write, and how to damage it.
#pragma once

#include <cstdint>
#include <string>

// What the recording holds. Counts are as the options take them: columns and rows of the file,
// status-data rows included; nsd -1 for a recording without status data.
struct gen_opts {
    int ncol = 8;
    int64_t nrow = 1000000;
    std::string types = "5";   // "5", "2", "mixed", or one '5' or '2' per column
    bool factors_given = false;
    float f2 = 1, o2 = 0;      // of every column, when factors_given
    int hdrlines = 4;
    int nsd = 3;
    int64_t every = 1000;      // a status-data block every `every` rows, from row 0; 0: none
    int64_t sweep_every = 10;  // every sweep_every-th block starts a sweep, from the first
    uint64_t seed = 1;
    int64_t cut = 0;           // the file's last `cut` bytes left out
    int bad_type = 0;          // this column (from 1) given the type byte 0; 0: none
    bool force = false;        // an existing OUT may be replaced
    bool verbose = false;
    bool help = false, version = false;
    std::string out;
};

// Reads argv into o; returns "" or what is wrong with the command line, in words for the user.
// Options and OUT come in any order; "--" ends the options.
std::string parse_gen_args(int argc, char **argv, gen_opts *o);

// The checks that need every option: ranges, the column types against the column count, a
// block that fits between two markers. Returns "" or what is wrong.
std::string check_gen_opts(const gen_opts &o);

extern const char gen_usage[];
extern const char gen_help[];
