// comload.h -- a command file read whole into one buffer and cut into NUL-terminated lines.
#pragma once

#include <cstdint>

struct BufInfo {
    char *buf;       // the lines, or 0 until set up (malloc'ed; the run frees it)
    int32_t bufsize; // bytes allocated
    int32_t buflen;  // bytes in use, up to just past the last line's NUL
    int32_t nlines;  // lines
};

// Reads name whole into bi (read to its end, so a pipe works too) and cuts it into lines.
void load_textfile(const char *name, BufInfo *bi);
