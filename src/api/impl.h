// impl.h -- what a recording of the reading API holds: the file kept open, its header as the
// reader read it, the columns loaded, the marker rows and the stored blocks' rows (which the
// data rows skip), and what the header, status data and sweeps look like to the caller.
#pragma once

#include <cstdio>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "rlfile/colread.h"
#include "rlfile/fileinfo.h"
#include "rlload/rlload.hpp"

namespace rlload_api {
// Values from which a read is spread over threads (tests lower it to try the threads on small
// files).
const int64_t THREAD_VALUES = 1 << 21;
extern int64_t thread_values;
} // namespace rlload_api

struct rlload::recording::impl {
    std::string path;
    std::vector<int> open_columns; // the list given to open (empty: every column)

    // The input record as the header reader left it (no data block, no header buffer: the
    // header lines are kept in hdrtext below).
    std::unique_ptr<FileInfo> in;
    std::string hdrtext; // the header buffer's bytes (hdrlen of them)

    std::vector<int> perm; // file columns loaded, 1-based, ascending
    bool sd = false;       // status data looked for: nsd 0 or more (file column 1 read for them)
    std::vector<int32_t> marks; // marker rows (file rows), ascending
    std::vector<row_cut> cuts;  // rows of the stored blocks (file rows): not data rows
    kept_rows kept;             // where the data rows lie among the file rows
    int64_t nrow = 0; // data rows

    rlload::header_info header;
    std::vector<std::string> names; // of the loaded columns
    std::vector<rlload::status_block> status;
    std::vector<int64_t> sweeps;

    // The file as opened, read at the places of the rows (platform_read_at), so that reads on
    // several threads need no stream of their own; none once the recording is closed. Reads
    // share read_lock for as long as they read; close takes it alone.
    FILE *fp = nullptr;
    mutable std::shared_mutex read_lock;

    ~impl()
    {
        if (fp)
            fclose(fp);
    }

    // The file row of data row d.
    int64_t file_row(int64_t d) const;
};

namespace rlload_api {
// Throws the error of a read or write of a closed recording: check_open with its read_lock
// held, check_open_now taking it.
void check_open(const rlload::recording::impl &p);
void check_open_now(rlload::recording::impl &p);
// What recording::open opens; items_of, when given, names the stored blocks whose items are
// read, from the status and sweeps found (the others keep 0): for a look that needs a few.
std::shared_ptr<rlload::recording::impl> open_impl(const std::string &path, const std::vector<int> &columns,
                                                   std::vector<size_t> (*items_of)(const rlload::recording::impl &));
} // namespace rlload_api
