// headerfile.cc -- the header text file: each stored header line ends with CR LF, the host's
// text line end, on every platform.
#include "output/headerfile.h"

#include "entry/fatal.h"
#include "output/outbuf.h"
#include "platform/platform.h"

void write_headerfile(const char *name, const FileInfo *fi)
{
    FILE *fp = platform_fopen(name, "wb");
    if (fp == nullptr)
        fatal_msg("Error in opening outputfile %s  :  Exiting.\n", name);
    {
        unique_file guard(fp);
        outbuf ob(fp);
        for (int32_t i = 0; i < fi->hdrlen; i++) {
            char c = fi->hdrtext[i];
            if (c == '\0')
                outbuf_put(&ob, "\r\n", 2);
            else
                outbuf_putc(&ob, c);
        }
        outbuf_flush(&ob);
        guard.release();
    }
    close_output(fp, name);
}
