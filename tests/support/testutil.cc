// testutil.cc -- temporary folders, file helpers, in-process and driver runs.
#include "support/testutil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "entry/fatal.h"
#include "entry/loadrlfile.h"
#include "entry/state.h"

extern char **environ;

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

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
        fflush(nullptr);
        tmp = tmpfile();
        saved = dup(fd);
        dup2(fileno(tmp), fd);
    }
    std::string finish()
    {
        fflush(nullptr);
        dup2(saved, fd);
        close(saved);
        std::string s = stream_text(tmp);
        fclose(tmp);
        return s;
    }
};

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
    if (h == nullptr)
        h = &local;
    host_window w{emu_proc, h};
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
    olddir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

void TempDirTest::TearDown()
{
    if (chdir(olddir.c_str()) != 0)
        return;
    if (getenv("RLLOAD_KEEP_TEMP") == nullptr && !dir.empty()) {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", dir.c_str());
    } else {
        fprintf(stderr, "kept %s\n", dir.c_str());
    }
}

driver_result run_driver(const std::vector<std::string> &args)
{
    std::vector<std::string> argv;
    const char *cmd = getenv("RLLOAD_DRIVER_CMD");
#ifdef RLLOAD_DRIVER
    std::string prog = cmd ? cmd : RLLOAD_DRIVER;
#else
    std::string prog = cmd ? cmd : "rlload";
#endif
    std::istringstream words(prog);
    for (std::string w; words >> w;)
        argv.push_back(w);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (auto &a : argv)
        cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    char outname[] = "/tmp/rlload_out.XXXXXX", errname[] = "/tmp/rlload_err.XXXXXX";
    int ofd = mkstemp(outname), efd = mkstemp(errname);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, ofd, 1);
    posix_spawn_file_actions_adddup2(&fa, efd, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    driver_result r;
    if (posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    close(ofd);
    close(efd);
    r.out = read_file(outname);
    r.err = read_file(errname);
    unlink(outname);
    unlink(errname);
    return r;
}

std::string mask_addresses(std::string text)
{
    static const std::regex hex_after(
        "(source=|dest=|returned |changed from |to |mempos=)([0-9a-fA-F]+)");
    return std::regex_replace(text, hex_after, "$1#");
}
