// options_test.cc -- tokenising, the option table, the usage text and name_too_long.
#include <gtest/gtest.h>

#include <cstring>

#include "core/options.h"
#include "support/testutil.h"

namespace {

std::vector<std::string> tokens_of(const std::string &line)
{
    TokenList tl;
    tokenise(line.c_str(), &tl);
    std::vector<std::string> out;
    for (int i = 1; i < tl.count(); i++)
        out.push_back(tl.text[i].get());
    return out;
}

struct tok_case {
    const char *line;
    std::vector<std::string> tokens;
};

TEST(Tokenise, QuotesAndSpaces)
{
    const tok_case cases[] = {
        {"", {}},
        {"     ", {}},
        {"a b", {"a", "b"}},
        {"  a    b  ", {"a", "b"}},
        {"-file \"my file.rl\" -col 1", {"-file", "my file.rl", "-col", "1"}},
        {"\"  lead\"", {"lead"}},           // spaces after the opening quote are dropped
        {"\"trail  \" x", {"trail  ", "x"}}, // spaces before the closing quote stay
        {"-del \" \" x", {"-del", "x"}},     // a quoted space forms no token
        {"\"\" x", {"x"}},                   // nor does an empty pair of quotes
        {"a \"unclosed b", {"a"}},           // the token an unclosed quote opened is not formed
        {"a\tb c\nd", {"a\tb", "c\nd"}},     // only the space separates
        {"ab\"cd ef\"", {"ab\"cd ef"}},      // an inner quote toggles and stays in the text
        {"ab\"c d", {}},                     // ... and can leave the rest unclosed
        {"\"x\" y", {"x", "y"}},             // a quote right before the separator is dropped
    };
    for (const tok_case &c : cases)
        EXPECT_EQ(tokens_of(c.line), c.tokens) << "line [" << c.line << "]";
}

TEST(Tokenise, PlaceholderFirst)
{
    TokenList tl;
    tokenise("a", &tl);
    ASSERT_EQ(tl.count(), 2);
    EXPECT_STREQ(tl.text[0].get(), "dummy ");
}

TEST(Tokenise, TokenOf1024CharactersEndsTheRun)
{
    std::string ok(1023, 'a'), bad(1024, 'b');
    EXPECT_EQ(tokens_of(ok).at(0), ok);
    reset_channel();
    run_result r = capture_run([&] { tokens_of("x " + bad); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Name too long: " + bad + "\n");
}

struct read_case {
    const char *line;
    int option; // a value option to look at, or -1
    const char *value;
};

std::string value_after(const char *line, int option)
{
    TokenList tl;
    tokenise(line, &tl);
    Options o;
    memset(&o, 0, sizeof o);
    read_options(tl, &o);
    return o.value[option] ? o.value[option] : "(none)";
}

TEST(ReadOptions, Values)
{
    const read_case cases[] = {
        {"run7.dat -col 1", OPT_FILE, "run7.dat"},
        {"run7.dat -col 1", OPT_COL, "1"},
        {"-file x.rl", OPT_FILE, "x.rl"},
        {"-comfile c.txt", OPT_COMFILE, "c.txt"},
        {"-comfile c.txt", OPT_FILE, "(none)"},
        {"first -file second", OPT_FILE, "second"}, // a later -file replaces the first token
        {"f -col 1 -col 2", OPT_COL, "2"},          // the last value counts
        {"f -wks -origin", OPT_WKS, "-origin"},     // a value option takes any next token
        {"f -cmdline x", OPT_CMDLINE, "x"},
        {"-origin", OPT_FILE, "-origin"},           // first token is the file name
        {"-over -file x", OPT_FILE, "x"},           // -over is lost as the file name
    };
    for (const read_case &c : cases)
        EXPECT_EQ(value_after(c.line, c.option), c.value) << c.line;
}

TEST(ReadOptions, Flags)
{
    TokenList tl;
    tokenise("f -blankdel -over -origin", &tl);
    Options o;
    memset(&o, 0, sizeof o);
    read_options(tl, &o);
    EXPECT_EQ(o.flag[FLAG_BLANKDEL], 1);
    EXPECT_EQ(o.flag[FLAG_OVER], 1);
    EXPECT_EQ(o.flag[FLAG_ORIGIN], 1);
}

TEST(ReadOptions, BadCommandLinesEndWithTheUsageText)
{
    const std::string usage = usage_text("dummy ");
    reset_channel();
    for (const char *line : {"f -nosuch", "f -col", "-col 1 -file x", "f -fil x", "f -FILE x"}) {
        run_result r = capture_run([&] { value_after(line, OPT_FILE); });
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.log, usage) << line;
    }
}

TEST(Usage, TextIsExact)
{
    std::string u = usage_text("dummy ");
    EXPECT_EQ(u.size(), 333u);
    EXPECT_EQ(u,
              "Usage: dummy  -file RL_file [-comfile comfilename] [-textfile output_textfilename] "
              "[-col col_list] [-swp swp_list] [-ofile outputRL_file] [-sdfile SDlist_file] "
              "[-logfile output_debugfile] [-ocol outputcol_list] [-oswp outputswp_list] "
              "[-del delim] [-sep col-delim] [-sditem sditem_as_col1] [-debug n>=1][-blankdel] "
              "[-over] [-cmdline]\n");
}

} // namespace
