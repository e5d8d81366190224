// emuhost.h -- the emulated host: runs the few host script commands the plug-in sends, keeps
// worksheets and notes pages, hands out dataset storage, logs every message it receives and
// dumps what it holds into files. Used by the rlload driver, the Win32 host program and tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct emu_column {
    std::string name;           // column name as created
    std::string longname;       // everything after the sixth comma of KW_addcol
    int kind = 0;
    long rows = 0;
    // Exactly rows doubles, NaN until written, so that a write past the end is caught by the
    // sanitizers; a valid (unique, non-null) address even for 0 rows.
    std::unique_ptr<double[]> values;
};

struct emu_worksheet {
    std::string name;
    std::vector<std::unique_ptr<emu_column>> columns; // in order of creation
    std::unordered_map<std::string, size_t> by_name;  // lower-cased column name -> position
};

// What a dataset name (lower-cased "<worksheet>_<column>") stands for: how many columns
// make it, and the column when there is exactly one.
struct emu_dataset {
    int count = 0;
    emu_column *column = nullptr;
};

struct emu_notes {
    std::string name;
    std::string bytes;
};

// One received message, as the host log writes it.
struct emu_event {
    std::string line;
};

struct emu_host {
    std::vector<std::unique_ptr<emu_worksheet>> worksheets; // in order of creation
    std::vector<emu_notes> notes;
    std::vector<emu_event> events; // every message received, in order
    FILE *log = nullptr;           // host log, flushed line by line; or none
    FILE *out = stdout;            // where "type" texts go
    bool deny_addresses = false;   // answer every address request with 0 (tests)
    long denied = 0;               // address requests answered with 0
    std::unordered_map<std::string, emu_dataset> datasets;
};

// Handles one host message: the command message (lparam: the text), the address request
// (lparam: a dataset name; returns the address of its doubles or 0) and the finished notice.
intptr_t emu_handle(emu_host *h, unsigned msg, uintptr_t wparam, intptr_t lparam);

// The column whose "<worksheet>_<column>" equals name without regard to case, after
// surrounding double quotes and a trailing "@N" are stripped; 0 when there is none, or when
// more than one column has that name.
emu_column *emu_find(emu_host *h, const char *name);

// A worksheet or page name made a safe file name: every character other than letters,
// digits, '-', '_' and '.' becomes '_', and so does a leading '.'.
std::string emu_safe_name(const std::string &name);

// A worksheet or notes page dumped under another name than its safe name: a name of 252
// characters or more (no room for the extension), one that names a device on Windows (con,
// nul, com1, ...), one that the file system refused, or one whose file an earlier dump of the
// same run already took.
struct emu_renamed {
    std::string name;  // the worksheet or page name
    std::string file;  // the file it went to, DIR/ included
    bool notes;        // a notes page (else a worksheet)
};

// Writes DIR/<worksheet>.csv for each worksheet and DIR/<page>.txt for each notes page (DIR
// "" is the current folder), each as one of the platform's outputs (platform_create_output):
// into a temporary file in DIR that replaces its target once complete, which a signal handler
// removes with platform_discard_outputs. Returns false (with errno set) when a file cannot be
// written; the dumps under other names than their safe names are added to renamed (when
// given).
bool emu_dump(const emu_host *h, const std::string &dir, std::vector<emu_renamed> *renamed = nullptr);

// The CSV text of one worksheet (RFC 4180, CR LF records).
std::string emu_csv(const emu_worksheet &w);

// One record of such a text appended to out: the fields, quoted where they must be, CR LF.
void emu_csv_record(std::string &out, const std::vector<std::string> &fields);

// Writes a value as C's "%.9g" does (two-digit exponent), without a terminator; out must hold
// 32 bytes. Returns the end of the text.
char *emu_fmt_value(char *out, double v);

// The shortened safe name that a dump gets when its safe name cannot be used: the first 64
// characters of the safe name, "~" and eight hexadecimal digits of a hash of the whole name.
std::string emu_short_name(const std::string &name);
