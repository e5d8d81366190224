// foldersync_e2e_test.cc -- the syncs of a run's outputs, counted with strace: each output file
// is synced before its rename, and each folder that outputs were renamed into once, when the
// run ends, however many outputs it received, for a run that ends well and for one that fails
// half way (the outputs committed before the failure stay, and durable); the driver's dumps
// alike.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

// The runs go through strace by RLLOAD_DRIVER_CMD, which the tier under wine sets for every
// case: it is given back as it was.
class FolderSyncE2E : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        const char *cmd = getenv("RLLOAD_DRIVER_CMD");
        had_cmd = cmd != nullptr;
        old_cmd = cmd ? cmd : "";
    }
    void TearDown() override
    {
        if (had_cmd)
            setenv("RLLOAD_DRIVER_CMD", old_cmd.c_str(), 1);
        else
            unsetenv("RLLOAD_DRIVER_CMD");
        TempDirTest::TearDown();
    }
    bool had_cmd = false;
    std::string old_cmd;
};

fx_file small_file()
{
    fx_file f;
    f.cols.resize(2);
    f.items = {fx_item{1, 1, 0, 1, 0, "a"}};
    for (int s = 0; s < 2; s++) {
        for (auto &row : fx_block(2, 1.00102e20, {1.0 + s}))
            f.rows.push_back(row);
        for (int r = 0; r < 4; r++)
            f.rows.push_back({r * 0.5, s + r * 0.25});
    }
    return f;
}

struct sync_case {
    const char *what;
    std::vector<std::string> comfile; // the command file's lines; none: args is the run
    std::vector<std::string> args;
    int status;
    int file_syncs;
    std::map<std::string, int> folder_syncs; // folder (under the test's) -> syncs
};

void PrintTo(const sync_case &c, std::ostream *os)
{
    *os << c.what;
}

class FolderSync : public FolderSyncE2E, public ::testing::WithParamInterface<sync_case> {};

TEST_P(FolderSync, EachFileOnceAndEachFolderOnceAtTheEnd)
{
    SKIP_UNDER_WINE("the syncs are counted with strace");
    if (system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    const sync_case &c = GetParam();
    write_file("in.rl", fx_bytes(small_file()));
    ASSERT_EQ(mkdir("a", 0755), 0);
    ASSERT_EQ(mkdir("b", 0755), 0);
    std::vector<std::string> args = c.args;
    if (!c.comfile.empty()) {
        std::string text;
        for (const std::string &line : c.comfile)
            text += line + "\n";
        write_file("run.cmd", text);
        args = {"-comfile", "run.cmd"};
    }
    // The sanitizers' leak check stops the process it checks with ptrace, which strace holds.
    const char *asan = getenv("ASAN_OPTIONS");
    std::string env = "env ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    setenv("RLLOAD_DRIVER_CMD",
           (env + " strace -f -y -qq -e trace=fsync,fdatasync -o trace.txt " + driver_command()).c_str(), 1);
    driver_result r = run_driver(args);
    EXPECT_EQ(r.status, c.status) << r.err;

    // fsync(3</dir/a/.s1,510.rlload-tmp.0123456789ab>) = 0
    std::ifstream trace("trace.txt");
    ASSERT_TRUE(trace.good());
    const std::regex sync_line("(fsync|fdatasync)\\(\\d+<([^>]*)>\\)");
    int files = 0;
    std::map<std::string, int> folders;
    for (std::string line; std::getline(trace, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, sync_line))
            continue;
        std::string path = m[2];
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders[path.size() > dir.size() ? path.substr(dir.size() + 1) : "."]++;
        else
            files++;
    }
    EXPECT_EQ(files, c.file_syncs);
    EXPECT_EQ(folders, c.folder_syncs);
}

const sync_case sync_cases[] = {
    {"a command file of many saves into two folders",
     {"LOAD in.rl", "SAVE a/s1", "SAVE a/s2", "SAVE a/s3", "SAVE a/s4", "SAVE a/s5", "SAVE b/t1", "SAVE b/t2",
      "SAVETEXT a/x.txt", "SAVETEXT b/y.txt", "SAVEOVER a/s1"},
     {},
     0,
     10,
     {{"a", 1}, {"b", 1}}},
    {"a command file that fails after its first saves",
     {"LOAD in.rl", "SAVE a/s1", "SAVE a/s2", "SAVE b/t1", "SAVE a/s1"},
     {},
     1,
     3,
     {{"a", 1}, {"b", 1}}},
    {"a run's text, list and header files",
     {},
     {"in.rl", "-textfile", "a/t.txt", "-sdfile", "a/l.sd", "-headerfile", "b/h.txt"},
     0,
     3,
     {{"a", 1}, {"b", 1}}},
    {"outputs in the current folder", {}, {"in.rl", "-ofile", "out", "-sdfile", "out.sd"}, 0, 2, {{".", 1}}},
    {"the driver's dumps of the host's worksheets and notes",
     {},
     {"--host-dir", "a", "in.rl", "-origin", "-wks", "data", "-wksinfo", "info", "-wksnotes", "notes"},
     0,
     3,
     {{"a", 1}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FolderSync, ::testing::ValuesIn(sync_cases));

} // namespace
