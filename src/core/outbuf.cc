// outbuf.cc -- the writers' output buffer.
#include "core/outbuf.h"

#include "core/ends.h"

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
        no_memory_for_buffer();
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
