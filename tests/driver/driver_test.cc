// driver_test.cc -- the driver's options, its reading of the plug-in's line (the hint, the
// nearest option, the files of a run, the warnings), a quiet failure's line, the batch's
// placeholders and its summary, on their own.
#include <gtest/gtest.h>

#include "driver/batch.h"
#include "driver/driveropts.h"
#include "driver/failure.h"
#include "driver/hint.h"
#include "driver/outputs.h"
#include "driver/summary.h"
#include "driver/warnings.h"

namespace {

struct parsed {
    std::string err;
    driver_opts o;
};

parsed parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "rlload");
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(&w[0]);
    parsed p;
    p.err = parse_driver_args((int)argv.size(), argv.data(), &p.o);
    return p;
}

TEST(DriverOptions, BatchCommandLines)
{
    parsed a = parse({"--quiet", "--host-dir", "d/{stem}", "--each", "--jobs", "3", "x.rl", "--out-dir", "o",
                      "y.rl", "--", "{}", "-textfile", "{stem}.txt", "--verbose"});
    ASSERT_EQ(a.err, "");
    EXPECT_TRUE(a.o.each);
    EXPECT_TRUE(a.o.quiet);
    EXPECT_EQ(a.o.jobs, 3);
    EXPECT_EQ(a.o.out_dir, "o");
    EXPECT_EQ(a.o.host_dir, "d/{stem}");
    EXPECT_EQ(a.o.files, (std::vector<std::string>{"x.rl", "y.rl"}));
    // After the -- everything is the plug-in's, words with two dashes included.
    EXPECT_EQ(a.o.args, (std::vector<std::string>{"{}", "-textfile", "{stem}.txt", "--verbose"}));

    parsed b = parse({"--each", "x.rl"});
    ASSERT_EQ(b.err, "");
    EXPECT_EQ(b.o.args, std::vector<std::string>{});
    EXPECT_EQ(b.o.jobs, 0);

    parsed c = parse({"in.rl", "-textfile", "a b.txt"});
    ASSERT_EQ(c.err, "");
    EXPECT_FALSE(c.o.each);
    EXPECT_TRUE(c.o.quiet);
    EXPECT_EQ(c.o.line, "in.rl -textfile \"a b.txt\"");

    const struct {
        std::vector<std::string> words;
        const char *err;
    } bad[] = {
        {{"--each"}, "--each needs at least one FILE"},
        {{"--each", "--", "-textfile", "x"}, "--each needs at least one FILE"},
        {{"--jobs", "2", "x.rl"}, "--jobs needs --each"},
        {{"--out-dir", "o", "x.rl"}, "--out-dir needs --each"},
        {{"--each", "--jobs", "0", "x.rl"}, "--jobs takes a number from 1 to 1024, not 0"},
        {{"--each", "--jobs", "2x", "x.rl"}, "--jobs takes a number from 1 to 1024, not 2x"},
        {{"--each", "x.rl", "--jobs"}, "--jobs needs a value"},
        {{"--each", "--line", "x", "x.rl"}, "--line cannot be used with --each: the ARGs follow the --"},
        {{"--loud", "x.rl"}, "unknown driver option --loud"},
        {{"--verbos", "x.rl"}, "unknown driver option --verbos; did you mean --verbose?"},
        {{"x.rl", "--textfile", "t.txt"}, "unknown driver option --textfile; did you mean -textfile?"},
        {{"--quiet=yes", "x.rl"}, "--quiet takes no value"},
        {{"x.rl", "--host-dir"}, "--host-dir needs a value"},
        {{"--skip-existing", "x.rl"}, "--skip-existing needs --each"},
        {{"--summary", "s.csv", "x.rl"}, "--summary needs --each"},
        {{"--each", "x.rl", "--summary="}, "--summary needs a file"},
        {{"--json", "x.rl"}, "--json needs --info"},
        {{"--info", "--json"}, "--info needs at least one FILE"},
        {{"--info", "--each", "x.rl"}, "--each cannot be used with --info"},
        {{"--line", "x.rl", "-over"}, "--line takes the whole command line: no argument may be given with it"},
    };
    for (auto &c : bad)
        EXPECT_EQ(parse(c.words).err, c.err) << c.words[0];
}

