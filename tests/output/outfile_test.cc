// outfile_test.cc -- an output file from its creation to its commit: the temporary file beside
// the target and its name, the target untouched until the commit, every other end (a fatal
// end through the cleanup list, an unwinding, a signal handler's discard) leaving the target
// as it was and no temporary file, and the temporary files of killed runs removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "output/outfile.h"
#include "support/testutil.h"

namespace {

class OutFileTest : public TempDirTest {};

const std::string OLD = "old contents\n";

TEST_F(OutFileTest, TheTargetChangesOnlyAtTheCommit)
{
    write_file("out.txt", OLD);
    outfile of;
    ASSERT_TRUE(outfile_create(&of, "out.txt"));
    fputs("new contents\n", outfile_stream(&of));
    fflush(outfile_stream(&of));
    std::vector<std::string> temps = temp_files();
    ASSERT_EQ(temps.size(), 1u);
    const std::string head = ".out.txt.rlload-tmp.";
    EXPECT_EQ(temps[0].compare(0, head.size(), head), 0) << temps[0];
    EXPECT_EQ(temps[0].size(), head.size() + 12);
    EXPECT_EQ(read_file(temps[0]), "new contents\n");
    EXPECT_EQ(read_file("out.txt"), OLD);

    run_result r = capture_run([&] { outfile_commit(&of); });
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(read_file("out.txt"), "new contents\n");
    EXPECT_EQ(temp_files(), std::vector<std::string>());
}

// The run ends before the commit: through the fatal routine (whose cleanups run before the
// hook throws) or through an exception that unwinds the owner.
TEST_F(OutFileTest, EveryOtherEndDropsTheFile)
{
    struct {
        const char *what;
        void (*end)();
    } cases[] = {
        {"a fatal end", [] { fatal_msg("stop\n"); }},
        {"an unwinding", [] { throw std::runtime_error("unwound"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("out.txt", OLD);
        bool unwound = false;
        run_result r = capture_run([&] {
            try {
                outfile of;
                ASSERT_TRUE(outfile_create(&of, "out.txt"));
                fputs("half of it", outfile_stream(&of));
                c.end();
            } catch (const std::runtime_error &) {
                unwound = true;
            }
        });
        EXPECT_EQ(r.status + (unwound ? 1 : 0), 1);
        EXPECT_EQ(read_file("out.txt"), OLD);
        EXPECT_EQ(temp_files(), std::vector<std::string>());
    }
}

void on_signal(int)
{
    platform_discard_outputs();
}

// A host's signal handler removes the temporary files; the interrupted writer's commit then
// fails, and the target is as it was.
TEST_F(OutFileTest, SignalHandlerDiscardsTheTemporaryFiles)
{
    write_file("a.txt", OLD);
    outfile a, b;
    ASSERT_TRUE(outfile_create(&a, "a.txt"));
    ASSERT_TRUE(outfile_create(&b, "b.txt"));
    fputs("a", outfile_stream(&a));
    fputs("b", outfile_stream(&b));
    ASSERT_EQ(temp_files().size(), 2u);

    void (*old)(int) = signal(SIGUSR1, on_signal);
    raise(SIGUSR1);
    signal(SIGUSR1, old);
    EXPECT_EQ(temp_files(), std::vector<std::string>());

    run_result r = capture_run([&] { outfile_commit(&a); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Error writing file a.txt\n");
    EXPECT_EQ(read_file("a.txt"), OLD);
    outfile_drop(&b);
    EXPECT_FALSE(file_present("b.txt"));
}

// A name of 255 bytes leaves no room in one name component for the temporary file's marks:
// the name is cut in the temporary file's name, never in the target's.
TEST_F(OutFileTest, LongestNames)
{
    const std::string name(255, 'n');
    outfile of;
    ASSERT_TRUE(outfile_create(&of, name.c_str()));
    std::vector<std::string> temps = temp_files();
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(temps[0].size(), 255u);
    fputs("x", outfile_stream(&of));
    EXPECT_EQ(capture_run([&] { outfile_commit(&of); }).status, 0);
    EXPECT_EQ(read_file(name), "x");
}

// The temporary files that killed runs left for a target go when the next output for it is
// made. One still being written (locked, as its live writer holds it), one of another target,
// and names of another form stay; so does a file whose lock is taken while this output lives.
TEST_F(OutFileTest, AbandonedTemporaryFilesGoNeverOneBeingWritten)
{
    const std::string long_name(250, 'n'), long_temp = "." + std::string(230, 'n') + ".rlload-tmp.0123456789ab";
    const std::vector<std::string> abandoned = {".out.txt.rlload-tmp.0123456789ab", long_temp};
    const std::string live = ".out.txt.rlload-tmp.aaaaaaaaaaaa";
    const std::vector<std::string> others = {".other.txt.rlload-tmp.0123456789ab", ".out.txt.rlload-tmp.0123456789",
                                             ".out.txt.rlload-tmp.0123456789AB", "out.txt.rlload-tmp.0123456789ab",
                                             ".out.txt.rlload-tmp.0123456789ab.x"};
    for (const auto &names : {abandoned, others, {live}})
        for (const std::string &n : names)
            write_file(n, "half of an earlier run's output");
    int writer = open(live.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);

    outfile a, b;
    ASSERT_TRUE(outfile_create(&a, "out.txt"));
    ASSERT_TRUE(outfile_create(&b, long_name.c_str()));
    const std::vector<std::string> found = temp_files();
    auto present = [&](const std::string &n) { return std::count(found.begin(), found.end(), n); };
    for (const std::string &n : abandoned)
        EXPECT_EQ(present(n), 0) << n.substr(0, 40);
    for (const std::string &n : others)
        EXPECT_EQ(present(n), 1) << n;
    EXPECT_EQ(present(live), 1);
    EXPECT_EQ(found.size(), others.size() + 3) << "besides these, a's and b's own";

    // A second output for the same target while the first is written leaves the first alone.
    outfile c;
    ASSERT_TRUE(outfile_create(&c, "out.txt"));
    fputs("a", outfile_stream(&a));
    EXPECT_EQ(capture_run([&] { outfile_commit(&a); }).status, 0);
    EXPECT_EQ(read_file("out.txt"), "a");
    outfile_drop(&b);
    outfile_drop(&c);
    close(writer);
}

TEST_F(OutFileTest, WhatCannotBeMade)
{
    ASSERT_EQ(mkdir("folder", 0777), 0);
    for (const char *name : {"folder", "no/such/folder/out.txt", ""}) {
        SCOPED_TRACE(name);
        outfile of;
        EXPECT_FALSE(outfile_create(&of, name));
        EXPECT_EQ(outfile_stream(&of), nullptr);
    }
    EXPECT_EQ(temp_files(), std::vector<std::string>());
}

} // namespace
