// exists.cc -- the overwrite rule: the existence test (asked of the file system, never by
// opening the file) and the creation of the file under the rule, on the writer's own channel.
#include "output/exists.h"

#include "core/msg.h"
#include "platform/platform.h"

const char file_exists_text[] = "A file of the same name (%s) already exists, and you did not "
                                 "specify OVER or -over, so file not saved!\n";

int file_exists(const char *name)
{
    return platform_output_exists(name) ? 1 : 0;
}

void create_checked(outfile *of, const char *name, int over, const char *notice, rule_channel channel,
                    dash_rule dash)
{
    const bool to_log = channel == RULE_LOG;
    if (!names_stdout(name, dash) && file_exists(name)) {
        if (!over) {
            if (to_log)
                fatal_log(file_exists_text, name);
            fatal_msg(file_exists_text, name);
        }
        if (to_log)
            log_direct("%s", notice);
        else
            msgf(1, "%s", notice);
    }
    if (!outfile_create(of, name, dash)) {
        if (to_log)
            fatal_log("Could not open file %s for output.\n", name);
        fatal_msg("Could not open file %s for output.\n", name);
    }
}
