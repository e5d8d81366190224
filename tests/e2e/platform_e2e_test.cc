// platform_e2e_test.cc -- what differs between the builds and what must not: the log streams
// are in the platform's text mode, and rlload.dll run by the Win32 host program under wine
// leaves the same bytes as the Linux build (outputs, host log, dumps, exit status).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

// Runs the rlload driver in scratch folders and checks its log streams and, under wine, that the
// Windows build leaves what the Linux build leaves. The comparison takes each case of a table,
// gives each build a fresh folder holding the same input files, runs it there and reads the folder
// back into a map from file name to contents. Only what may differ is evened out first: addresses
// in traces and host logs, and the line ends of the Windows log. The runs use relative names, so
// the working directory must be the build's own folder before the inputs are laid out.
class PlatformTest : public TempDirTest {};

// The line feeds of a text that do not follow a carriage return.
int lines_without_crlf(const std::string &s)
{
    int bad = 0;
    // For "a\r\nb\n" the result is 1. A line feed at index 0 counts too, and testing i == 0 first
    // keeps s[i - 1] inside the string.
    for (size_t i = 0; i < s.size(); i++)
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            bad++;
    return bad;
}

TEST_F(PlatformTest, LogStreamsAreInThePlatformsTextMode)
{
    driver_result err = run_driver({"missing.rl"});
    driver_result file = run_driver({"missing.rl", "-logfile", "run.log"});
    std::string log = read_file("run.log");
    // Both texts must be shown to hold the message before their line ends are checked, since an
    // empty text would pass each of the checks below.
    ASSERT_EQ(err.status, 1);
    ASSERT_EQ(file.status, 1);
    ASSERT_NE(err.err.find("missing.rl"), std::string::npos);
    ASSERT_NE(log.find("missing.rl"), std::string::npos);
    EXPECT_EQ(log_text(log), log_text(err.err));
    // Under wine each line feed needs its carriage return; elsewhere a single carriage return
    // anywhere is an error. The raw texts are used here, not the log_text forms compared above.
    if (under_wine()) {
        EXPECT_EQ(lines_without_crlf(err.err), 0) << err.err;
        EXPECT_EQ(lines_without_crlf(log), 0) << log;
    } else {
        EXPECT_EQ(err.err.find('\r'), std::string::npos);
        EXPECT_EQ(log.find('\r'), std::string::npos);
    }
}

// The address in "KW_writetoheader(page,address,length)" differs from run to run.
std::string mask_host_log(const std::string &log)
{
    // The first group stops at the first comma, so only the second argument is replaced and the
    // length stays comparable: "KW_writetoheader(Notes,4711,40)" becomes
    // "KW_writetoheader(Notes,#,40)".
    static const std::regex header_addr("(KW_writetoheader\\([^,\\n]*,)([0-9]+),");
    return mask_addresses(std::regex_replace(log, header_addr, "$1#,"));
}

// A recording with what every output shows: two sweeps, a stored block that opens no sweep,
// status-data items, header lines, a five-byte and a two-byte column, values that need the
// exponent form.
fx_file sample_file()
{
    fx_file f;
    f.title = "Run \"7\"";
    f.label = "label";
    fx_column x, a, b;
    x.name = "time";
    a.name = "volts";
    a.f1 = 0.5f;
    b.name = "count";
    b.type = 0x22;
    f.cols = {x, a, b};
    f.header = {"operator: A. N. Other", "", "gain 1e10"};
    fx_item t, p;
    t.name = "temp";
    p.name = "press";
    p.f1 = 2;
    f.items = {t, p};
    auto add = [&f](const std::vector<std::vector<double>> &rows) {
        f.rows.insert(f.rows.end(), rows.begin(), rows.end());
    };
    // Two items fit beside the marker in a row of three columns, so each of these blocks is one
    // row.
    add(fx_block(3, 1.00321e20, {21.5, 3}));
    add({{0, 1.25, 7}, {1e-3, -2.5e7, -3}, {2, 1e10, 32767}});
    add(fx_block(3, 2.5e21, {22, 4}));
    add({{3, 0.1, 1}});
    add(fx_block(3, 1.00322e20, {23.25, 5}));
    add({{4, 1e-5, 2}, {5, 123456789, 0}});
    return f;
}

// What every run of a case finds in its folder.
void lay_out_inputs()
{
    // Writes into the current directory, so the caller must change to the run's folder first.
    fx_file f = sample_file();
    std::string bytes = fx_bytes(f);
    write_file("in.rl", bytes);
    write_file("Mixed.RL", bytes);
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the "e" of "es" would become part of the escape.
    write_file("donn\xe9" "es.rl", bytes);
    write_file("short.rl", bytes.substr(0, bytes.size() - 7));
    // Cases write to "out.txt" while this file exists, so both builds have to agree on whether
    // names differing only in case are one file.
    write_file("Out.TXT", "to be replaced\n");
    write_file("cmds.txt", "LOAD in.rl\nCOLS 1,2\nSAVETEXT cmd.txt\nKEEPSD\nSAVETEXT cmdsd.txt\n"
                           "save copy2\nsweep 2\nDELIM --\nsavetext cmd2.txt\n");
    write_file("bad.txt", "LOAD in.rl\nNOSUCH x\n");
    mkdir("hosts", 0777);
}

