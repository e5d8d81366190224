// testutil.cc -- temporary folders, file helpers, in-process and driver runs.
#include "support/testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/fatal.h"
#include "entry/loadrlfile.h"
#include "entry/state.h"

// Runs the program under test in two ways and hands back what it printed. In-process runs swap
// descriptors 1 and 2 for temporary files and turn a fatal error into an exception; driver runs
// start a child process, and wait_driver collects its status and any output kept in temporary
// files, then deletes those. Starting and waiting are separate steps joined by a driver_process,
// so a test can act while the child runs. The folder fixture changes the current folder of the
// whole process, and drivers started meanwhile inherit it.
extern char **environ;

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads the whole stream from its start, wherever its position was, and leaves the position at the
// end.
std::string stream_text(FILE *fp)
{
    fflush(fp);
    rewind(fp);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        s.append(buf, n);
    return s;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

bool file_present(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Leaves the failing call by an exception, which capture_begin_end catches and reports as status
// 1.
static void throwing_hook()
{
    throw fatal_thrown{};
}

void install_throwing_hook()
{
    set_fatal_hook(throwing_hook);
}

void reset_channel(int level)
{
    reset_run_state(nullptr);
    debug_level = level;
}

namespace {

// Redirects a file descriptor into a temporary file for the life of the object.
struct fd_capture {
    int fd, saved;
    FILE *tmp;
    explicit fd_capture(int which) : fd(which)
    {
        // Text buffered before the capture must go to the old target, not into the temporary file.
        fflush(nullptr);
        tmp = tmpfile();
        saved = dup(fd);
        dup2(fileno(tmp), fd);
    }
    std::string finish()
    {
        // Must come before the descriptor is put back, or text still in the stdio buffers would
        // miss the capture and reach the real output. Nothing else restores the descriptor, so
        // finish has to be called once for each capture.
        fflush(nullptr);
        dup2(saved, fd);
        close(saved);
        std::string s = stream_text(tmp);
        fclose(tmp);
        return s;
    }
};

// Finds the emulated host through ctx, which run_plugin sets to its h.
intptr_t emu_proc(host_window *w, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    return emu_handle((emu_host *)w->ctx, msg, wparam, lparam);
}

} // namespace

run_result capture_begin_end(void (*fn)(void *), void *ctx)
{
    install_throwing_hook();
    run_result r;
    fd_capture err(2), out(1);
    try {
        fn(ctx);
    } catch (const fatal_thrown &) {
        r.status = 1;
    }
    r.out = out.finish();
    r.log = err.finish();
    return r;
}

run_result run_plugin(const std::string &cmdline, emu_host *h)
{
    emu_host local;
    // A caller that wants to look at the host after the run must pass its own; this one ends with
    // the call.
    if (h == nullptr)
        h = &local;
    host_window w{emu_proc, h};
    // The plugin gets a writable, NUL-terminated copy, so cmdline itself stays as it was.
    std::vector<char> line(cmdline.begin(), cmdline.end());
    line.push_back('\0');
    return capture_run([&] { LOADRLFILE(&w, line.data()); });
}

void TempDirTest::SetUp()
{
    char tmpl[] = "/tmp/rlloadtest.XXXXXX";
    char *d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    dir = d;
    char cwd[4096];
    // Has to be read before the chdir below, since TearDown returns to it.
    olddir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

void TempDirTest::TearDown()
{
    // Leaves the temporary folder before removing it. If that fails, the folder is left in place.
    if (chdir(olddir.c_str()) != 0)
        return;
    // Setting RLLOAD_KEEP_TEMP to any value, even an empty one, keeps the folder.
    if (getenv("RLLOAD_KEEP_TEMP") == nullptr && !dir.empty()) {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", dir.c_str());
    } else {
        fprintf(stderr, "kept %s\n", dir.c_str());
    }
}

driver_process start_driver(const std::vector<std::string> &args, int in_fd, long file_limit)
{
    std::vector<std::string> verbose = {"--verbose"};
    verbose.insert(verbose.end(), args.begin(), args.end());
    driver_process p = start_driver_as_given(verbose, in_fd, file_limit);
    // Tells wait_driver to strip the hint and the closing warnings from the standard error.
    p.as_given = false;
    return p;
}

// The environment variable wins over the path built in, and the bare name is the last resort.
std::string driver_command()
{
    const char *cmd = getenv("RLLOAD_DRIVER_CMD");
#ifdef RLLOAD_DRIVER
    return cmd ? cmd : RLLOAD_DRIVER;
#else
    return cmd ? cmd : "rlload";
#endif
}

namespace {

// The driver's command: RLLOAD_DRIVER_CMD's words (or the driver this build made), then args.
std::vector<std::string> driver_argv(const std::vector<std::string> &args)
{
    std::vector<std::string> argv;
    // Splits at white space without regard to quotes, so the variable can hold a launcher and a
    // program, but no path with a space in it.
    std::istringstream words(driver_command());
    for (std::string w; words >> w;)
        argv.push_back(w);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// sigpipe: -1 leaves the run SIGPIPE as this process has it (ctest ignores it), 0 gives it the
// default, 1 ignores it.
driver_process start_with(const std::vector<std::string> &args, const driver_stdio &io, long file_limit, int sigpipe)
{
    std::vector<std::string> argv = driver_argv(args);
    // These pointers refer to the strings in argv, which must not change until the child has been
    // started.
    std::vector<char *> cargv;
    for (auto &a : argv)
        cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    driver_process p;
    p.as_given = true;
    char outname[] = "/tmp/rlload_out.XXXXXX", errname[] = "/tmp/rlload_err.XXXXXX";
    // A negative descriptor asks for a temporary file, whose name in p makes wait_driver read and
    // delete it. For a descriptor of the caller the name stays empty and wait_driver leaves that
    // output alone.
    int ofd = io.out, efd = io.err;
    if (ofd < 0) {
        ofd = mkstemp(outname);
        p.outname = outname;
    }
    if (efd < 0) {
        efd = mkstemp(errname);
        p.errname = errname;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, ofd, 1);
    posix_spawn_file_actions_adddup2(&fa, efd, 2);
    if (io.in >= 0)
        posix_spawn_file_actions_adddup2(&fa, io.in, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The child takes the limit and the ignored signal with it; this process has them only
    // while it starts the child.
    rlimit old_limit;
    void (*old_sig)(int) = nullptr, (*old_pipe)(int) = nullptr;
    if (sigpipe >= 0)
        old_pipe = signal(SIGPIPE, sigpipe ? SIG_IGN : SIG_DFL);
    if (file_limit > 0) {
        getrlimit(RLIMIT_FSIZE, &old_limit);
        // With the signal ignored, a write beyond the limit fails with an error the driver can
        // handle instead of killing it. An ignored signal stays ignored across exec, whereas a
        // handler would not.
        old_sig = signal(SIGXFSZ, SIG_IGN);
        rlimit l = old_limit;
        // Only the soft limit is lowered, so this process may raise it again afterwards.
        l.rlim_cur = (rlim_t)file_limit;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    pid_t pid;
    // pid is set only on success; wait_driver does not wait unless it is positive.
    if (posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), environ) == 0)
        p.pid = pid;
    if (file_limit > 0) {
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_sig);
    }
    if (sigpipe >= 0)
        signal(SIGPIPE, old_pipe);
    posix_spawn_file_actions_destroy(&fa);
    // The child has its own copies by now. Descriptors passed in by the caller stay open and
    // remain the caller's to close.
    if (io.out < 0)
        close(ofd);
    if (io.err < 0)
        close(efd);
    return p;
}

} // namespace

driver_process start_driver_as_given(const std::vector<std::string> &args, int in_fd, long file_limit)
{
    driver_stdio io;
    io.in = in_fd;
    return start_with(args, io, file_limit, -1);
}

driver_process start_driver_stdio(const std::vector<std::string> &args, const driver_stdio &io)
{
    return start_with(args, io, 0, io.ignore_sigpipe ? 1 : 0);
}

driver_result wait_driver(driver_process &p)
{
    driver_result r;
    if (p.pid > 0) {
        int st = 0;
        struct rusage ru;
        if (wait4(p.pid, &st, 0, &ru) == p.pid) {
            // Death by a signal is reported as in a shell: SIGKILL, number 9, gives 137.
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            r.peak_kib = ru.ru_maxrss;
        }
        // A second call then does not wait for a process that has already been collected.
        p.pid = -1;
    }
    // Read only after the wait, when the child has finished writing.
    if (!p.outname.empty()) {
        r.out = read_file(p.outname);
        unlink(p.outname.c_str());
    }
    if (!p.errname.empty()) {
        r.err = read_file(p.errname);
        unlink(p.errname.c_str());
    }
    if (!p.as_given) {
        // Removes one line, and only at the very start of the text, such as "rlload: -x is not an
        // option; see rlload --help".
        static const std::regex hint(
            "^rlload: [^\\n]* (is not an option|needs a value); (see rlload --help|did you mean [^\\n]*\\?)\\r?\\n");
        r.err = std::regex_replace(r.err, hint, "", std::regex_constants::format_first_only);
        // The driver's warnings follow the run's log; the warnings' own cases look at them.
        static const std::regex warnings("(rlload: warning: [^\\n]*\\r?\\n)+$");
        // Only an unbroken run of warning lines that ends the text goes; a warning with other log
        // lines after it stays.
        r.err = std::regex_replace(r.err, warnings, "");
    }
    return r;
}

driver_result wait_driver_within(driver_process &p, int deadline_ms)
{
    for (int waited = 0; waited < deadline_ms; waited += 10) {
        siginfo_t info;
        info.si_pid = 0;
        // WNOWAIT leaves an ended child uncollected, so wait_driver can still fetch its status and
        // peak memory. With WNOHANG the call also succeeds while the child runs, and si_pid
        // staying 0 is what tells the two apart.
        if (waitid(P_PID, (id_t)p.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return wait_driver(p);
        // The deadline is rounded up to steps of 10 ms: 25 allows checks at about 0, 10 and 20 ms,
        // and the kill follows after about 30.
        usleep(10000);
    }
    kill(p.pid, SIGKILL);
    driver_result r = wait_driver(p);
    ADD_FAILURE() << "the run did not end within " << deadline_ms << " ms";
    return r;
}

driver_result run_driver(const std::vector<std::string> &args)
{
    driver_process p = start_driver(args);
    return wait_driver(p);
}

// False means that the run could not be set up and the case has nothing to judge. On the early
// returns *r is left untouched.
bool run_driver_without_threads(const std::vector<std::string> &args, driver_result *r)
{
    if (getenv("RLLOAD_DRIVER_CMD") != nullptr)
        return false;
    std::vector<std::string> verbose = {"--verbose"};
    verbose.insert(verbose.end(), args.begin(), args.end());
    std::vector<std::string> argv = driver_argv(verbose);
    std::vector<char *> cargv;
    for (auto &a : argv)
        cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    const bool root = geteuid() == 0;
    // The child gives up root below, and must still be able to create files in the current folder
    // as user 65534.
    if (root && chmod(".", 0777) != 0)
        return false;
    // The sanitizers' leak check needs a thread of its own at the end: without one it ends the
    // run, so it is left out of a run that can start none (the last setting counts).
    std::vector<std::string> env;
    bool asan = false;
    for (char **e = environ; *e; e++) {
        env.push_back(*e);
        if (env.back().compare(0, 13, "ASAN_OPTIONS=") == 0) {
            env.back() += ":detect_leaks=0";
            asan = true;
        }
    }
    if (!asan)
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
    // Collected only once env is complete, because a push_back can move the strings and leave
    // earlier pointers dangling.
    std::vector<char *> cenv;
    for (auto &e : env)
        cenv.push_back(&e[0]);
    cenv.push_back(nullptr);

    driver_process p;
    char outname[] = "/tmp/rlload_out.XXXXXX", errname[] = "/tmp/rlload_err.XXXXXX";
    int ofd = mkstemp(outname), efd = mkstemp(errname);
    p.outname = outname;
    p.errname = errname;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ofd, 1);
        dup2(efd, 2);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        // The limit counts the processes of the user, and binds every user but root.
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        // The process itself already uses up the limit of 1, so any attempt to start a thread
        // fails.
        rlimit one = {1, 1};
        if (setrlimit(RLIMIT_NPROC, &one) != 0)
            _exit(125);
        execve(cargv[0], cargv.data(), cenv.data());
        // 127 marks a program that could not be started, kept apart from 125, which means the
        // restrictions could not be applied.
        _exit(127);
    }
    close(ofd);
    close(efd);
    // After a failed fork wait_driver skips the wait but still deletes both temporary files.
    p.pid = pid > 0 ? pid : -1;
    *r = wait_driver(p);
    return r->status != 125;
}

driver_result run_driver_as_given(const std::vector<std::string> &args)
{
    driver_process p = start_driver_as_given(args);
    return wait_driver(p);
}

// Replaces addresses, which differ from run to run, by "#": "source=1a2B" becomes "source=#".
// Words made of hex letters are caught after "to " as well ("to add" gives "to #"), so both texts
// of a comparison need the same masking.
std::string mask_addresses(std::string text)
{
    static const std::regex hex_after(
        "(source=|dest=|returned |changed from |to |mempos=)([0-9a-fA-F]+)");
    return std::regex_replace(text, hex_after, "$1#");
}

std::vector<std::string> folder_names(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    // readdir promises no order, so sorting makes the lists comparable. A folder that cannot be
    // opened gives an empty list, the same as an empty folder.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> temp_files(const std::string &dir)
{
    std::vector<std::string> found;
    for (const std::string &name : folder_names(dir))
        if (name.find(".rlload-tmp.") != std::string::npos)
            found.push_back(name);
    return found;
}
