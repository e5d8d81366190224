// write_error_test.cc -- every output file on a disk that fills up part way: the run ends with
// "Error writing file %s\n" and status 1, wherever the writing stopped, an existing file stays
// byte for byte as it was and no temporary file is left; a disk with just enough room gives
// the same bytes as one without a limit.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

// Files of this process cannot grow beyond the given size, as on a full disk: a write past it
// fails (with SIGXFSZ ignored, the write reports the error instead of the signal ending the
// process). The streams that capture the run's log are files too, so the limit is never
// below what the log of a failing run needs.
struct file_size_limit {
    rlimit old;
    void (*oldsig)(int);
    explicit file_size_limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldsig = signal(SIGXFSZ, SIG_IGN);
        rlimit l = old;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldsig);
    }
};

// Enough of everything that each output is larger than the smallest limit: header lines,
// status-data blocks in several sweeps, data rows.
fx_file recording()
{
    fx_file f;
    f.cols.resize(2);
    f.cols[0].name = "time";
    f.cols[1].name = "volt";
    f.items.resize(2);
    f.items[0].name = "temp";
    f.items[1].name = "press";
    for (int i = 0; i < 6; i++)
        f.header.push_back("header line " + std::to_string(i) + " of the recording, long enough");
    for (int s = 0; s < 6; s++) {
        for (auto &row : fx_block(2, 1.5e20 + s * 1e17, {1.0 + s, 2.0 + s}))
            f.rows.push_back(row);
        for (int r = 0; r < 4; r++)
            f.rows.push_back({0.25 * r, 10.0 * s + r});
    }
    return f;
}

class WriteErrorTest : public TempDirTest {};

TEST_F(WriteErrorTest, EveryOutputOnAFullDisk)
{
    write_file("in.rl", fx_bytes(recording()));
    write_file("text.cmd", "LOAD in.rl\nSAVETEXTOVER x.txt\n");
    write_file("save.cmd", "LOAD in.rl\nSAVEOVER y\n");
    struct {
        const char *what;
        std::string cmdline;
        const char *file;
    } cases[] = {
        {"RL file", "in.rl -debug 0 -ofile out -over", "out,510"},
        {"status-data list", "in.rl -debug 0 -sdfile sd.txt -over", "sd.txt"},
        {"text file", "in.rl -debug 0 -textfile out.txt", "out.txt"},
        {"header file", "in.rl -debug 0 -headerfile h.txt", "h.txt"},
        {"command file's text export", "-comfile text.cmd -debug 0", "x.txt"},
        {"command file's RL file", "-comfile save.cmd -debug 0", "y,510"},
    };
    const std::string old = "the file of an earlier run\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // What a run without a limit reports and writes, with and without a file to replace
        // (at level 0 nothing is reported after the file is closed).
        std::string log[2];
        for (int replace = 0; replace < 2; replace++) {
            std::remove(c.file);
            if (replace)
                write_file(c.file, old);
            run_result r = run_plugin(c.cmdline);
            ASSERT_EQ(r.status, 0) << r.log;
            log[replace] = r.log;
        }
        const std::string whole = read_file(c.file);
        const size_t least = log[1].size() + 40; // room for the log of the failing run
        ASSERT_LT(least, whole.size() / 2);
        for (size_t limit : {least, whole.size() / 2, whole.size() - 1, whole.size()}) {
            for (int replace = 0; replace < 2; replace++) {
                SCOPED_TRACE("room for " + std::to_string(limit) + " of " + std::to_string(whole.size()) +
                             (replace ? " bytes, replacing a file" : " bytes"));
                std::remove(c.file);
                if (replace)
                    write_file(c.file, old);
                run_result r;
                {
                    file_size_limit l(limit);
                    r = run_plugin(c.cmdline);
                }
                if (limit < whole.size()) {
                    EXPECT_EQ(r.status, 1);
                    EXPECT_EQ(r.log, log[replace] + "Error writing file " + c.file + "\n");
                    if (replace) {
                        EXPECT_EQ(read_file(c.file), old);
                    } else {
                        EXPECT_FALSE(file_present(c.file));
                    }
                } else {
                    EXPECT_EQ(r.status, 0) << r.log;
                    EXPECT_EQ(read_file(c.file), whole);
                }
                EXPECT_EQ(temp_files(), std::vector<std::string>());
            }
        }
        std::remove(c.file);
    }
}

} // namespace
