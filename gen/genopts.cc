// genopts.cc -- reads rlload-gen's command line: short options as the benchmarks have always
// given them (-c 8), their long names (--columns 8, --columns=8), the damage options, and
// OUT, in any order; every number checked whole and against its range.
#include "gen/genopts.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Turns a command line into a gen_opts and refuses what cannot be carried out, with the help text
// beside it. parse_gen_args walks the words, finds each option in opt_table and hands its value to
// set_option, which converts it with read_int or read_float and stores it. Errors travel back as
// text, an empty string meaning success. check_gen_opts comes after parsing, since its rules
// compare options that may arrive in any order. A failed parse can leave earlier options already
// stored.
const char gen_usage[] = "Usage: rlload-gen [OPTION...] OUT\n";

// The ranges and defaults here are written by hand, so a change to the limits in set_option or to
// the initial values in gen_opts needs the same change in this text.
const char gen_help[] =
    "Writes a synthetic Run Ledger (RL) recording OUT, for trying and testing programs that\n"
    "read recordings. The same options give the same bytes.\n"
    "\n"
    "  -c, --columns N        columns, 2 to 23 (1 without status-data blocks); default 8\n"
    "  -r, --rows N           rows of the file, status-data rows included; default 1000000\n"
    "  -t, --type TYPES       5: five-byte floats (the default); 2: two-byte integers from\n"
    "                         column 2 on (column 1 holds the markers); mixed: two-byte and\n"
    "                         five-byte by turns from column 2; or one 5 or 2 per column\n"
    "  -f, --factors F2[,O2]  the scale factor and offset of every column (default 1,0 for\n"
    "                         five-byte columns, 1/3276.8,0 for two-byte ones)\n"
    "  -H, --header-lines N   free header lines, 0 to 255; default 4\n"
    "  -n, --items N          status-data items, 0 to 60; -1: no status data; default 3\n"
    "  -k, --block-every K    a status-data block every K rows, from row 0; 0: none;\n"
    "                         default 1000\n"
    "  -s, --sweep-every S    every S-th block starts a sweep, from the first; default 10\n"
    "  -x, --seed SEED        the seed of the signals' noise; default 1\n"
    "      --cut-short N      leave out the last N bytes, as a copy cut short does\n"
    "      --bad-type COL     give column COL (from 1) the type byte 0, which no reader\n"
    "                         accepts\n"
    "      --force            replace OUT if it exists\n"
    "  -v, --verbose          say what was written, on standard error\n"
    "      --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "Column 1 is a time, 0.0001 a row from the sweep's first row, the others noisy sines;\n"
    "a sweep start's marker is 1.00102e20, any other block's 1.00102e21; item n of block b\n"
    "(from 0) holds 20 + n + b/1000. Exit status: 0 written, 1 OUT exists or could not be\n"
    "written, 2 a wrong command line.\n";

namespace {

// Ties a row of opt_table to its case in set_option; a new option needs all three.
enum opt_key { K_COLUMNS, K_ROWS, K_TYPE, K_FACTORS, K_HDRLINES, K_ITEMS, K_EVERY, K_SWEEP, K_SEED,
               K_CUT, K_BADTYPE, K_FORCE, K_VERBOSE, K_HELP, K_VERSION };

// One option under its spellings; the short and long forms share a key, so they cannot behave
// differently.
struct opt_def {
    char short_name; // 0: none
    const char *long_name;
    opt_key key;
    // False for a plain switch: a value attached to it is refused, and set_option receives a null
    // value.
    bool takes_value;
};

const opt_def opt_table[] = {
    {'c', "columns", K_COLUMNS, true},     {'r', "rows", K_ROWS, true},
    {'t', "type", K_TYPE, true},           {'f', "factors", K_FACTORS, true},
    {'H', "header-lines", K_HDRLINES, true}, {'n', "items", K_ITEMS, true},
    {'k', "block-every", K_EVERY, true},   {'s', "sweep-every", K_SWEEP, true},
    {'x', "seed", K_SEED, true},           {0, "cut-short", K_CUT, true},
    {0, "bad-type", K_BADTYPE, true},      {0, "force", K_FORCE, false},
    {'v', "verbose", K_VERBOSE, false},    {0, "help", K_HELP, false},
    {0, "version", K_VERSION, false},
};

// A whole decimal integer in [lo, hi]: digits with an optional '-', nothing before or after.
std::string read_int(const std::string &name, const char *v, int64_t lo, int64_t hi, int64_t *out)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this number's.
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    // strtoll itself skips leading blanks and accepts a plus sign, hence the explicit tests. Text
    // such as 1e6 stops at the e and is refused too.
    if (*v == '\0' || *end != '\0' || std::isspace((unsigned char)*v) || *v == '+')
        return name + ": '" + v + "' is not a whole number";
    // A number too long for 64 bits passes the test above, since all its digits are consumed, and
    // gets the range message here. On either error *out keeps its old value.
    if (errno == ERANGE || n < lo || n > hi)
        return name + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + v;
    *out = n;
    return "";
}