struct same_case {
    const char *what;
    std::vector<std::string> args;
};

// As long as the emulated host can still dump it under its name (".csv" added).
const std::string long_name(250, 'w');

// The table has to stay below long_name: objects of one source file are initialized in order, and
// two cases copy that string. Logs should keep the names "run.log" and "host.log", because the
// test masks addresses under those two names only.
const same_case same_cases[] = {
    {"outputs", {"in.rl", "-textfile", "out.txt", "-sdfile", "sd.lst", "-headerfile", "hdr.txt", "-sditem", "2"}},
    {"text options", {"in.rl", "-textfile", "t.txt", "-ocol", "[2:3]", "-oswp", "1", "-del", "==", "-sep", ","}},
    {"rl output", {"in.rl", "-ofile", "copy", "-col", "1,3", "-textfile", "unused.txt"}},
    {"traces", {"in.rl", "-debug", "3", "-logfile", "run.log", "-textfile", "t.txt"}},
    {"host", {"--host-dir", "hosts", "--host-log", "host.log", "in.rl", "-origin", "-wks", "Data",
              "-wksinfo", "Info", "-wksnotes", "Notes", "-sditem", "1", "-oswp", "[1:2]"}},
    {"host traces", {"--host-log", "host.log", "in.rl", "-origin", "-debug", "3", "-wks", "d", "-wksinfo", "i"}},
    {"host, long names", {"--host-log", "host.log", "in.rl", "-origin", "-wks", long_name, "-wksnotes", long_name}},
    {"host, names of 252 to 255 characters", {"--host-dir", "hosts", "in.rl", "-origin", "-wks", std::string(255, 'd'),
                                              "-wksinfo", std::string(252, 'i'), "-wksnotes", std::string(253, 'n')}},
    {"command file", {"-comfile", "cmds.txt", "-headerfile", "h.txt"}},
    {"command file in host", {"--host-log", "host.log", "-comfile", "cmds.txt", "-origin"}},
    {"names that differ in case", {"MIXED.rl", "-textfile", "out.txt"}},
    {"latin-1 names", {"donn\xe9" "es.rl", "-textfile", "r\xe9" "sultat.txt"}},
    {"existing list file", {"in.rl", "-sdfile", "cmds.txt"}},
    {"file cut short", {"short.rl", "-textfile", "s.txt"}},
    {"missing file", {"--host-log", "host.log", "nosuch.rl", "-origin"}},
    {"unknown command", {"-comfile", "bad.txt"}},
    {"usage", {"-nosuch"}},
};

TEST_F(PlatformTest, WindowsBuildLeavesTheSameBytesAsTheLinuxBuild)
{
    ONLY_UNDER_WINE("compares rlload.dll with the Linux build");
    int n = 0;
    for (const same_case &c : same_cases) {
        SCOPED_TRACE(c.what);
        std::string base = dir + "/" + std::to_string(n++);
        driver_result r[2];
        std::map<std::string, std::string> files[2];
        // Index 0 is the Linux build and index 1 the Windows build, in both r and files.
        for (int w = 0; w < 2; w++) {
            std::string sub = base + (w ? "-windows" : "-linux");
            ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
            ASSERT_EQ(chdir(sub.c_str()), 0);
            lay_out_inputs();
            r[w] = w ? run_driver(c.args) : run_linux_driver(c.args);
            ASSERT_EQ(chdir(dir.c_str()), 0);
            files[w] = folder_files(sub);
        }
        EXPECT_EQ(r[1].status, r[0].status);
        EXPECT_EQ(mask_addresses(r[1].out), mask_addresses(r[0].out));
        // Only the Windows side goes through log_text, so a stray carriage return in the Linux log
        // shows up as a difference.
        EXPECT_EQ(mask_addresses(log_text(r[1].err)), mask_addresses(r[0].err));
        for (auto &f : files[1]) {
            if (f.first == "run.log")
                f.second = mask_addresses(log_text(f.second));
            else if (f.first == "host.log")
                f.second = mask_host_log(f.second);
        }
        for (auto &f : files[0]) {
            if (f.first == "run.log")
                f.second = mask_addresses(f.second);
            else if (f.first == "host.log")
                f.second = mask_host_log(f.second);
        }
        // The maps are sorted by name, so the two lists can be compared directly. A file that only
        // one build left is reported here, and the loop below then compares just the files both
        // have.
        std::vector<std::string> names[2];
        for (int w = 0; w < 2; w++)
            for (auto &f : files[w])
                names[w].push_back(f.first);
        EXPECT_EQ(names[1], names[0]);
        for (auto &f : files[0]) {
            auto o = files[1].find(f.first);
            if (o != files[1].end()) {
                EXPECT_EQ(o->second, f.second) << f.first;
            }
        }
    }
}

} // namespace
