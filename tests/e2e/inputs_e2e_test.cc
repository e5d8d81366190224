// inputs_e2e_test.cc -- inputs that are no files to read whole: a recording named by a folder,
// a FIFO or a device is refused at once as a file that cannot be opened, and a command file
// that passes 16 MiB, or a stream that never ends, is refused once it passes that size, with
// little memory used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

class InputsE2E : public TempDirTest {};

// A run that would wait for ever is ended after this long, and fails the case.
const int DEADLINE_MS = 20000;

driver_result run_with_deadline(const std::vector<std::string> &args, int in_fd = -1)
{
    driver_process p = start_driver(args, in_fd);
    return wait_driver_within(p, DEADLINE_MS);
}

TEST_F(InputsE2E, RecordingThatIsNoFile)
{
    ASSERT_EQ(mkdir("folder.rl", 0777), 0);
    ASSERT_EQ(mkfifo("fifo.rl", 0666), 0); // no writer: an open that waited would never end
    for (const char *name : {"folder.rl", "fifo.rl", "/dev/zero"}) {
        SCOPED_TRACE(name);
        driver_result r = run_with_deadline({name, "-textfile", "out.txt", "-debug", "0"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log_text(r.err), std::string("Could not open input file ") + name + " for reading\n");
        EXPECT_FALSE(file_present("out.txt"));
    }
}

// The program's own memory: the sanitizers' shadow and quarantine are not part of it, nor is
// a checker that runs the driver (make valgrind); wine's own is, and is small.
bool memory_is_measured()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return getenv("RLLOAD_DRIVER_CMD") == nullptr || under_wine();
}

const long MEMORY_KIB = 64 * 1024;

TEST_F(InputsE2E, CommandFileOfMoreThan16MiB)
{
    write_file("in.rl", fx_bytes([] {
        fx_file f;
        f.cols.resize(1);
        f.rows = {{1}, {2}};
        return f;
    }()));
    // A command file of exactly 16 MiB runs: one LOAD, then a line padded with blanks.
    const size_t limit = (size_t)16 << 20;
    const std::string load = "LOAD in.rl\nKEEPSD";
    std::string full = load + std::string(limit - load.size() - 1, ' ') + "\n";
    write_file("full.txt", full);
    driver_result r = run_with_deadline({"-comfile", "full.txt", "-debug", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    write_file("over.txt", full + "x");

    // A writer that never stops, into a FIFO; the pipe breaks when the run has gone.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(mkfifo("endless", 0666), 0);
    std::atomic<bool> stop{false};
    std::thread writer([&stop] {
        // Opened without waiting, so that the thread can stop when no run ever reads.
        int fd = -1;
        while (fd < 0 && !stop) {
            fd = open("endless", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0)
            return;
        fcntl(fd, F_SETFL, 0);
        const std::string chunk(65536, 'x');
        while (write(fd, chunk.data(), chunk.size()) > 0) {
        }
        close(fd);
    });

    struct {
        const char *what;
        std::vector<std::string> args;
        bool linux_only; // wine opens a FIFO without waiting for its writer, and finds it empty
    } cases[] = {
        {"16 MiB and one byte", {"-comfile", "over.txt"}, false},
        {"a device that never ends", {"-comfile", "/dev/zero"}, false},
        {"a pipe that never ends", {"-comfile", "endless"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.linux_only && under_wine())
            continue;
        std::vector<std::string> args = c.args;
        args.push_back("-debug");
        args.push_back("0");
        r = run_with_deadline(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log_text(r.err), "Command file " + c.args[1] + " is larger than 16 MiB\n");
        if (memory_is_measured()) {
            EXPECT_LT(r.peak_kib, MEMORY_KIB);
        }
    }
    stop = true;
    writer.join();
}

} // namespace
