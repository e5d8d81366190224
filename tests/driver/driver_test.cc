// driver_test.cc -- the driver's options, the batch's placeholders and the reading of a command
// line for the warnings, on their own.
#include <gtest/gtest.h>

#include "driver/batch.h"
#include "driver/driveropts.h"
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
    };
    for (auto &c : bad)
        EXPECT_EQ(parse(c.words).err, c.err) << c.words[0];
}

TEST(BatchPlaceholders, StemDirAndExpansion)
{
    const struct {
        const char *file, *stem, *dir;
    } cases[] = {
        {"data/run1.rl", "run1", "data"}, {"run1.rl", "run1", "."},     {"/x.rl", "x", "/"},
        {"a.b/c", "c", "a.b"},            {".hidden", ".hidden", "."}, {"copy,510", "copy,510", "."},
        {"t.tar.rl", "t.tar", "."},       {"d/e/", "", "d/e"},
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
