// entry_e2e_test.cc -- the start of a run through the real driver: command lines, options,
// levels, -origin mode and the host log, the settings' reports.
#include <gtest/gtest.h>

#include "core/options.h"
#include "support/platform_run.h"
#include "support/testutil.h"

namespace {

// Runs the driver on one command line after another and compares the exit status and the log text
// with what the start of a run should print. The named input files are not created here, so a run
// that gets through its settings still ends with status 1, and most checks therefore compare just
// the beginning of the log. Reports go to standard error, to a log file or to the host log
// depending on the options, and the tests read whichever applies.
class EntryTest : public TempDirTest {};

// The blank after dummy counts: the usage text shows two blanks before -file, and the token trace
// at -debug 3 prints the same word with its blank.
const std::string usage = usage_text("dummy ");

// The reports every single-file run makes before it loads its file, with no lists given.
const std::string plain_settings = "Column delimiter is code 9\n"
                                   "SD to save in col 1 is item 0 (0 means none)\n"
                                   "no in list=-1\nLoading all columns\n"
                                   "no in list=-1\nLoading all sweeps\n"
                                   "no in list=-1\nno in list=-1\n";

// True when text starts with head (the part of a run's log before the file is loaded).
::testing::AssertionResult starts_with(const std::string &text, const std::string &head)
{
    // compare() cuts the range to the text's length, so a log shorter than head compares unequal
    // instead of throwing.
    if (text.compare(0, head.size(), head) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "text:\n" << text << "\ndoes not start with:\n" << head;
}

// An empty command line (a bare rlload shows the driver's usage instead, so it is given as one).
TEST_F(EntryTest, NoArgumentGivesTheUsageText)
{
    driver_result r = run_driver({"--line", ""});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "comfile_cline=0\n" + usage);
    EXPECT_EQ(r.out, "");
    // A line of blanks holds no token either, so it must give the same log as the empty one.
    driver_result spaces = run_driver({"--line", "     "});
    EXPECT_EQ(spaces.status, 1);
    EXPECT_EQ(log_text(spaces.err), "comfile_cline=0\n" + usage);
}

// The usage text is the whole log here, without the comfile_cline line that precedes it for an
// empty command line: these runs end before the first report.
TEST_F(EntryTest, BadOptionsEndWhileTheOptionsAreRead)
{
    // In the third case -col is the first word and so is taken as the input file, which leaves 1
    // standing where an option belongs.
    for (auto args : std::vector<std::vector<std::string>>{
             {"x.rl", "-nosuch"}, {"x.rl", "-col"}, {"-col", "1", "-file", "x.rl"}, {"x.rl", "-textfile"}}) {
        driver_result r = run_driver(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(log_text(r.err), usage) << args[0] << " " << args[1];
    }
}

TEST_F(EntryTest, CapitalsReadAsLowerCase)
{
    // The names are lowered along with the options, so the run looks for missing.rl, not
    // Missing.RL.
    driver_result r = run_driver({"--line", "-FILE Missing.RL -COL 1 -TEXTFILE Out.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(starts_with(log_text(r.err), "comfile_cline=0\nFilename=missing.rl\noutput text Filename=out.txt\n"
                                   "Column delimiter is code 9\n"
                                   "SD to save in col 1 is item 0 (0 means none)\n"
                                   "comline=1\nList par=1\nno in list=1\n"
                                   "Columns selected: Number of columns=1 [1] \n"));
}

TEST_F(EntryTest, ArgumentsWithSpacesAreQuotedWhenJoined)
{
    driver_result r = run_driver({"-file", "a b.rl", "-del", ""});
    // The empty argument forms no token, so -del takes nothing and the command line ends
    // with a value option that has no value.
    EXPECT_EQ(log_text(r.err), usage);
    // Without quotes in the joined line the name would end at a, and b.rl would stand where an
    // option belongs.
    driver_result q = run_driver({"-file", "a b.rl"});
    EXPECT_TRUE(starts_with(log_text(q.err), "comfile_cline=0\nFilename=a b.rl\n"));
}

struct settings_case {
    std::vector<std::string> args;
    std::string reports; // what follows "Filename=x.rl\n" up to the lists
    std::string direct;  // direct writes, which come before the delimiter report
};

TEST_F(EntryTest, SettingsReports)
{
    // After a backslash just the next character counts, so \tx still gives code 9. Any other one,
    // or none, is reported and the backslash itself, code 92, becomes the delimiter. The byte e9
    // is 233 and is reported as a signed char: 233 - 256 = -23.
    const settings_case cases[] = {
        {{"-sep", "\\t"}, "Column delimiter is code 9\nSD to save in col 1 is item 0 (0 means none)\n", ""},
        {{"-sep", "\\T"}, "Column delimiter is code 9\nSD to save in col 1 is item 0 (0 means none)\n", ""},
        {{"-sep", "\\tx"}, "Column delimiter is code 9\nSD to save in col 1 is item 0 (0 means none)\n", ""},
        {{"-sep", "\\x"}, "Column delimiter is code 92\nSD to save in col 1 is item 0 (0 means none)\n",
         "Unknown column delimiter \\x\n"},
        {{"-sep", "\\"}, "Column delimiter is code 92\nSD to save in col 1 is item 0 (0 means none)\n",
         "Unknown column delimiter \\\n"},
        {{"-sep", ","}, "Column delimiter is code 44\nSD to save in col 1 is item 0 (0 means none)\n", ""},
        {{"-sep", "\xe9"}, "Column delimiter is code -23\nSD to save in col 1 is item 0 (0 means none)\n", ""},
        {{"-sditem", "0"}, "Column delimiter is code 9\nSD to save in col 1 is item 0 (0 means none)\n", ""},
        {{"-sditem", "1"}, "Column delimiter is code 9\nSD to save in col 1 is item 1 (0 means none)\n", ""},
        {{"-sditem", "-7"}, "Column delimiter is code 9\nSD to save in col 1 is item -7 (0 means none)\n", ""},
    };
    for (const settings_case &c : cases) {
        std::vector<std::string> args = {"x.rl"};
        // The input file has to be the first word, so each case's options are added after it.
        args.insert(args.end(), c.args.begin(), c.args.end());
        driver_result r = run_driver(args);
        EXPECT_TRUE(starts_with(log_text(r.err), "comfile_cline=0\nFilename=x.rl\n" + c.direct + c.reports))
            << c.args[0] << " " << c.args[1];
    }
}

TEST_F(EntryTest, DebugLevels)
{
    // The delimiter message is a direct write that no level holds back, which makes \q a probe: at
    // level 0 it comes first because the Filename report before it is gone.
    driver_result quiet = run_driver({"x.rl", "-debug", "0", "-sep", "\\q"});
    EXPECT_TRUE(starts_with(log_text(quiet.err), "Unknown column delimiter \\q\n"));
    EXPECT_EQ(log_text(quiet.err).find("Filename"), std::string::npos);
    EXPECT_EQ(quiet.status, 1);

    driver_result silent = run_driver({"x.rl", "-debug", "-1", "-sep", "\\q"});
    EXPECT_EQ(log_text(silent.err), "Unknown column delimiter \\q\n"); // fatal messages silenced too
    EXPECT_EQ(silent.status, 1);

    // From the traces on, the tokens are listed one to a line ahead of the first report.
    driver_result traces = run_driver({"x.rl", "-debug", "3"});
    EXPECT_TRUE(starts_with(log_text(traces.err), "dummy \nx.rl\n-debug\n3\ncomfile_cline=0\nFilename=x.rl\n" +
                                            plain_settings));
}

TEST_F(EntryTest, OriginModeEchoesToTheHost)
{
    // The single word serves twice: it is taken as the input file's name and it also switches the
    // mode on.
    driver_result r = run_driver({"--host-log", "host.log", "--line", "-origin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "");
    // In the host log each message is wrapped in a CMD type command, and the line end of a report
    // shows as a blank before the closing quote.
    std::string log = read_file("host.log");
    EXPECT_TRUE(starts_with(log, "CMD type \"KW_DLL: -origin\"\n"
                                 "CMD type \"KW_DLL: comfile_cline=0 \"\n"
                                 "CMD type \"KW_DLL: Filename=-origin \"\n"
                                 "CMD type \"KW_DLL: Column delimiter is code 9 \"\n"
                                 "CMD type \"KW_DLL: SD to save in col 1 is item 0 (0 means none) \"\n"
                                 "CMD type \"KW_DLL: -origin flag found \"\n"
                                 "CMD type \"KW_DLL: no in list=-1 \"\n"));
    EXPECT_TRUE(starts_with(r.out, "KW_DLL: -origin\nKW_DLL: comfile_cline=0 \n"));
}

TEST_F(EntryTest, OriginInsideANameAndQuotesKeptForTokens)
{
    // No separate -origin word is given; the one inside the file name is enough to switch the mode
    // on. The backslash in the name is doubled in the host log.
    driver_result r = run_driver({"--host-log", "host.log", "--line", "\"my data-origin\\x.rl\" -wks \"W 1\""});
    std::string log = read_file("host.log");
    // The echo shows the quotes as single quotes; the tokens were formed with the real ones.
    EXPECT_TRUE(starts_with(log, "CMD type \"KW_DLL: 'my data-origin\\\\x.rl' -wks 'w 1'\"\n"
                                 "CMD type \"KW_DLL: comfile_cline=0 \"\n"
                                 "CMD type \"KW_DLL: Filename=my data-origin\\\\x.rl \"\n"));
}

TEST_F(EntryTest, LogFileInOriginModeGetsOnlyDirectWrites)
{
    // The earlier line must survive, which shows that the log file is appended to, not replaced.
    write_file("run.log", "earlier\n");
    driver_result r = run_driver({"--host-log", "host.log", "x.rl", "-origin", "-logfile", "run.log", "-sep", "\\q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(read_file("run.log")), "earlier\nUnknown column delimiter \\q\n");
    // The ordinary reports went to the host instead of the log file.
    EXPECT_NE(read_file("host.log").find("Filename=x.rl"), std::string::npos);
}

TEST_F(EntryTest, LogFileOutsideOriginModeIsAppended)
{
    write_file("run.log", "earlier\n");
    driver_result r = run_driver({"x.rl", "-logfile", "run.log"});
    EXPECT_EQ(r.status, 1);
    // Outside -origin mode the log file takes the reports as well, so nothing is left for standard
    // error.
    EXPECT_EQ(log_text(r.err), "");
    EXPECT_TRUE(starts_with(log_text(read_file("run.log")), "earlier\ncomfile_cline=0\nFilename=x.rl\n" + plain_settings));
}

TEST_F(EntryTest, NamesOf256CharactersEndTheRun)
{
    // The two lengths sit on either side of the limit: 255 characters are accepted, 256 end the
    // run.
    std::string n255(255, 'n'), n256(256, 'n');
    for (const char *opt : {"-file", "-textfile", "-ofile", "-sdfile", "-logfile", "-comfile"}) {
        std::vector<std::string> args = {"x.rl", opt, n256};
        // Here the long name is itself the input file, so x.rl is dropped and -file leads the
        // line.
        if (std::string(opt) == "-file")
            args.erase(args.begin());
        driver_result r = run_driver(args);
        EXPECT_EQ(r.status, 1) << opt;
        // Searched for anywhere in the log, since other reports may come before the message.
        EXPECT_NE(log_text(r.err).find("Name too long: " + n256 + "\n"), std::string::npos) << opt;
    }
    driver_result ok = run_driver({n255});
    EXPECT_TRUE(starts_with(log_text(ok.err), "comfile_cline=0\nFilename=" + n255 + "\n"));
    // Host names count in -origin mode only, where they are copied.
    driver_result wks = run_driver({"x.rl", "-wks", n256});
    EXPECT_EQ(log_text(wks.err).find("Name too long"), std::string::npos);
    driver_result wkso = run_driver({"--host-log", "h.log", "x.rl", "-origin", "-wks", n256});
    EXPECT_NE(read_file("h.log").find("Name too long: " + n256), std::string::npos);
}

TEST_F(EntryTest, LogFileThatCannotBeOpened)
{
    driver_result r = run_driver({"x.rl", "-logfile", "no/such/dir/run.log"});
    EXPECT_EQ(r.status, 1);
    // The whole log is this one message, so the log file is opened before any report is made.
    EXPECT_EQ(log_text(r.err), "Could not open log file no/such/dir/run.log\n");
}

} // namespace