// Like read_int, it leaves *out alone on failure, but a leading plus sign is accepted. The words
// inf and nan parse as floats and are turned away by the finiteness test.
std::string read_float(const std::string &name, const std::string &v, float *out)
{
    char *end = nullptr;
    errno = 0;
    float f = std::strtof(v.c_str(), &end);
    // A factor written as a typed float must have a five-byte form: a finite binary32.
    if (v.empty() || *end != '\0' || std::isspace((unsigned char)v[0]) || errno == ERANGE || !std::isfinite(f))
        return name + ": '" + v + "' is not a finite number";
    *out = f;
    return "";
}

// Callers must pass a non-null v for options that take a value. Numeric fields change only when
// the conversion succeeds, and a repeated option overwrites the earlier one.
std::string set_option(const opt_def &d, const std::string &name, const char *v, gen_opts *o)
{
    int64_t n = 0;
    std::string err;
    switch (d.key) {
    case K_COLUMNS:
        // One column is allowed here because the need for two depends on the block options, which
        // may come later; check_gen_opts decides.
        if ((err = read_int(name, v, 1, 23, &n)).empty())
            o->ncol = (int)n;
        return err;
    case K_ROWS:
        if ((err = read_int(name, v, 0, INT32_MAX, &n)).empty())
            o->nrow = n;
        return err;
    case K_TYPE:
        // Stored unread: whether the text fits depends on the final column count.
        o->types = v;
        return "";
    case K_FACTORS: {
        o->factors_given = true;
        std::string s(v);
        size_t comma = s.find(',');
        // Resets the offset so that -f 2 after an earlier -f 1,5 means offset 0, not 5.
        o->o2 = 0;
        // Without a comma, substr gets npos and takes the whole text. With 1,2,3 the second part
        // is 2,3, which read_float refuses, as it does the empty part in 1, with nothing after the
        // comma.
        if ((err = read_float(name, s.substr(0, comma), &o->f2)).empty() && comma != std::string::npos)
            err = read_float(name, s.substr(comma + 1), &o->o2);
        return err;
    }
    case K_HDRLINES:
        if ((err = read_int(name, v, 0, 255, &n)).empty())
            o->hdrlines = (int)n;
        return err;
    case K_ITEMS:
        if ((err = read_int(name, v, -1, 60, &n)).empty())
            o->nsd = (int)n;
        return err;
    case K_EVERY:
        if ((err = read_int(name, v, 0, INT32_MAX, &n)).empty())
            o->every = n;
        return err;
    case K_SWEEP:
        if ((err = read_int(name, v, 1, INT32_MAX, &n)).empty())
            o->sweep_every = n;
        return err;
    case K_SEED: {
        errno = 0;
        char *end = nullptr;
        unsigned long long s = std::strtoull(v, &end, 10);
        // strtoull accepts a minus sign and wraps, so -1 would become 18446744073709551615;
        // requiring a digit first refuses that, and also blanks, a plus sign and empty text.
        if (*v < '0' || *v > '9' || *end != '\0' || errno == ERANGE)
            return name + ": '" + v + "' is not a whole number from 0 to 18446744073709551615";
        o->seed = s;
        return "";
    }
    case K_CUT:
        if ((err = read_int(name, v, 1, INT64_MAX, &n)).empty())
            o->cut = n;
        return err;
    case K_BADTYPE:
        if ((err = read_int(name, v, 1, 23, &n)).empty())
            o->bad_type = (int)n;
        return err;
    case K_FORCE: o->force = true; return "";
    case K_VERBOSE: o->verbose = true; return "";
    case K_HELP: o->help = true; return "";
    case K_VERSION: o->version = true; return "";
    }
    return "";
}

} // namespace

