// comload_test.cc -- load_textfile: the lines it cuts, the counts, the buffer growing across
// its chunk edges, a pipe read to its end, and the failures with their channels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/comload.h"
#include "core/msg.h"
#include "support/testutil.h"

namespace {

// Runs load_textfile on command files in a temporary folder and checks the buffer, counts and
// messages it leaves. One BufInfo per test carries the state: load fills it inside capture_run,
// lines() walks it up to buflen, and TearDown frees it. A buffer already set up is the one loaded
// into, so a test that wants a fresh one for its next load frees the old one and clears bi first.
class ComLoadTest : public TempDirTest {
protected:
    BufInfo bi{};

    void SetUp() override
    {
        TempDirTest::SetUp();
        // Level 1 lets the "Reading text file" and "Line" messages into the log; at level 0 they
        // stay out.
        reset_channel(1);
    }
    void TearDown() override
    {
        free(bi.buf);
        TempDirTest::TearDown();
    }

    run_result load(const char *name)
    {
        return capture_run([&] { load_textfile(name, &bi); });
    }

    // The lines as the interpreter walks them: NUL-terminated texts up to buflen.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        // The step is the text's length plus its NUL, so an empty line still advances by one. The
        // walk relies on a NUL ending the last line within buflen.
        for (int32_t p = 0; p < bi.buflen; p += (int32_t)v.back().size() + 1)
            v.push_back(std::string(bi.buf + p));
        return v;
    }
};

TEST_F(ComLoadTest, CutsLinesKeepsCarriageReturnsAndReportsEach)
{
    struct lcase {
        const char *what;
        std::string bytes;
        std::vector<std::string> lines;
        int32_t buflen;
    };
    // A line feed gives way to a NUL in place, so buflen equals the byte count; a last line
    // without one gains a NUL: 13 bytes here give 14.
    const lcase cases[] = {
        {"final line feed", "LOAD a\nSAVE b\n", {"LOAD a", "SAVE b"}, 14},
        {"no final line feed", "LOAD a\nSAVE b", {"LOAD a", "SAVE b"}, 14},
        {"CR LF", "LOAD a\r\nSAVE b\r\n", {"LOAD a\r", "SAVE b\r"}, 16},
        {"empty lines kept", "\n\nKEEPSD", {"", "", "KEEPSD"}, 9},
        {"one byte", "x", {"x"}, 2},
        {"line feed alone", "\n", {""}, 1},
    };
    for (const lcase &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("cmds", c.bytes);
        free(bi.buf);
        bi = BufInfo{};
        run_result r = load("cmds");
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(bi.nlines, (int32_t)c.lines.size());
        EXPECT_EQ(bi.buflen, c.buflen);
        EXPECT_GE(bi.bufsize, (int32_t)c.bytes.size() + 3);
        std::string want = "Reading text file cmds\n";
        for (size_t i = 0; i < c.lines.size(); i++)
            want += "Line " + std::to_string(i + 1) + ": " + c.lines[i] + "\n";
        EXPECT_EQ(r.log, want);
    }
}

// The buffer grows in steps while the file is read; the sizes cross each step with and
// without a final line feed, and no byte may be lost or doubled at an edge.
TEST_F(ComLoadTest, FilesAcrossTheBufferStepsArriveWhole)
{
    debug_level = 0;
    // With the three spare bytes, 4093 needs exactly 4096 and 4094 one more; 8189 needs 8192 and
    // 8190 one more.
    for (size_t size : {4092u, 4093u, 4094u, 4096u, 8189u, 8190u, 100000u}) {
        for (bool lf : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (lf ? " with" : " without") + " final line feed");
            std::string text;
            for (size_t i = 0; text.size() < size; i++)
                text += "COLS " + std::to_string(i) + "\n";
            text.resize(size);
            // The cut to size can fall anywhere in a line, so the last byte is set outright to
            // decide how the file ends.
            text.back() = lf ? '\n' : 'x';
            write_file("cmds", text);
            free(bi.buf);
            bi = BufInfo{};
            ASSERT_EQ(load("cmds").status, 0);
            std::string back;
            for (const std::string &l : lines())
                back += l + "\n";
            // The loop above put a line feed after the last line too, which this file did not
            // have.
            if (!lf)
                back.pop_back();
            EXPECT_EQ(back, text);
            EXPECT_EQ(bi.buflen, (int32_t)size + (lf ? 0 : 1));
            EXPECT_GE(bi.bufsize, (int32_t)size + 3);
        }
    }
}

TEST_F(ComLoadTest, ReadsAPipeToItsEnd)
{
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "SWEEP " + std::to_string(i) + "\n";
    // Opening a FIFO for writing waits for a reader, so the writer needs its own thread; closing
    // the stream gives the reader its end of file.
    std::thread writer([&] {
        std::ofstream out("pipe", std::ios::binary);
        out << text;
    });
    debug_level = 0;
    run_result r = load("pipe");
    // Joined before the ASSERT, which may return early: destroying a joinable thread would
    // terminate the program.
    writer.join();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(bi.nlines, 3000);
    EXPECT_EQ(bi.buflen, (int32_t)text.size());
    EXPECT_EQ(lines().back(), "SWEEP 2999");
}

TEST_F(ComLoadTest, FailuresEndTheRunThroughTheirChannels)
{
    write_file("empty", "");
    run_result r = load("empty");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Reading text file empty\nProblem loading file empty\n");

    // The log has no "Reading" line here, as that message follows a successful open.
    r = load("absent");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Could not open input file absent for reading.\n");

    // The direct writes are shown whatever the level; the open error is a level-0 message.
    debug_level = -1;
    r = load("empty");
    EXPECT_EQ(r.log, "Problem loading file empty\n");
    r = load("absent");
    EXPECT_EQ(r.log, "");
}

TEST_F(ComLoadTest, ABufferSetUpBeforeMustHoldTheFileAndThreeBytes)
{
    debug_level = 0;
    write_file("cmds", "LOAD a\n"); // 7 bytes
    // 7 bytes and 3 spare make 10 the smallest size accepted.
    for (int32_t size : {10, 11, 64}) {
        SCOPED_TRACE(size);
        free(bi.buf);
        bi = BufInfo{};
        bi.buf = (char *)malloc((size_t)size);
        bi.bufsize = size;
        run_result r = load("cmds");
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(lines(), std::vector<std::string>{"LOAD a"});
    }
    free(bi.buf);
    bi = BufInfo{};
    // One byte short of the 10 needed: the load fails instead of enlarging the caller's buffer.
    bi.buf = (char *)malloc(9);
    bi.bufsize = 9;
    run_result r = load("cmds");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Buffer too small for file cmds\n");
}

} // namespace
