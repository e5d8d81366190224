// spawn_posix.cc -- the batch's processes on POSIX systems: fork and exec.
#include "driver/spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/casefind.h"

// Starts a batch's runs, collects their output and their ends, and answers small questions about
// files, cores and the terminal. A log from log_open is handed to proc_start, whose child writes
// to it as descriptors 1 and 2; log_read can read it from the start at any time before log_close.
// proc_wait polls and reaps, so a process whose index it returned is gone: its id must not be
// waited for or signalled again.
std::string self_path()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "rlload";
    return std::string(buf, (size_t)n);
}

bool log_open(run_log *log)
{
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/rlload-run.XXXXXX";
    int fd = mkostemp(&path[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    unlink(path.c_str());
    log->fd = fd;
    return true;
}

std::string log_read(const run_log &log)
{
    std::string text;
    char buf[65536];
    off_t at = 0;
    // pread leaves the file offset alone, which the child shares through its copies of the
    // descriptor; a plain read would move the place where it writes next.
    for (ssize_t n; (n = pread((int)log.fd, buf, sizeof buf, at)) != 0; at += n) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(buf, (size_t)n);
    }
    return text;
}

void log_close(run_log *log)
{
    if (log->fd >= 0)
        close((int)log->fd);
    log->fd = -1;
}

bool proc_start(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                const run_log &log, proc *p, std::string *err)
{
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int out = (int)log.fd;
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The child tells why it could not start through this pipe, which exec closes.
    int report[2];
    if (in < 0 || pipe2(report, O_CLOEXEC) != 0) {
        *err = strerror(errno);
        if (in >= 0)
            close(in);
        return false;
    }
    // Taken before the fork: should the batch die before the prctl request, getppid() in the child
    // gives another number.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        int e = 0;
        // A run outlives no batch: killed with it (SIGKILL included), it is told to stop as
        // Ctrl-C tells it, and drops the outputs it was writing. Until the exec the batch's
        // own handlers would only note the signal, and the batch may have gone already,
        // before the request was made.
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(128 + SIGTERM);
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
        // _exit, since exit could flush stdio buffers copied from the batch and write their text
        // twice.
        _exit(127);
    }
    int e = pid < 0 ? errno : 0;
    // Without this the read below would never see the end of the pipe, as the batch itself would
    // still hold a writing end.
    close(report[1]);
    close(in);
    if (pid > 0) {
        ssize_t n;
        while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
        }
        // No bytes means the pipe closed without a report, as a successful exec does; a whole int
        // is the errno of a failed step, and that child is reaped here because the caller never
        // learns its id.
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

int proc_wait(const std::vector<proc> &procs, int ms, int *status, const volatile sig_atomic_t *cut)
{
    double until = now_seconds() + ms / 1000.0;
    for (;;) {
        if (cut && *cut)
            return -1;
        for (size_t i = 0; i < procs.size(); i++) {
            int st = 0;
            // WNOHANG gives 0 for a run still going, so the scan moves on; the first ended one in
            // index order is returned and others keep for a later call. A run ended by SIGTERM,
            // number 15, gives status 143.
            pid_t r = waitpid((pid_t)procs[i].id, &st, WNOHANG);
            if (r == (pid_t)procs[i].id) {
                *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return (int)i;
            }
        }
        // Checked after the scan, so ms = 0 still looks at the processes once.
        double left = until - now_seconds();
        if (left <= 0)
            return -1;
        // Short naps: a run that ends is seen within a few milliseconds, and so is an
        // interrupt, whose signal cuts the nap short.
        struct timespec nap = {0, (long)(std::min(left, 0.005) * 1e9)};
        nanosleep(&nap, nullptr);
    }
}

void proc_interrupt(const proc &p, int sig)
{
    // An id of 0 would signal this process's whole group, so p must come from a proc_start that
    // succeeded.
    kill((pid_t)p.id, sig);
}

std::string file_as_found(const std::string &name)
{
    return platform_find_case(name);
}

bool regular_file(const std::string &path, long long *when)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *when = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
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
    // In /w, "././a" becomes "/w/a" and "./" becomes "/w"; a ".." stays as it is.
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
