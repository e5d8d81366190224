// fuzz_common.cc -- scratch folder, hook, silent host, the checks after each run.
#include "fuzz/fuzz_common.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "core/msg.h"
#include "entry/state.h"
#include "host/channel.h"

static void throw_fatal()
{
    throw fuzz_fatal{};
}

static FILE *null_stream()
{
    static FILE *fp = fopen("/dev/null", "w");
    return fp;
}

void fuzz_begin()
{
    fuzz_init();
    fuzz_clean();
    reset_run_state(nullptr);
}

const std::string &fuzz_init()
{
    static std::string dir;
    if (dir.empty()) {
        const char *base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/rlload_fuzz.XXXXXX";
        std::vector<char> t(tmpl.begin(), tmpl.end());
        t.push_back('\0');
        char *d = mkdtemp(t.data());
        if (d == nullptr || null_stream() == nullptr)
            abort();
        dir = d;
        platform_set_sandbox(dir.c_str());
        platform_set_stderr(null_stream());
        set_fatal_hook(throw_fatal);
        // The folder goes when the process ends normally (a replay, or a fuzzing run that
        // reached its time limit).
        atexit([] {
            fuzz_clean();
            rmdir(fuzz_init().c_str());
        });
    }
    return dir;
}

// The row count of a KW_addcol command (its sixth argument), or -1.
static long addcol_rows(const char *cmd)
{
    const char *p = strchr(cmd, '(');
    for (int commas = 0; p != nullptr && commas < 5; commas++)
        p = strchr(p + 1, ',');
    return p ? strtol(p + 1, nullptr, 10) : -1;
}

// The host makes a column as long as it is asked for. The system asks for the rows of a file
// that fits in a fuzz input; a larger count can only come from the commas of a worksheet
// name moving the arguments, and would have the host fill gigabytes: such a column is not
// made (as if the host had no room for it).
static intptr_t fuzz_proc(host_window *w, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    const char *text = (const char *)lparam;
    if (msg == HOST_MSG_COMMAND && text != nullptr && strncmp(text, "KW_addcol(", 10) == 0 &&
        addcol_rows(text) > FUZZ_MAX_INPUT)
        return 0;
    return emu_handle((emu_host *)w->ctx, msg, wparam, lparam);
}

fuzz_host::fuzz_host()
{
    host.out = null_stream();
    win.proc = fuzz_proc;
    win.ctx = &host;
    host_hwnd = &win;
}

fuzz_host::~fuzz_host()
{
    host_hwnd = nullptr;
}

void fuzz_put(const std::string &name, const uint8_t *data, size_t size)
{
    std::string path = fuzz_init() + "/" + name;
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        abort();
    if (size && fwrite(data, 1, size, fp) != size)
        abort();
    if (fclose(fp) != 0)
        abort();
}

void fuzz_put(const std::string &name, const std::string &bytes)
{
    fuzz_put(name, (const uint8_t *)bytes.data(), bytes.size());
}

bool fuzz_get(const std::string &name, std::string *bytes)
{
    std::string path = fuzz_init() + "/" + name;
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return false;
    bytes->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        bytes->append(buf, n);
    fclose(fp);
    return true;
}

void fuzz_clean()
{
    const std::string &dir = fuzz_init();
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> gone;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            gone.push_back(dir + "/" + n);
    }
    closedir(d);
    // The system makes no folders, so plain files are all there is to remove.
    for (auto &p : gone)
        if (unlink(p.c_str()) != 0)
            fuzz_fail("scratch folder holds something that is not a file");
}

void fuzz_fail(const char *what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what);
    fflush(stderr);
    abort();
}

int fuzz_open_fds()
{
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    int n = 0;
    while (readdir(d) != nullptr)
        n++;
    closedir(d);
    return n;
}

bool fuzz_run_checked(void (*fn)(void *), void *ctx)
{
    fuzz_init();
    int before = fuzz_open_fds();
    bool ok = true;
    try {
        fn(ctx);
    } catch (const fuzz_fatal &) {
        ok = false;
    }
    fuzz_check(fuzz_open_fds() == before, "a file was left open");
    fuzz_check(log_stream == null_stream(), "the log stream was not given back");
    return ok;
}

// The format written out by hand: kept here, apart from the system's writer, so the seed
// stays valid whatever the writer does.
static std::string be32(int32_t v)
{
    uint32_t u = (uint32_t)v;
    return std::string{'\x40', (char)(u >> 24), (char)(u >> 16), (char)(u >> 8), (char)u};
}

static std::string f5(float v)
{
    uint32_t b;
    memcpy(&b, &v, 4);
    unsigned e = b == 0 ? 0 : ((b >> 23) & 0xFF) + 2;
    return std::string{0, (char)b, (char)(b >> 8), (char)(((b >> 24) & 0x80) | ((b >> 16) & 0x7F)), (char)e};
}

static std::string tf(float v)
{
    return "\x80" + f5(v);
}

std::string fuzz_small_rl()
{
    // Two columns (five-byte, two-byte), nsd 2, rows: block (sweep 1), 3 data, block
    // (sweep 2), 2 data.
    const float rows[][2] = {{1.00221e20f, 5}, {0, 7}, {1, 8}, {2, 9},
                             {1.00231e20f, 6}, {3, 10}, {4, 11}};
    const int nrow = 7;
    std::string h;
    h += std::string("\x00\x04" "AtAd", 6);
    h += be32(2) + be32(nrow) + be32(0);
    h += "fuzz\n\n" + tf(0) + tf(0);
    const char *names[] = {"t", "v"};
    const unsigned char types[] = {0x95, 0x22};
    for (int c = 0; c < 2; c++) {
        h += std::string(names[c]) + "\n";
        h += (char)types[c];
        h += tf(1) + tf(0) + tf(c ? 0.5f : 1) + tf(0) + tf(0) + tf(0);
        h += std::string(2, '\0');
    }
    h += '\x01';
    h += "header line\n";
    h += '\0';
    h += be32(4) + be32(0) + be32(0) + be32(2);
    for (int i = 0; i < 2; i++)
        h += be32(i) + tf(1) + tf(0) + tf(1) + tf(0);
    h += "temp\npress\n";
    std::string doff = be32((int32_t)h.size());
    h.replace(16, 5, doff);
    for (int r = 0; r < nrow; r++)
        h += f5(rows[r][0]);
    for (int r = 0; r < nrow; r++) {
        int v = (int)rows[r][1];
        h += std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
    }
    return h;
}
