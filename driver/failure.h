// failure.h -- what the driver says of a run that failed: the last message of its log (the one
// that ended it), and in a quiet run no more than that, in one line, since the whole log is
// seldom what a user who scripts the program wants to read.
#pragma once

#include <string>

// The last line of log that holds more than blanks, without its line end and the blanks
// around it (the host's echo ends its lines with one); "" when there is none.
std::string last_message(const std::string &log);

// What a quiet run that failed shows on standard error instead of its log: "rlload: FILE:
// MESSAGE\n" (without "FILE: " when the run has no input), then "rlload: for the whole log,
// run again with --verbose\n" when the log holds more than that message; "" when the log is
// empty (its messages went to a -logfile).
std::string failure_lines(const std::string &file, const std::string &log);
