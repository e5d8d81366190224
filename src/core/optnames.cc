// optnames.cc -- the table of option names and the rule that cuts a command line into tokens.
#include "core/options.h"

// Option names are kept here beside a scanner that reports each token as a range of the command
// line itself, without a terminator. A name's position is the index its setting is stored under,
// so both tables must follow the order of their enums.
const char *const value_option_names[N_VALUE_OPTS] = {
    "-file", "-comfile", "-ofile", "-sdfile", "-textfile", "-logfile", "-headerfile",
    "-col", "-swp", "-ocol", "-oswp", "-del", "-sep", "-sditem", "-debug", "-cmdline",
    "-wks", "-wksinfo", "-wksnotes"};

const char *const flag_option_names[N_FLAG_OPTS] = {"-blankdel", "-over", "-origin"};

void scan_tokens(const char *cmdline, void (*found)(void *ctx, const char *start, size_t len), void *ctx)
{
    bool open = false, quoted = false;
    size_t start = 0;
    for (size_t i = 0;; i++) {
        char c = cmdline[i];
        if (c == ' ' || c == '\0') {
            // For "a b" typed in quotes, the inner space does not end the token, and the closing
            // quote is then trimmed, leaving three characters.
            if (open && !quoted) {
                size_t end = i;
                if (i > 0 && cmdline[i - 1] == '"')
                    end--;
                found(ctx, cmdline + start, end - start);
                open = false;
            }
            if (c == '\0')
                break;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!open) {
            open = true;
            start = i;
        }
    }
}
