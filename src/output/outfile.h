// outfile.h -- an output file of a run from its creation to its commit: the one way every
// writer makes its file. The contents go to a temporary file beside the target and replace it
// only at the commit; a fatal end or an unwinding that comes first removes the temporary file
// and leaves the target as it was.
#pragma once

#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "platform/platform.h"

struct outfile {
    platform_output po;
    std::string name;      // as the caller named it, for "Error writing file %s\n"
    fatal_cleanup cleanup; // drops the file when the run ends fatally before the commit

    outfile();
    ~outfile();
    outfile(const outfile &) = delete;
    outfile &operator=(const outfile &) = delete;
};

// Whether a name of one dash stands for standard output, as on the command line (-textfile,
// -headerfile, -sdfile), or is a file name like any other (command files, the reading API).
enum dash_rule { DASH_IS_FILE, DASH_IS_STDOUT };

// Whether name under rule dash is standard output.
bool names_stdout(const char *name, dash_rule dash);

// The stream to write; 0 when the file is not open.
inline FILE *outfile_stream(const outfile *of)
{
    return of->po.fp;
}

// Creates name (standard output when dash says so). False when it cannot be created; the
// caller ends the run with its own message.
bool outfile_create(outfile *of, const char *name, dash_rule dash = DASH_IS_FILE);

// The written contents replace the target. A stream that reports an error (a full disk), or
// a replacement that fails, ends the run with "Error writing file %s\n": the target is then
// as it was and the temporary file is gone.
void outfile_commit(outfile *of);

// Removes the temporary file; the target stays as it was. Nothing when the file is not open.
void outfile_drop(outfile *of);
