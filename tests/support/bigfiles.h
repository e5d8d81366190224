// bigfiles.h -- large fixtures without a large test process. A program started from a process
// begins with that process's peak memory as its own on Linux, and some cases measure the peak
// of the programs they start; so a large fixture is formed in a child process, and large
// outputs are compared piece by piece.
#pragma once

#include <functional>
#include <string>

// Writes make() to path from a child process (in this one where there is no fork). False
// when it could not be written.
bool write_in_child(const std::string &path, const std::function<std::string()> &make);

// Whether the files a and b exist and hold the same bytes.
bool same_file(const std::string &a, const std::string &b);
