// outbuf.h -- the writers' output buffer: text and bytes are gathered in a large buffer and
// written to the stream in big chunks. A fatal end drops what was gathered: the file it was
// for is dropped too (outfile.h), so nothing may be written to its stream any more.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"

enum { OUTBUF_SIZE = 1 << 20 };

struct outbuf {
    FILE *fp;
    char *buf;
    size_t len;
    fatal_cleanup cleanup;

    explicit outbuf(FILE *f);
    ~outbuf();
    outbuf(const outbuf &) = delete;
    outbuf &operator=(const outbuf &) = delete;
};

// Writes what is gathered to the stream.
void outbuf_flush(outbuf *ob);

// Room for n more bytes (n at most OUTBUF_SIZE): flushes first when needed.
inline char *outbuf_room(outbuf *ob, size_t n)
{
    if (ob->len + n > OUTBUF_SIZE)
        outbuf_flush(ob);
    return ob->buf + ob->len;
}

// Writes what is gathered, then n bytes straight from s: for text made in buffers of its own.
// Like the gathered bytes, nothing once a fatal end has dropped the stream.
inline void outbuf_write(outbuf *ob, const char *s, size_t n)
{
    outbuf_flush(ob);
    if (ob->fp != nullptr)
        fwrite(s, 1, n, ob->fp);
}

inline void outbuf_put(outbuf *ob, const char *s, size_t n)
{
    if (n > OUTBUF_SIZE) {
        outbuf_write(ob, s, n);
        return;
    }
    memcpy(outbuf_room(ob, n), s, n);
    ob->len += n;
}

inline void outbuf_puts(outbuf *ob, const char *s)
{
    outbuf_put(ob, s, strlen(s));
}

inline void outbuf_putc(outbuf *ob, char c)
{
    *outbuf_room(ob, 1) = c;
    ob->len++;
}
