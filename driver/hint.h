// hint.h -- the driver's check of a plug-in command line before a run: a word where an option
// belongs that is none (a typo such as -txtfile) is named on standard error, and the run goes
// ahead unchanged, so the plug-in still answers it as it always has.
#pragma once

#include <string>

// Reads line as the plug-in will (capitals made small, in -origin mode line feeds made
// spaces, its tokens, the first token the input file unless it is -file or -comfile, a value
// option taking the next token whatever it is) against the plug-in's option table. Returns ""
// when every word reads, else what is wrong with the first one that does not, the word as
// given: "-txtfile is not an option" or "-textfile needs a value".
std::string option_hint(const std::string &line);
