// options.cc -- tokenising, reading the options and the usage text.
#include "core/options.h"

#include <cstring>

#include "core/fatal.h"

// The command line becomes settings in two passes: tokenise copies each token into a buffer of its
// own, then read_options matches those texts against the option tables. Options keeps pointers
// into the buffers, so the TokenList must outlive it and must not be tokenised again while they
// are in use. Input that cannot be accepted ends the run through show_usage or name_too_long, so
// the code after those calls relies on their not returning.
static void add_token(TokenList *tokens, const char *start, size_t len)
{
    // A token of 1023 characters still leaves room for the terminator. The range is copied for the
    // message because it need not end in a NUL.
    if (len >= TOKEN_SIZE)
        name_too_long(std::string(start, len).c_str());
    std::unique_ptr<char[]> t(new char[TOKEN_SIZE]);
    memcpy(t.get(), start, len);
    t[len] = '\0';
    tokens->text.push_back(std::move(t));
}

static void found_token(void *ctx, const char *start, size_t len)
{
    add_token((TokenList *)ctx, start, len);
}

void tokenise(const char *cmdline, TokenList *tokens)
{
    tokens->text.clear();
    // Entry 0 is the placeholder, its trailing space included in the 6, so real tokens start at
    // index 1.
    add_token(tokens, "dummy ", 6);
    scan_tokens(cmdline, found_token, tokens);
}

void read_options(const TokenList &tokens, Options *opts)
{
    int n = tokens.count();
    int i = 1;
    // A first token other than these two names is taken as the file, even if it is another
    // option's name; "run.dat -over" sets OPT_FILE and starts the loop at index 2.
    if (n > 1 && strcmp(tokens.text[1].get(), "-file") != 0 &&
        strcmp(tokens.text[1].get(), "-comfile") != 0) {
        opts->value[OPT_FILE] = tokens.text[1].get();
        i = 2;
    }
    for (; i < n; i++) {
        const char *t = tokens.text[i].get();
        bool done = false;
        for (int k = 0; k < N_VALUE_OPTS && !done; k++) {
            if (strcmp(t, value_option_names[k]) == 0) {
                // A value option takes the next token, whatever it is; with none left the
                // command line is incomplete.
                if (i + 1 >= n)
                    show_usage(tokens);
                // Stepping i past the value keeps it from being matched as an option: "-col -over"
                // stores "-over" as the column text and leaves the flag alone. If an option is
                // repeated, the last value stays.
                opts->value[k] = tokens.text[++i].get();
                done = true;
            }
        }
        for (int k = 0; k < N_FLAG_OPTS && !done; k++) {
            if (strcmp(t, flag_option_names[k]) == 0) {
                opts->flag[k] = 1;
                done = true;
            }
        }
        if (!done)
            show_usage(tokens);
    }
}

std::string usage_text(const char *first)
{
    return strfmt("Usage: %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s\n", first,
                  "-file RL_file", "[-comfile comfilename]", "[-textfile output_textfilename]",
                  "[-col col_list]", "[-swp swp_list]", "[-ofile outputRL_file]",
                  "[-sdfile SDlist_file]", "[-logfile output_debugfile]",
                  "[-ocol outputcol_list]", "[-oswp outputswp_list]", "[-del delim]",
                  "[-sep col-delim]", "[-sditem sditem_as_col1]", "[-debug n>=1][-blankdel]",
                  "[-over]", "[-cmdline]");
}

void show_usage(const TokenList &tokens)
{
    // Before tokenise has run the list has no entry 0, so the same placeholder text is supplied
    // here.
    fatal_msg("%s", usage_text(tokens.count() > 0 ? tokens.text[0].get() : "dummy "));
}

void name_too_long(const char *name)
{
    fatal_msg("Name too long: %s\n", name);
}

void settle_sep(char *sep)
{
    if (sep[0] != '\\')
        return;
    // Ending the text after the tab drops whatever was typed behind it, so "\tab" also becomes a
    // single tab.
    if (sep[1] == 't' || sep[1] == 'T') {
        sep[0] = '\t';
        sep[1] = '\0';
    } else if (sep[1] == '\0') {
        // A lone backslash needs its own text: with %c the terminator would land inside the
        // message and cut off its line feed, since log_write passes on a C string.
        log_direct("Unknown column delimiter \\\n");
    } else {
        log_direct("Unknown column delimiter \\%c\n", sep[1]);
    }
}
