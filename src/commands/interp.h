// interp.h -- the command interpreter: LOAD, SAVE, SAVEOVER, SAVETEXT, SAVETEXTOVER, DELIM,
// KEEPSD, COLS and SWEEP, one line at a time.
#pragma once

#include <string>

#include "commands/comload.h"
#include "core/lists.h"
#include "rlfile/fileinfo.h"

enum {
    DELIM_SIZE = 100, // the delimiter buffer: at most 99 characters and the terminator
    CMD_NPARS = 6     // numbers split_command reads after the command word
};

// Runs every line of bi in order; the first failing line ends the run. "Comfile buffer not
// set up!\n" (straight to the log) ends it when bi holds no buffer.
void run_comfile(BufInfo *bi, FileInfo *fi, IndexList *c_list, IndexList *s_list);

// Carries out one line. c_list (capacity 23) serves LOAD and every save, s_list (capacity
// 1000) the text saves. delim is the delimiter line: delimbuf (DELIM_SIZE bytes) or 0 after
// KEEPSD. An unknown command, the empty word included, ends the run.
void run_command(const char *line, FileInfo *fi, IndexList *c_list, IndexList *s_list,
                 char *delimbuf, const char **delim);

// Splits line into the command word (the first run of non-white characters), the rest (the
// text after the word, trimmed of spaces) and up to CMD_NPARS numbers read as scanf's "%f"
// reads them directly after the word. Returns the count of fields read, the word included:
// -1 when the line holds no word (the rest is then the whole line, trimmed). Reports the split
// at level 1.
int split_command(const char *line, std::string *word, std::string *rest, float pars[CMD_NPARS]);

// Removes leading and trailing spaces in place; tabs and carriage returns are no blanks.
void trim_blanks(std::string *text);

// text with every letter a to z turned to A to Z.
std::string to_upper(const std::string &text);