std::string parse_gen_args(int argc, char **argv, gen_opts *o)
{
    bool options_done = false;
    bool have_out = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // A lone dash counts as OUT here and is refused by check_gen_opts. After the -- word, a
        // name beginning with a dash can be given as OUT.
        if (options_done || a[0] != '-' || a[1] == '\0') {
            if (have_out)
                return std::string("one OUT only, not '") + o->out + "' and '" + a + "'";
            o->out = a;
            have_out = true;
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            options_done = true;
            continue;
        }
        const opt_def *d = nullptr;
        std::string name;
        const char *value = nullptr; // given in the same word: -c8, --columns=8
        if (a[1] == '-') {
            const char *eq = std::strchr(a + 2, '=');
            std::string word = eq != nullptr ? std::string(a + 2, eq) : std::string(a + 2);
            // Long names must match in full; abbreviations are unknown options.
            for (const opt_def &t : opt_table)
                if (word == t.long_name)
                    d = &t;
            name = "--" + word;
            if (d != nullptr && eq != nullptr) {
                if (!d->takes_value)
                    return name + " takes no value";
                // With --columns= this is an empty string, not null, so the next word is not
                // consumed and the number check refuses the empty value.
                value = eq + 1;
            }
        } else {
            for (const opt_def &t : opt_table)
                if (t.short_name != 0 && a[1] == t.short_name)
                    d = &t;
            name = std::string("-") + a[1];
            if (d != nullptr && a[2] != '\0') {
                // Switches cannot be bundled: -vc is an unknown option, not -v followed by -c.
                if (!d->takes_value)
                    return std::string("unknown option ") + a;
                value = a + 2;
            }
        }
        if (d == nullptr)
            return std::string("unknown option ") + a;
        if (d->takes_value && value == nullptr) {
            if (i + 1 >= argc)
                return name + " needs a value";
            // The next word is taken whatever it starts with, which lets -n -1 work.
            value = argv[++i];
        }
        std::string err = set_option(*d, name, value, o);
        if (!err.empty())
            return err;
    }
    // Help and version need no OUT, but a mistake elsewhere on the line has already been returned
    // by now.
    if (!have_out && !o->help && !o->version)
        return "no OUT: name the recording to write";
    return "";
}

std::string check_gen_opts(const gen_opts &o)
{
    // Zero items still make blocks, each with its marker row; only -1 items or a spacing of 0
    // turns them off.
    bool blocks = o.nsd >= 0 && o.every > 0;
    if (o.ncol < 2 && blocks)
        return "a recording with status-data blocks needs 2 columns or more (or --items -1, or "
               "--block-every 0)";
    if (o.types != "5" && o.types != "2" && o.types != "mixed" &&
        ((int)o.types.size() != o.ncol || o.types.find_first_not_of("52") != std::string::npos))
        return "--type takes 5, 2, mixed or one 5 or 2 per column (" + std::to_string(o.ncol) +
               " here), not '" + o.types + "'";
    // Only a list with one character per column can put a 2 first. The word mixed has five letters
    // and so matches a count of five columns, but its first letter is not 2.
    if (blocks && o.types.size() == (size_t)o.ncol && o.types[0] == '2' && o.ncol > 1)
        return "column 1 holds the markers and must be five-byte (5) in a recording with "
               "status-data blocks";
    if (o.bad_type > o.ncol)
        return "--bad-type " + std::to_string(o.bad_type) + ": there are only " + std::to_string(o.ncol) +
               " columns";
    if (blocks) {
        // Items fill the columns after the first, so this is nsd / (ncol - 1) rounded up: 60 items
        // in 8 columns give 66 / 7 = 9 rows. No items still take the marker's row. The first check
        // keeps the divisor at 1 or more.
        int64_t sdrow = o.nsd == 0 ? 1 : (o.nsd + o.ncol - 2) / (o.ncol - 1);
        // A block exactly as long as the spacing is allowed; one row more would run into the next
        // marker.
        if (sdrow > o.every)
            return "a block of " + std::to_string(o.nsd) + " items takes " + std::to_string(sdrow) +
                   " rows in " + std::to_string(o.ncol) + " columns: more than --block-every " +
                   std::to_string(o.every);
    }
    if (o.out == "-")
        return "OUT must name a file: a recording is not written to standard output";
    return "";
}
