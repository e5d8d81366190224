// comtext.h -- the command files' text export: sweeps one after another, status rows turned
// into delimiter lines (or written as data after KEEPSD), bare line feeds.
#pragma once

#include <cstdio>

#include "core/lists.h"
#include "rlfile/fileinfo.h"

// Applies the overwrite rule, creates name, completes and checks the column list, writes.
void save_textfile(const char *name, FileInfo *fi, IndexList *c_list, IndexList *s_list,
                   int over, const char *delim, const char *sep);

// Writes the text (called by save_textfile with a completed, checked column list).
void write_textsweeps(FILE *fp, FileInfo *fi, IndexList *c_list, IndexList *s_list,
                      const char *delim, const char *sep);
