// textfile.cc -- the -textfile output from its creation to its commit: the export writes into
// a file of its own, which replaces an existing one only once it is whole.
#include "output/textfile.h"

#include "core/ends.h"
#include "core/msg.h"
#include "output/outfile.h"
#include "output/textexport.h"

void export_textfile(const char *name, FileInfo *fi, IndexList *oc_list, IndexList *os_list,
                     const char *delim, const char *sep, int32_t sditem, dash_rule dash)
{
    outfile of;
    // Binary: the export writes the host's CR LF line ends itself, on every platform.
    if (!outfile_create(&of, name, dash))
        output_not_opened(name);
    msgf(1, "\nWriting Origin-readable text output to file:  %s\n", name);
    write_textfile(outfile_stream(&of), fi, oc_list, os_list, delim, sep, sditem);
    outfile_commit(&of);
}
