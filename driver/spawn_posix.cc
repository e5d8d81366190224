// spawn_posix.cc -- the batch's processes on POSIX systems: fork and exec.
#include "driver/spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

std::string self_path()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "rlload";
    return std::string(buf, (size_t)n);
}

bool proc_start(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                const std::string &log, proc *p, std::string *err)
{
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int out = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The child tells why it could not start through this pipe, which exec closes.
    int report[2];
    if (out < 0 || in < 0 || pipe2(report, O_CLOEXEC) != 0) {
        *err = strerror(errno);
        if (out >= 0)
            close(out);
        if (in >= 0)
            close(in);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int e = 0;
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            e = errno;
        else if (!dir.empty() && chdir(dir.c_str()) != 0)
            e = errno;
        else {
            execv(argv[0], argv.data());
            e = errno;
        }
        ssize_t w = write(report[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    int e = pid < 0 ? errno : 0;
    close(report[1]);
    close(out);
    close(in);
    if (pid > 0) {
        ssize_t n;
        while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
        }
        if (n != (ssize_t)sizeof e)
            e = 0;
        else
            waitpid(pid, nullptr, 0);
    }
    close(report[0]);
    if (e != 0) {
        *err = (dir.empty() ? "" : dir + ": ") + std::string(strerror(e));
        return false;
    }
    p->id = pid;
    return true;
}

int proc_wait(const std::vector<proc> &procs, int ms, int *status)
{
    double until = now_seconds() + ms / 1000.0;
    for (;;) {
        for (size_t i = 0; i < procs.size(); i++) {
            int st = 0;
            pid_t r = waitpid((pid_t)procs[i].id, &st, WNOHANG);
            if (r == (pid_t)procs[i].id) {
                *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return (int)i;
            }
        }
        double left = until - now_seconds();
        if (left <= 0)
            return -1;
        // Short naps: a run that ends is seen within a few milliseconds, and a signal cuts
        // the nap short.
        struct timespec nap = {0, (long)(std::min(left, 0.005) * 1e9)};
        nanosleep(&nap, nullptr);
    }
}

void proc_interrupt(const proc &p, int sig)
{
    kill((pid_t)p.id, sig);
}

std::string temp_log_file()
{
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/rlload-run.XXXXXX";
    int fd = mkstemp(&path[0]);
    if (fd < 0)
        return "";
    close(fd);
    return path;
}

void remove_file(const std::string &path)
{
    unlink(path.c_str());
}

int core_count()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

bool stderr_terminal()
{
    return isatty(2) == 1;
}

int terminal_width()
{
    struct winsize ws;
    if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

std::string absolute_path(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    std::string p = path;
    while (p.compare(0, 2, "./") == 0)
        p.erase(0, 2);
    return std::string(cwd) + (p.empty() || p == "." ? "" : "/" + p);
}

double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}