// The driver's options may stand anywhere before a "--", as --opt value or --opt=value; the
// other words go to the plug-in in their order, and a value of a plug-in option is its own
// whatever it looks like.
TEST(DriverOptions, OptionsAnywhere)
{
    const struct {
        std::vector<std::string> words;
        const char *line;
        bool quiet;
        const char *host_dir;
    } cases[] = {
        {{"in.rl", "-textfile", "t.txt", "--verbose"}, "in.rl -textfile t.txt", false, ""},
        {{"in.rl", "--host-dir=d", "-origin", "--host-dir", "e"}, "in.rl -origin", true, "e"},
        {{"in.rl", "--host-dir", "--verbose"}, "in.rl", true, "--verbose"},
        {{"in.rl", "--host-dir="}, "in.rl", true, ""},
        {{"in.rl", "-del", "--sweep--", "-TextFile", "--x"}, "in.rl -del --sweep-- -TextFile --x", true, ""},
        {{"--", "--x", "-textfile", "t.txt", "--verbose"}, "--x -textfile t.txt --verbose", true, ""},
        {{"in.rl", "--verbose", "--", "--quiet"}, "in.rl --quiet", false, ""},
    };
    for (auto &c : cases) {
        parsed p = parse(c.words);
        ASSERT_EQ(p.err, "") << c.line;
        EXPECT_EQ(p.o.line, c.line);
        EXPECT_EQ(p.o.quiet, c.quiet) << c.line;
        EXPECT_EQ(p.o.host_dir, c.host_dir) << c.line;
        EXPECT_FALSE(p.o.usage) << c.line;
    }
    // Nothing for the plug-in: the driver's usage, not the plug-in's; an empty line given as
    // one goes to the plug-in.
    EXPECT_TRUE(parse({}).o.usage);
    EXPECT_TRUE(parse({"--verbose", "--host-dir=d"}).o.usage);
    EXPECT_FALSE(parse({"--line", ""}).o.usage);
    // A batch's FILEs and --info's are the words before the "--" (and for --info after it).
    parsed b = parse({"a.rl", "--each", "b.rl", "--jobs=2", "--skip-existing", "--summary", "s.csv", "--", "-x"});
    ASSERT_EQ(b.err, "");
    EXPECT_EQ(b.o.files, (std::vector<std::string>{"a.rl", "b.rl"}));
    EXPECT_EQ(b.o.args, std::vector<std::string>{"-x"});
    EXPECT_EQ(b.o.jobs, 2);
    EXPECT_TRUE(b.o.skip_existing);
    EXPECT_EQ(b.o.summary, "s.csv");
    parsed i = parse({"a.rl", "--info", "--json", "--", "--b.rl"});
    ASSERT_EQ(i.err, "");
    EXPECT_TRUE(i.o.info && i.o.json);
    EXPECT_EQ(i.o.files, (std::vector<std::string>{"a.rl", "--b.rl"}));
}

