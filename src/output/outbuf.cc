// outbuf.cc -- the writers' output buffer and the checked close.
#include "output/outbuf.h"

#include <cstdlib>

// Gathers output bytes in one heap block and passes them to the stream at a flush, which the
// destructor or the cleanup of a fatal end triggers.
static void flush_cleanup(void *ctx)
{
    outbuf_flush((outbuf *)ctx);
}

outbuf::outbuf(FILE *f) : fp(f), buf((char *)malloc(OUTBUF_SIZE)), len(0)
{
    if (buf == nullptr)
        fatal_log("Unable to allocate memory for output buffer\n");
    cleanup.fn = flush_cleanup;
    cleanup.ctx = this;
    cleanup.next = nullptr;
    fatal_push(&cleanup);
}

outbuf::~outbuf()
{
    // Popped before the free, or a later fatal end would flush a dead buffer.
    fatal_pop(&cleanup);
    outbuf_flush(this);
    free(buf);
}

void outbuf_flush(outbuf *ob)
{
    if (ob->len > 0 && ob->fp != nullptr)
        fwrite(ob->buf, 1, ob->len, ob->fp);
    ob->len = 0;
}

void close_output(FILE *fp, const char *name)
{
    bool bad = fflush(fp) != 0 || ferror(fp) != 0;
    if (fclose(fp) != 0)
        bad = true;
    if (bad)
        fatal_msg("Error writing file %s\n", name);
}
