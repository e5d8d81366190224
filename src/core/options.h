// options.h -- the command line: tokens, the table of 22 options, and the two routines that
// end a run over a bad command line (show_usage, name_too_long).
#pragma once

#include <memory>
#include <string>
#include <vector>

// Value options, in table order: their setting is a token text or none.
enum {
    OPT_FILE,
    OPT_COMFILE,
    OPT_OFILE,
    OPT_SDFILE,
    OPT_TEXTFILE,
    OPT_LOGFILE,
    OPT_HEADERFILE,
    OPT_COL,
    OPT_SWP,
    OPT_OCOL,
    OPT_OSWP,
    OPT_DEL,
    OPT_SEP,
    OPT_SDITEM,
    OPT_DEBUG,
    OPT_CMDLINE,
    OPT_WKS,
    OPT_WKSINFO,
    OPT_WKSNOTES,
    N_VALUE_OPTS
};

// Flag options, after the value options in the table: 0 (off) or 1 (on).
enum { FLAG_BLANKDEL, FLAG_OVER, FLAG_ORIGIN, N_FLAG_OPTS };

enum { TOKEN_SIZE = 1024 }; // a token holds at most 1023 characters

// The token list: the placeholder "dummy " and then the command line's tokens, each in a
// buffer of its own that lives as long as the list.
struct TokenList {
    std::vector<std::unique_ptr<char[]>> text;
    int count() const { return (int)text.size(); }
};

// The settings the options leave; value pointers refer to token texts.
struct Options {
    char *value[N_VALUE_OPTS];
    int flag[N_FLAG_OPTS];
};

// The option names and the token rule live in optnames.cc, which needs nothing else of the
// plug-in: a host program builds it in to check a command line by the plug-in's own table.
extern const char *const value_option_names[N_VALUE_OPTS];
extern const char *const flag_option_names[N_FLAG_OPTS];

// Finds the tokens of a command line by the rule of tokenise, calling found for each with its
// start and length; it allocates nothing and ends nothing.
void scan_tokens(const char *cmdline, void (*found)(void *ctx, const char *start, size_t len), void *ctx);

// Splits the command line into tokens after the placeholder: only the space separates, a
// double quote toggles quoting; a quote that opens a token or stands right before the space
// that ends it is not part of it. A token of 1024 characters or more ends the run through
// name_too_long.
void tokenise(const char *cmdline, TokenList *tokens);

// Reads the tokens against the option table, setting opts (which must start cleared). A
// token that is no option, or a value option without a token after it, ends the run through
// show_usage.
void read_options(const TokenList &tokens, Options *opts);

// The usage text (333 characters with its line feed) for the given placeholder.
std::string usage_text(const char *first);

// Writes the usage text at level 0 and ends the process with status 1.
[[noreturn]] void show_usage(const TokenList &tokens);

// Room for a name (a file, a worksheet, a notes page) with its terminator: a name of
// NAME_SIZE characters or more ends the run through name_too_long where it is taken.
enum { NAME_SIZE = 256 };

// Writes "Name too long: %s\n" with the whole name at level 0 and ends with status 1.
[[noreturn]] void name_too_long(const char *name);

// A -sep value as the separator, in place: "\t" (or "\T", which the lower-casing makes of it)
// is a tab whatever follows; another escape stays as typed and is reported straight to the log.
void settle_sep(char *sep);
