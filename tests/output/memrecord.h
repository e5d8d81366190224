// memrecord.h -- a loaded record built in memory for the writers' unit tests: columns of
// values, a status-item count and a sweep table, laid out as the reader and the status-data
// removal leave them (column after column in one block, colptr into it).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/msg.h"
#include "rlfile/fileinfo.h"
#include "rlfile/markers.h"
#include "support/testutil.h"

struct mem_record {
    FileInfo fi;
    std::vector<float> data;

    // cols[c][r] is the value of column c at row r (all columns of one length). sweeps: the
    // first row of each sweep; the end mark nrow is added. nsd: the status-item count.
    explicit mem_record(const std::vector<std::vector<float>> &cols, int32_t nsd = -1,
                        const std::vector<int32_t> &sweeps = {})
    {
        clear_fileinfo(&fi);
        fi.ncol = (int32_t)cols.size();
        fi.nrow = cols.empty() ? 0 : (int32_t)cols[0].size();
        for (const auto &c : cols)
            data.insert(data.end(), c.begin(), c.end());
        data.push_back(0); // a valid address for a record of no rows
        fi.dataptr = data.data();
        for (int32_t c = 0; c < fi.ncol; c++) {
            ColumnInfo &ci = fi.col[c];
            ci.colptr = data.data() + (size_t)c * fi.nrow;
            ci.f1 = 1;
            ci.f2 = 1;
            ci.type = TYPE_FLOAT4;
            snprintf(ci.name, sizeof ci.name, "c%d", (int)c + 1);
        }
        fi.datasize = fi.datamax = (int64_t)fi.ncol * fi.nrow * 4;
        fi.nsd = nsd;
        for (int32_t k = 0; k < MAX_SD; k++) {
            fi.sdinfo[k].f1 = 1;
            fi.sdinfo[k].f2 = 1;
        }
        fi.nsweeps = (int32_t)sweeps.size();
        for (size_t s = 0; s < sweeps.size(); s++)
            fi.swpstart[s] = sweeps[s];
        fi.swpstart[sweeps.size()] = fi.nrow;
    }
    // The data are the vector's; marker rows, when a test marks them, are the record's.
    ~mem_record() { clear_marks(&fi); }
    mem_record(const mem_record &) = delete;
    mem_record &operator=(const mem_record &) = delete;
};

// A list as parse_list leaves it: the entries given (count -1 for "no list").
inline IndexList make_list(const std::vector<int32_t> &entries, int32_t capacity, bool given = true)
{
    IndexList l;
    init_list(&l, capacity);
    if (given) {
        l.count = (int32_t)entries.size();
        for (size_t i = 0; i < entries.size(); i++)
            l.entries[i] = entries[i];
    }
    return l;
}
