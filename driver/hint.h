// hint.h -- the plug-in's command line read by the driver before a run, by the plug-in's own
// option table: the hint about a word where an option belongs that is none (a typo such as
// -txtfile, named with the option it is nearest to), the run's input and the files it names.
// The run goes ahead unchanged, so the plug-in still answers a bad line as it always has.
#pragma once

#include <string>
#include <vector>

#include "core/options.h"

// A text as the plug-in reads it: its capitals (ASCII) made small.
std::string plugin_case(std::string text);

// One word of the line: as typed, and as the plug-in compares it (capitals made small).
struct plugin_word {
    std::string as_given, read;
};

// The line as the plug-in will read it: capitals made small, in -origin mode line feeds made
// spaces, its tokens, the first token the input file unless it is -file or -comfile, a value
// option taking the next token whatever it is, the last of an option given twice counting.
struct plugin_line {
    std::vector<plugin_word> words;
    int value[N_VALUE_OPTS]; // the word holding each value option's value; -1 when not given
    bool flag[N_FLAG_OPTS];
    bool origin = false;     // the text -origin anywhere: host mode
    int bad = -1;            // the first word that is no option, or -1
    bool no_value = false;   // that word is a value option with nothing after it
};
plugin_line read_plugin_line(const std::string &line);

// The value of option k as typed ("" when it is not given).
std::string plugin_value(const plugin_line &p, int k);

// The run's input as typed: the command file when there is one, else the RL file; "" for none.
std::string plugin_input(const plugin_line &p);

// "" when every word of line reads, else what is wrong with the first one that does not, the
// word as typed: "-txtfile is not an option; did you mean -textfile?" (with no option near it:
// "-x is not an option; see rlload --help"; a driver's option after --: "--verbose is not an
// option of the plug-in; the driver's own go before --") or "-textfile needs a value; see
// rlload --help".
std::string option_hint(const std::string &line);

// The driver's options and the plug-in's, for the nearest-name hint.
extern const std::vector<std::string> driver_option_names;

// The option word is nearest to, among the driver's and the plug-in's: the one a letter or two
// away (a letter left out, added, changed, or two swapped), or the only one it begins; "" when
// none is clearly nearest. Capitals count as small letters.
std::string nearest_option(const std::string &word);
