// summary.h -- what ends every batch: the counts of its files by what became of them, and the
// names of those that failed, were interrupted or never started, so that none is lost in the
// lines above; with --summary also every file's result as a CSV file.
#pragma once

#include <string>
#include <vector>

#include "driver/batch.h"

// "rlload: N files: C converted, S skipped, F failed, I interrupted, R not started\n", then
// "rlload: failed: FILE\n" and the like for each such file, in the order of files.
std::string summary_text(const std::vector<std::string> &files, const std::vector<batch_result> &results);

// The CSV file: a line "file,result,message", then one line per file (RFC 4180, CR LF).
std::string summary_csv(const std::vector<std::string> &files, const std::vector<batch_result> &results);

// Writes summary_csv into path, replacing it only once whole. False, with errno set, when it
// cannot.
bool write_summary(const std::string &path, const std::vector<std::string> &files,
                   const std::vector<batch_result> &results);
