// runone.cc -- runs one program and reports its wall time and peak memory, for bench/run.
// The peak is the child's maximum resident set from wait4. Linux carries that figure across
// exec, so the child must be forked from a small process like this one: forked from the
// Python of bench/run it would start at the interpreter's size.
//
//     runone OUT LOG PROGRAM [ARG...]
//
// The program's standard output goes to OUT ("-" for none), its standard error is appended
// to LOG. Prints "<wall seconds> <peak KiB> <exit status>" on standard output.
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static const char usage[] =
    "Usage: runone OUT LOG PROGRAM [ARG...]\n"
    "Runs PROGRAM with its standard output into OUT (- for none) and its standard error\n"
    "appended to LOG, then prints \"<wall seconds> <peak KiB> <exit status>\".\n";

int main(int argc, char **argv)
{
    // Only as the first argument: later ones belong to PROGRAM.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    int out = std::strcmp(argv[1], "-") == 0 ? open("/dev/null", O_WRONLY)
                                              : open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int log = open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || log < 0) {
        std::perror("runone");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(log, 2);
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0) {
        std::perror("runone");
        return 2;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %d\n", wall, (long)ru.ru_maxrss, code);
    return 0;
}
