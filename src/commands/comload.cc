// comload.cc -- load_textfile: a command file read whole into one buffer and cut into lines.
#include "commands/comload.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/msg.h"
#include "platform/platform.h"

namespace {

// The buffer holds the file, a NUL after a last line without a line feed, and two bytes spare.
enum { SPARE = 3 };

// The largest command file: far more lines than any sequence of loads and saves needs, and
// a stream that never ends (a device, a pipe) is refused once it has passed this much rather
// than read into all the memory of the host's process.
const int64_t MAX_COMFILE = (int64_t)16 << 20;

// Reads fp to its end into a new buffer that grows as it fills, so that a pipe or any other
// stream whose size cannot be sought is read whole. Sets bi->buf as soon as it exists, so
// that the run owns (and frees) it whatever happens next. Returns the bytes read.
int64_t read_new(FILE *fp, BufInfo *bi, const char *name)
{
    // One byte beyond the limit is read to know that the file passes it.
    const int64_t max_size = MAX_COMFILE + 1 + SPARE;
    int64_t size = 4096, len = 0;
    for (;;) {
        char *nb = (char *)realloc(bi->buf, (size_t)size);
        if (nb == nullptr)
            fatal_log("Unable to allocate memory for file %s\n", name);
        bi->buf = nb;
        bi->bufsize = (int32_t)size;
        len += (int64_t)fread(bi->buf + len, 1, (size_t)(size - SPARE - len), fp);
        if (len > MAX_COMFILE)
            fatal_log("Command file %s is larger than 16 MiB\n", name);
        if (len < size - SPARE)
            break;
        size = size * 2 > max_size ? max_size : size * 2;
    }
    // Give back what the doubling left over: the buffer keeps the size of what it holds.
    char *nb = (char *)realloc(bi->buf, (size_t)(len + SPARE));
    if (nb != nullptr) {
        bi->buf = nb;
        bi->bufsize = (int32_t)(len + SPARE);
    }
    return len;
}

// Reads fp into the buffer the caller set up; a file that does not leave it SPARE bytes of
// room is refused (reading one byte beyond that room is enough to know).
int64_t read_given(FILE *fp, BufInfo *bi, const char *name)
{
    int64_t room = (int64_t)bi->bufsize - SPARE;
    if (room < 0)
        room = 0;
    int64_t len = (int64_t)fread(bi->buf, 1, (size_t)room, fp);
    if (len == room) {
        char extra;
        if (fread(&extra, 1, 1, fp) == 1)
            fatal_log("Buffer too small for file %s\n", name);
    }
    return len;
}

} // namespace

void load_textfile(const char *name, BufInfo *bi)
{
    FILE *fp = platform_fopen(name, "rb");
    if (fp == nullptr)
        fatal_msg("Could not open input file %s for reading.\n", name);
    unique_file guard(fp);
    msgf(1, "Reading text file %s\n", name);

    int64_t len = bi->buf == nullptr ? read_new(fp, bi, name) : read_given(fp, bi, name);
    // A read that failed part way would leave commands out; that is no command file either.
    if (len == 0 || ferror(fp))
        fatal_log("Problem loading file %s\n", name);

    char *buf = bi->buf;
    int32_t nlines = 0;
    char *line = buf;
    char *end = buf + len;
    while (line < end) {
        char *lf = (char *)memchr(line, '\n', (size_t)(end - line));
        // A last line without a line feed is ended just after the data, in the spare room.
        char *stop = lf ? lf : end;
        *stop = '\0';
        nlines++;
        msgf(1, "Line %li: %s\n", nlines, line);
        line = stop + 1;
    }
    bi->buflen = (int32_t)(line - buf);
    bi->nlines = nlines;
}
