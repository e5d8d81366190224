// headerfile.cc -- the header text file: each stored header line ends with CR LF, the host's
// text line end, on every platform.
#include "output/headerfile.h"

#include "core/ends.h"
#include "core/outbuf.h"
#include "output/outfile.h"

void write_headerfile(const char *name, const FileInfo *fi, dash_rule dash)
{
    outfile of;
    if (!outfile_create(&of, name, dash))
        output_not_opened(name);
    {
        outbuf ob(outfile_stream(&of));
        for (int32_t i = 0; i < fi->hdrlen; i++) {
            char c = fi->hdrtext[i];
            if (c == '\0')
                outbuf_put(&ob, "\r\n", 2);
            else
                outbuf_putc(&ob, c);
        }
    }
    outfile_commit(&of);
}
