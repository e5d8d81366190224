// exists.h -- the overwrite rule of the RL writer, the command-file text export and the
// status-data list file: an existing file is refused unless the run has leave to replace it.
#pragma once

#include "output/outfile.h"

// 1 when name exists: a file, a folder, a device or a FIFO, asked without opening it (so a
// FIFO is never waited on). A link counts as what it names, followed as the writers follow it.
int file_exists(const char *name);

// The refusal of the overwrite rule.
extern const char file_exists_text[];

// Where a writer reports: straight to log_stream (the RL writer), or through msg_out, the
// refusal at level 0 and the notice at level 1.
enum rule_channel { RULE_LOG, RULE_MSG };

// The rule, then the file: an existing name ends the run with file_exists_text unless over
// is set, when notice (no line end) is reported and the file is made anyway; a file that
// cannot be made ends the run with "Could not open file %s for output.\n". All on channel.
// The existing file is not touched until the writer commits. Standard output (a dash, when
// dash says so) exists for nobody.
void create_checked(outfile *of, const char *name, int over, const char *notice, rule_channel channel,
                    dash_rule dash = DASH_IS_FILE);
