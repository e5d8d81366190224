// summary.cc -- the batch's closing count, its list of what did not convert, its CSV file.
#include "driver/summary.h"

#include <cerrno>
#include <cstdio>

#include "emuhost/emuhost.h"
#include "platform/platform.h"

namespace {

// Turns two parallel lists, the files and what became of each, into a closing text and a CSV file.
// results[i] belongs to files[i], so results needs at least as many entries. An outcome indexes
// this array and the counters, so its values must run from 0 to 4 in the order of these names.
const char *const outcome_names[] = {"not started", "converted", "skipped", "failed", "interrupted"};

} // namespace

std::string summary_text(const std::vector<std::string> &files, const std::vector<batch_result> &results)
{
    size_t n[5] = {};
    for (const batch_result &r : results)
        n[r.outcome]++;
    std::string t = "rlload: " + std::to_string(files.size()) + (files.size() == 1 ? " file: " : " files: ");
    // The order of the printed counts differs from that of outcome_names: what never started comes
    // last.
    const batch_outcome order[] = {CONVERTED, SKIPPED, FAILED, INTERRUPTED, NOT_STARTED};
    for (size_t k = 0; k < 5; k++)
        t += std::string(k ? ", " : "") + std::to_string(n[order[k]]) + " " + outcome_names[order[k]];
    t += "\n";
    // One pass over the files for each outcome, so the names come grouped, failed ones first.
    for (batch_outcome which : {FAILED, INTERRUPTED, NOT_STARTED})
        for (size_t i = 0; i < files.size(); i++)
            if (results[i].outcome == which)
                t += "rlload: " + std::string(outcome_names[which]) + ": " + files[i] + "\n";
    return t;
}

std::string summary_csv(const std::vector<std::string> &files, const std::vector<batch_result> &results)
{
    std::string csv;
    emu_csv_record(csv, {"file", "result", "message"});
    for (size_t i = 0; i < files.size(); i++)
        emu_csv_record(csv, {files[i], outcome_names[results[i].outcome], results[i].message});
    return csv;
}

bool write_summary(const std::string &path, const std::vector<std::string> &files,
                   const std::vector<batch_result> &results)
{
    std::string csv = summary_csv(files, results);
    // As the host's own files are written: whole or not at all.
    platform_output out;
    if (!platform_create_output_at(path, &out))
        return false;
    if (fwrite(csv.data(), 1, csv.size(), out.fp) != csv.size()) {
        // Dropping the output may change errno, which has to tell the caller why the write failed.
        int e = errno;
        platform_drop_output(&out);
        errno = e;
        return false;
    }
    return platform_commit_output(&out);
}