TEST(DriverHint, NearestOption)
{
    const struct {
        const char *word, *nearest;
    } cases[] = {
        {"-txtfile", "-textfile"}, {"-TXTFILE", "-textfile"}, {"-ocl", ""},           {"-sdfil", "-sdfile"},
        {"-text", "-textfile"},    {"-verbose", "--verbose"}, {"--jsn", "--json"},    {"-wk", "-wks"},
        {"-oirgin", "-origin"},    {"-x", ""},                {"-nosuch", ""},        {"-wksinf", "-wksinfo"},
        {"-", ""},                 {"--", ""},                {"-colx", "-col"},      {"--each-file", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(nearest_option(c.word), c.nearest) << c.word;

    const struct {
        const char *line, *hint;
    } lines[] = {
        {"in.rl -txtfile t.txt", "-txtfile is not an option; did you mean -textfile?"},
        {"in.rl -textfile t.txt -x", "-x is not an option; see rlload --help"},
        {"in.rl -textfile", "-textfile needs a value; see rlload --help"},
        {"in.rl -sep -over -debug 3", ""},
        {"-col 1", "1 is not an option; see rlload --help"},
        {"in.rl --Verbose", "--Verbose is not an option of the plug-in; the driver's own go before --"},
    };
    for (auto &l : lines)
        EXPECT_EQ(option_hint(l.line), l.hint) << l.line;
}

// The files a run reads and writes, as the plug-in names them (lower case): an RL file wins
// over the text, the dumps only in host mode; which files a command file's run writes cannot
// be told, nor what standard output or a device holds.
TEST(DriverOutputs, FilesOfARun)
{
    const struct {
        std::vector<std::string> args;
        const char *input;
        std::vector<std::string> outputs, dumps;
        bool known;
    } cases[] = {
        {{"Data/Run.rl", "-textfile", "Out.TXT", "-sdfile", "r.sd"}, "data/run.rl", {"out.txt", "r.sd"}, {}, true},
        {{"r.rl", "-textfile", "t.txt", "-ofile", "New", "-headerfile", "h"}, "r.rl", {"new,510", "h"}, {}, true},
        {{"-file", "r.rl", "-origin", "-wks", "W", "-wksnotes", "n.x"}, "r.rl", {}, {"d/w.csv", "d/n.x.txt"}, true},
        {{"r.rl", "-wks", "w"}, "r.rl", {}, {}, true}, // no host mode: no worksheet
        {{"r.rl", "-textfile", "-"}, "r.rl", {"-"}, {}, false},
        {{"r.rl", "-textfile", "/dev/stdout"}, "r.rl", {"/dev/stdout"}, {}, false},
        {{"-comfile", "c.cmd", "-headerfile", "h"}, "c.cmd", {"h"}, {}, false},
        {{"r.rl", "-txtfile", "t"}, "r.rl", {}, {}, false},
        {{"r.rl", "-origin", "-wks", "a", "-wksinfo", "A"}, "r.rl", {}, {"d/a.csv", "d/a.csv"}, false},
    };
    for (auto &c : cases) {
        run_files f = files_of_run(c.args, "d");
        EXPECT_EQ(f.input, c.input) << c.args[1];
        EXPECT_EQ(f.outputs, c.outputs) << c.args[1];
        EXPECT_EQ(f.dumps, c.dumps) << c.args[1];
        EXPECT_EQ(f.known, c.known) << c.args[1];
    }
}

// A quiet run that failed says so in one line, the message that ended it; a second line
// points to the whole log only when there is more to it.
TEST(DriverFailure, OneLine)
{
    const struct {
        const char *file, *log, *lines;
    } cases[] = {
        {"x.rl", "Filename=x.rl\nReading data....\nUnexpected end of file x.rl\n",
         "rlload: x.rl: Unexpected end of file x.rl\nrlload: for the whole log, run again with --verbose\n"},
        {"x.rl", "Could not open input file x.rl for reading\n", "rlload: x.rl: Could not open input file x.rl for reading\n"},
        {"x.rl", "\n  KW_DLL: it failed  \r\n\n", "rlload: x.rl: KW_DLL: it failed\n"},
        {"x.rl", "same\nsame\n", "rlload: x.rl: same\nrlload: for the whole log, run again with --verbose\n"},
        {"", "Usage: dummy  -file RL_file\n", "rlload: Usage: dummy  -file RL_file\n"},
        {"x.rl", "", ""}, // its messages went to a -logfile
        {"x.rl", " \n\n", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(failure_lines(c.file, c.log), c.lines) << c.log;
}

TEST(BatchSummary, CountsNamesAndCsv)
{
    std::vector<std::string> files = {"a.rl", "b,x.rl", "c.rl", "d.rl", "e.rl"};
    std::vector<batch_result> r(5);
    r[0].outcome = CONVERTED;
    r[1].outcome = FAILED;
    r[1].message = "Unexpected end of file \"b,x.rl\"";
    r[2].outcome = SKIPPED;
    r[3].outcome = INTERRUPTED;
    EXPECT_EQ(summary_text(files, r), "rlload: 5 files: 1 converted, 1 skipped, 1 failed, 1 interrupted, 1 not started\n"
                                      "rlload: failed: b,x.rl\n"
                                      "rlload: interrupted: d.rl\n"
                                      "rlload: not started: e.rl\n");
    EXPECT_EQ(summary_csv(files, r), "file,result,message\r\n"
                                     "a.rl,converted,\r\n"
                                     "\"b,x.rl\",failed,\"Unexpected end of file \"\"b,x.rl\"\"\"\r\n"
                                     "c.rl,skipped,\r\n"
                                     "d.rl,interrupted,\r\n"
                                     "e.rl,not started,\r\n");
    EXPECT_EQ(summary_text({"a.rl"}, {r[0]}), "rlload: 1 file: 1 converted, 0 skipped, 0 failed, 0 interrupted, 0 not started\n");
}

TEST(BatchPlaceholders, StemDirAndExpansion)
{
    const struct {
        const char *file, *stem, *dir;
    } cases[] = {
        {"data/run1.rl", "run1", "data"}, {"run1.rl", "run1", "."},     {"/x.rl", "x", "/"},
        {"a.b/c", "c", "a.b"},            {".hidden", ".hidden", "."}, {"copy,510", "copy,510", "."},
        {"t.tar.rl", "t.tar", "."},       {"d/e/", "", "d/e"},            {"d/..rl", "_", "d"},
        {"...rl", "__", "."},
    };
    for (auto &c : cases) {
        batch_input in = batch_placeholders(c.file, false);
        EXPECT_EQ(in.file, c.file);
        EXPECT_EQ(in.stem, c.stem) << c.file;
        EXPECT_EQ(in.dir, c.dir) << c.file;
    }
    batch_input in = batch_placeholders("data/run1.rl", false);
    EXPECT_EQ(batch_expand("{dir}/{stem}.txt {} {x} {stem", in), "data/run1.txt data/run1.rl {x} {stem");
    // Without {} the input comes first, as the plug-in reads its first word as the file.
    EXPECT_EQ(batch_args({"-textfile", "{stem}.txt"}, in),
              (std::vector<std::string>{"data/run1.rl", "-textfile", "run1.txt"}));
    EXPECT_EQ(batch_args({"-file", "{}", "-wks", "{stem}"}, in),
              (std::vector<std::string>{"-file", "data/run1.rl", "-wks", "run1"}));
    EXPECT_EQ(batch_args({}, in), std::vector<std::string>{"data/run1.rl"});

    batch_input abs = batch_placeholders("data/run1.rl", true);
    EXPECT_EQ(abs.file[0], '/');
    EXPECT_EQ(abs.file.substr(abs.file.size() - 13), "/data/run1.rl");
    EXPECT_EQ(abs.dir, abs.file.substr(0, abs.file.size() - 8));
    EXPECT_EQ(abs.stem, "run1");
}

// The warnings read a line as the plug-in does: capitals made small, the text -origin anywhere
// switching host mode on, a value option taking the next word whatever it is, the first word
// the input; and a line the plug-in refuses gives none. Facts are asked for only when a case
// needs the recording.
TEST(RunWarnings, ReadTheLineAsThePluginDoes)
{
    struct warn_case {
        const char *line;
        const char *warnings;
    };
    const warn_case cases[] = {
        {"in.rl -TEXTFILE t.txt -Swp 1", "rlload: warning: -swp selects nothing: every sweep is loaded (-oswp "
                                         "chooses the sweeps of the outputs)\n"},
        {"in-origin.rl -wks data", ""},                   // host mode, from the text of a name
        {"in.rl -textfile -wks", ""},                      // -wks is -textfile's value
        {"in.rl -textfile \"a b.txt\" -wks w", "rlload: warning: -wks has no effect without -origin\n"},
        {"a.rl -file b.rl -textfile t.txt",
         "rlload: warning: more than one input file given: only b.rl is read\n"},
        {"in.rl -swp 1 -txtfile t.txt", ""},               // the plug-in shows its usage instead
        {"in.rl -swp", ""},
        {"-swp 1 -textfile t", ""},                        // "-swp" is the input, "1" no option
        {"", ""},
    };
    static int asked;
    auto facts = [](const asked_options &) {
        asked++;
        recording_facts f;
        f.header = true;
        f.nsd = 2;
        f.nsweeps = 3;
        return f;
    };
    for (const warn_case &c : cases)
        EXPECT_EQ(run_warnings(c.line, facts), c.warnings) << c.line;
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(run_warnings("in.rl -textfile t -sditem 3", facts),
              "rlload: warning: -sditem 3 is above the number of status items (2): its column holds 0 on every row\n");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run_warnings("in.rl -textfile t -sditem 3", nullptr), "");
}

TEST(RunWarnings, WarningLinesOfALog)
{
    EXPECT_EQ(warning_lines("Done!\r\nrlload: warning: a\r\nx rlload: warning: b\nrlload: warning: c"),
              "rlload: warning: a\nrlload: warning: c\n");
    EXPECT_EQ(warning_lines(""), "");
}

} // namespace
