// outbuf.cc -- the writers' output buffer.
#include "core/outbuf.h"

#include <cstdlib>

// The stream is closed by its file's own cleanup, before or after this one; unwinding after a
// fatal end must find nothing left to write.
static void forget_cleanup(void *ctx)
{
    outbuf *ob = (outbuf *)ctx;
    ob->fp = nullptr;
    ob->len = 0;
}

outbuf::outbuf(FILE *f) : fp(f), buf((char *)malloc(OUTBUF_SIZE)), len(0)
{
    if (buf == nullptr)
        fatal_log("Unable to allocate memory for output buffer\n");
    cleanup.fn = forget_cleanup;
    cleanup.ctx = this;
    cleanup.next = nullptr;
    fatal_push(&cleanup);
}

outbuf::~outbuf()
{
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
